// Geometry, planes and small records shared by the steps of the burning-desktop effect.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace varnolt {

constexpr int kPlaneWidth = 512;
constexpr int kPlaneHeight = 384;
constexpr int kPlaneSize = kPlaneWidth * kPlaneHeight;  // 196,608
constexpr int kFrameWidth = 1024;
constexpr int kFrameHeight = 768;
constexpr int kFramePixels = kFrameWidth * kFrameHeight;
constexpr int kCellSize = 16;
constexpr int kCellColumns = 32;
constexpr int kCellRows = 24;
constexpr int32_t kCentreOffset = 192 * kPlaneWidth + 256;  // 98,560
constexpr int kMaxSparks = 320;
constexpr int kMeshColumns = 33;
constexpr int kMeshRows = 25;

// A 512 x 384 byte plane followed by a zero gutter. Diffusion forms its sample offsets from a
// row's offset and a column, so the samples right of column 511 read column 0 of the next row
// and the samples below row 383 read the gutter, which nothing writes and which stays 0.
struct Plane {
    static constexpr int kGutter = 2 * kPlaneWidth;
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kPlaneSize + kGutter, 0);

    uint8_t* data() { return bytes.data(); }
    const uint8_t* data() const { return bytes.data(); }
    uint8_t& operator[](int offset) { return bytes[offset]; }
    uint8_t operator[](int offset) const { return bytes[offset]; }
};

// The effect's only source of randomness: a linear congruential generator with a fixed start.
class Random {
public:
    int next() {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    }
    uint32_t state = 1;
};

// One flag per 16 x 16 cell, cell (cx, cy) at cx * 24 + cy: whether diffusion visits it.
struct CellGrid {
    std::array<uint8_t, kCellColumns * kCellRows> active;

    CellGrid() { active.fill(1); }
    void activateAround(int x, int y) {
        int cx = x >> 4;
        int cy = y >> 4;
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                int ncx = cx + dx;
                int ncy = cy + dy;
                if (ncx >= 0 && ncx < kCellColumns && ncy >= 0 && ncy < kCellRows) {
                    active[ncx * kCellRows + ncy] = 1;
                }
            }
        }
    }
    void deactivate(int x, int y) { active[(x >> 4) * kCellRows + (y >> 4)] = 0; }
};

struct Spark {
    float x = 0;
    float y = 0;
    float vx = 0;
    float vy = 0;
    uint8_t energy = 0;
};

struct SparkPool {
    // Cleared when the effect is built, so that a slot no spark has used yet reads as (0, 0).
    std::array<Spark, kMaxSparks> slots{};
    int count = 0;
};

struct MeshNode {
    float x = 0;
    float y = 0;
    float vx = 0;
    float vy = 0;
};

// Node (j, i), column j = 0..32 and row i = 0..24, stored column after column.
struct Mesh {
    std::array<MeshNode, kMeshColumns * kMeshRows> nodes{};

    MeshNode& at(int j, int i) { return nodes[j * kMeshRows + i]; }
    const MeshNode& at(int j, int i) const { return nodes[j * kMeshRows + i]; }
};

struct Rgb {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
};
using FirePalette = std::array<Rgb, 256>;

}  // namespace varnolt
