#include "credit_random.h"

#include <cstring>

namespace varnolt {

void CreditRandom::reseed(float secondsSinceMidnight) {
    uint32_t bits;
    std::memcpy(&bits, &secondsSinceMidnight, sizeof bits);
    // Mix the bits so that seeds a clock tick apart do not start on nearly the same numbers.
    bits ^= bits >> 16;
    bits *= 0x7FEB352Du;
    bits ^= bits >> 15;
    bits *= 0x846CA68Bu;
    bits ^= bits >> 16;
    state_ = bits;
}

float CreditRandom::nextUniform() {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<float>(state_ >> 8) * (1.0f / 16777216.0f);
}

}  // namespace varnolt
