// The flame colours by heat, from black through deep red and orange to a pale yellow.
#pragma once

#include <array>

#include "rgb.h"

namespace varnolt {

using FirePalette = std::array<Rgb, 256>;

void buildFirePalette(FirePalette& palette);

}  // namespace varnolt
