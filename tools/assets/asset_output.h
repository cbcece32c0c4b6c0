// Shared pieces of the asset generators: a seeded random source and an all-or-nothing file write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace varnolt {

// SplitMix64: a tiny generator whose sequence is fixed by its seed on every platform, so the
// generated assets do not depend on the C library.
class AssetRandom {
public:
    explicit AssetRandom(uint64_t seed) : state_(seed) {}

    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [-0.5, 0.5), from the top 53 bits.
    double centred() { return static_cast<double>(next() >> 11) * 0x1.0p-53 - 0.5; }

    // Uniform integer in [0, n).
    int below(int n) { return static_cast<int>((next() >> 33) % static_cast<uint64_t>(n)); }

private:
    uint64_t state_;
};

// Writes bytes to path through a temporary file beside it, so a failed run leaves no partial
// file. Prints the reason to stderr and returns false on failure.
bool writeFileReplacing(const std::string& path, const std::vector<unsigned char>& bytes);

// A writer callback for stb_image_write that appends to the std::vector<unsigned char> context.
void appendBytes(void* context, void* data, int size);

// Little-endian field writers for the binary formats the generators produce.
void putU16(std::vector<unsigned char>& out, uint32_t value);
void putU32(std::vector<unsigned char>& out, uint32_t value);

}  // namespace varnolt
