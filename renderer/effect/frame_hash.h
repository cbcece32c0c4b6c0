// FNV-1a 64 over a frame as little-endian 32-bit pixels, the fingerprint that the golden tests
// and `varnolt-burn --hashes` print.
#pragma once

#include <cstddef>
#include <cstdint>

namespace varnolt {

inline uint64_t frameHash(const uint32_t* pixels, std::size_t count) {
    constexpr uint64_t kPrime = 0x100000001b3ull;
    // The chain of multiplies is the whole cost. A frame's top byte is 0, and xor with 0
    // changes nothing, so its two multiplies fold into one by the prime squared (modulo 2^64,
    // exactly the same hash).
    constexpr uint64_t kPrimeSquared = kPrime * kPrime;
    uint64_t hash = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < count; ++i) {
        uint32_t p = pixels[i];
        hash = (hash ^ (p & 0xFF)) * kPrime;
        hash = (hash ^ ((p >> 8) & 0xFF)) * kPrime;
        if ((p >> 24) == 0) {
            hash = (hash ^ ((p >> 16) & 0xFF)) * kPrimeSquared;
        } else {
            hash = (hash ^ ((p >> 16) & 0xFF)) * kPrime;
            hash = (hash ^ (p >> 24)) * kPrime;
        }
    }
    return hash;
}

}  // namespace varnolt
