// Sparks and heat diffusion: sparks fly up from the burn front and drop heat, and the heat of
// the active cells spreads, cools and rises one row a frame.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "cooling_map.h"
#include "effect_geometry.h"
#include "effect_kernels.h"
#include "random.h"

namespace varnolt {

constexpr int kMaxSparks = 320;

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

// One flag per 16 x 16 cell, cell (cx, cy) at cx * 24 + cy: whether diffusion visits it. The
// burn front wakes the cells around its corner ignitions.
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

// The scroll position in the cooling map, the size fixed at the heat step's first call, and
// the cooling values (low bytes of the texels) followed by a wrapped copy of their start, so
// that one row of a cell reads 16 consecutive values.
struct CoolingScroll {
    int offset = 0;
    int size = 0;
    bool sized = false;
    std::vector<uint8_t> levels;
};

struct HeatPlanes {
    Plane& heat;
    // Diffusion writes the active cells' new heat here, then it and heat change places. The
    // cells it does not write keep what the plane held, and become the new heat there.
    Plane& nextHeat;
    CellGrid& cells;
    Random& random;
};

// Spawns and moves the sparks, then diffuses the active cells through kernels.diffuseRows.
void updateHeat(SparkPool& sparks, HeatPlanes planes, const CoolingMap& cooling,
                CoolingScroll& scroll, int32_t ignitionOffset, const EffectKernels& kernels);

}  // namespace varnolt
