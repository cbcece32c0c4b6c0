// The credits fire's 256 colours: black to red to yellow to white, then a grey ramp.
#pragma once

#include <array>

#include "rgb.h"

namespace varnolt {

using CreditPalette = std::array<Rgb, 256>;

void buildCreditPalette(CreditPalette& palette);

}  // namespace varnolt
