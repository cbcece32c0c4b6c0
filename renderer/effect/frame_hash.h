// FNV-1a 64 over a frame as little-endian 32-bit pixels, the fingerprint that the golden tests
// and `varnolt-burn --hashes` print.
#pragma once

#include <cstddef>
#include <cstdint>

namespace varnolt {

inline uint64_t frameHash(const uint32_t* pixels, std::size_t count) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < count; ++i) {
        uint32_t p = pixels[i];
        for (int byte = 0; byte < 4; ++byte) {
            hash ^= (p >> (8 * byte)) & 0xFF;
            hash *= 0x100000001b3ull;
        }
    }
    return hash;
}

}  // namespace varnolt
