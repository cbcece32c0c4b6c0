// Small fixtures for the effect's tests: synthetic desktops and generators with chosen draws.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "desktop_picture.h"
#include "random.h"

namespace varnolt::fixtures {

// A xorshift generator for the tests' random planes, meshes and bit patterns: fixed seeds,
// the same numbers on every platform, and none of the effect's own draws.
class TestNoise {
public:
    explicit TestNoise(uint32_t seed) : state_(seed) {}
    uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }

private:
    uint32_t state_;
};

// A desktop of the given size whose pixel (x, y) is colourAt(x, y) as 0x00RRGGBB.
class SyntheticDesktop final : public DesktopPicture {
public:
    SyntheticDesktop(int width, int height, std::function<uint32_t(int, int)> colourAt)
        : width_(width), height_(height), colourAt_(std::move(colourAt)) {}
    int width() const override { return width_; }
    int height() const override { return height_; }
    void copyPixelsTo(unsigned char* dst) const override {
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                const uint32_t c = colourAt_(x, y);
                *dst++ = static_cast<unsigned char>(c);
                *dst++ = static_cast<unsigned char>(c >> 8);
                *dst++ = static_cast<unsigned char>(c >> 16);
            }
        }
    }

private:
    int width_;
    int height_;
    std::function<uint32_t(int, int)> colourAt_;
};

inline uint32_t patternColour(int x, int y) {
    return static_cast<uint32_t>((x * 7 + y * 3) & 0xFF) << 16 |
           static_cast<uint32_t>((x ^ y) & 0xFF) << 8 | static_cast<uint32_t>((y * 5) & 0xFF);
}

// A generator whose next draws satisfy the given tests, in order (found by search).
inline Random randomWhere(std::initializer_list<std::function<bool(int)>> draws) {
    for (uint32_t seed = 0;; ++seed) {
        Random candidate;
        candidate.state = seed * 2654435761u;
        Random probe = candidate;
        bool ok = true;
        for (const auto& test : draws) {
            if (!test(probe.next())) {
                ok = false;
                break;
            }
        }
        if (ok) {
            return candidate;
        }
    }
}

inline bool above(int threshold, int r) { return r > threshold; }

}  // namespace varnolt::fixtures
