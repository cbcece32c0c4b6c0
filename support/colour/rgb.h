// One pixel's colour as its red, green and blue bytes: the entry of the fire's and the credits'
// palettes.
#pragma once

#include <cstdint>

namespace varnolt {

struct Rgb {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
};

}  // namespace varnolt
