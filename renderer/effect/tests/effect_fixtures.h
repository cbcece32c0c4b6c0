// Small fixtures for the effect's tests: synthetic desktops, generators with chosen draws and
// a stirred mesh.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "desktop_picture.h"
#include "mesh.h"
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

// Far from the jittered start: interior nodes thrown up to 8 pixels off, random velocities,
// a node on top of its neighbour, one level with its neighbour, one far out, and signed zeros
// and the smallest subnormals in the velocities of boundary nodes.
inline void stirMesh(Mesh& mesh) {
    initMesh(mesh);
    TestNoise noise(2463534242u);
    const auto next = [&noise]() { return noise.next(); };
    for (int j = 0; j < 33; ++j) {
        for (int i = 0; i < 25; ++i) {
            MeshNode& node = mesh.at(j, i);
            if (j > 0 && j < 32 && i > 0 && i < 24) {
                node.x += static_cast<float>(static_cast<int>(next() % 1601) - 800) / 100.0f;
                node.y += static_cast<float>(static_cast<int>(next() % 1601) - 800) / 100.0f;
            }
            node.vx = static_cast<float>(static_cast<int>(next() % 2001) - 1000) / 2000.0f;
            node.vy = static_cast<float>(static_cast<int>(next() % 2001) - 1000) / 2000.0f;
        }
    }
    mesh.at(5, 5).x = mesh.at(5, 6).x;
    mesh.at(5, 5).y = mesh.at(5, 6).y;
    mesh.at(20, 10).x = mesh.at(21, 10).x;
    mesh.at(12, 17).x = 1e6f;
    const float odd[] = {-0.0f, 0.0f, 1e-45f, -1e-45f};
    for (int j = 0; j < 33; ++j) {
        mesh.at(j, 0).vx = odd[j % 4];
        mesh.at(j, 24).vy = odd[(j + 1) % 4];
    }
}

}  // namespace varnolt::fixtures
