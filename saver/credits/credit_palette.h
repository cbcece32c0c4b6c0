// The credits fire's 256 colours: black to red to yellow to white, then a grey ramp.
#pragma once

#include <array>
#include <cstdint>

namespace varnolt {

struct CreditColor {
    uint8_t r, g, b;
};
using CreditPalette = std::array<CreditColor, 256>;

void buildCreditPalette(CreditPalette& palette);

}  // namespace varnolt
