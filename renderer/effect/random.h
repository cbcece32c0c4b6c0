// The effect's only source of randomness, drawn by the burn front and the sparks in turn.
#pragma once

#include <cstdint>

namespace varnolt {

// A linear congruential generator with a fixed start.
class Random {
public:
    int next() {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    }
    uint32_t state = 1;
};

}  // namespace varnolt
