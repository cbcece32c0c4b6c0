// The flame colours by heat, from black through deep red and orange to a pale yellow.
#pragma once

#include "effect_types.h"

namespace varnolt {

void buildFirePalette(FirePalette& palette);

}  // namespace varnolt
