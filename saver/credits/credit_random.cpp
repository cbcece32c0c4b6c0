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

}  // namespace varnolt
