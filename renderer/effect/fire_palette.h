// The flame colours by heat, from black through deep red and orange to a pale yellow.
#pragma once

#include <array>
#include <cstdint>

namespace varnolt {

struct Rgb {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
};
using FirePalette = std::array<Rgb, 256>;

void buildFirePalette(FirePalette& palette);

}  // namespace varnolt
