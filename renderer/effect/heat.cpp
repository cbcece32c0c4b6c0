// Sparks and heat diffusion.
#include "heat.h"

#include <utility>

#include "heat_kernels.h"
#include "numeric.h"

namespace varnolt {

namespace {

constexpr int kSpawnThreshold = 18500;
constexpr uint8_t kSparkEnergy = 250;

void spawnSpark(SparkPool& sparks, Random& random, int32_t ignitionOffset) {
    if (random.next() <= kSpawnThreshold || sparks.count >= kMaxSparks) {
        return;
    }
    Spark& spark = sparks.slots[sparks.count];
    spark.x = static_cast<float>(ignitionOffset % kPlaneWidth);
    spark.y = static_cast<float>(ignitionOffset / kPlaneWidth);
    spark.energy = kSparkEnergy;
    spark.vx = static_cast<float>((random.next() >> 13) * 0.125 - 0.25);
    spark.vy = -(static_cast<float>(random.next() >> 11) * 0.1f);
    ++sparks.count;
}

void moveSparks(SparkPool& sparks, Plane& heat) {
    for (int i = 0; i < sparks.count; ++i) {
        Spark& spark = sparks.slots[i];
        uint8_t& pixel = heat[floorToInt(spark.x) + floorToInt(spark.y) * kPlaneWidth];
        pixel = ceilToInt(pixel) + spark.energy > 255 ? 255 : static_cast<uint8_t>(pixel + spark.energy);

        spark.x += spark.vx;
        spark.y += spark.vy;
        spark.vy *= 0.998f;
        --spark.energy;

        if (spark.y < 4 || spark.energy < 10 || spark.x < 4 || spark.x > 508) {
            --sparks.count;
            // The last live spark fills the gap and waits for the next frame.
            if (i < sparks.count) {
                spark = sparks.slots[sparks.count];
            }
        }
    }
}

void fixCoolingSize(const CoolingMap& cooling, CoolingScroll& scroll) {
    scroll.size = cooling.height * cooling.width;
    scroll.sized = true;
    // An empty map cools by nothing.
    if (scroll.size <= 0 || static_cast<std::size_t>(scroll.size) > cooling.texels.size()) {
        scroll.size = 0;
        return;
    }
    // A cell's 16 rows read 16 values each, a map width apart, from any start below the size.
    const std::size_t size = static_cast<std::size_t>(scroll.size);
    const std::size_t count = size + (kCellSize - 1) * static_cast<std::size_t>(cooling.width) + kCellSize;
    scroll.levels.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        scroll.levels[i] = static_cast<uint8_t>(cooling.texels[i % size] & 0xFF);
    }
}

// One row of a cell's 16 sources: the sum of the 3 x 3 block without the pixel above, over 8,
// less the cooling value where the result exceeds it, written one row up. Returns bit c set
// where source c gave a positive value.
inline uint32_t diffuseRow(const uint8_t* src, uint8_t* dst, const uint8_t* cool) {
    uint32_t positive = 0;
    for (int x = 0; x < kCellSize; ++x) {
        const uint8_t* s = src + x;
        const int sum = s[1] + s[-1] + s[kPlaneWidth] + s[0] + s[kPlaneWidth - 1] +
                        s[kPlaneWidth + 1] + s[-kPlaneWidth + 1] + s[-kPlaneWidth - 1];
        int v = sum >> 3;
        positive |= static_cast<uint32_t>(v > 0) << x;
        // Cooling takes c only from values above it.
        if (v > cool[x]) {
            v -= cool[x];
        }
        dst[x] = static_cast<uint8_t>(v);
    }
    return positive;
}

// Diffuses one cell of heat into nextHeat, one row higher, less the cooling texel of each
// source, through the level's kernel. coolRow is the cooling index of the cell row's first
// source row at column 0.
inline void diffuseCell(decltype(EffectKernels::diffuseRows) diffuseRows, int cx, int cy,
                        const Plane& heat, Plane& nextHeat, CellGrid& cells,
                        const CoolingScroll& scroll, int coolRow, int coolStride) {
    cells.deactivate(kCellSize * cx, kCellSize * cy);
    // Plane row 0 and column 0 are never sources; the first cells start one pixel in.
    const int x0 = cx == 0 ? 1 : kCellSize * cx;
    const int y0 = cy == 0 ? 1 : kCellSize * cy;
    static const uint8_t kNoCooling[kCellSize] = {};

    // The cooling value of source (x0, y) is at (width * y + x0 + offset) % size.
    const uint8_t* cool = kNoCooling;
    if (scroll.size > 0) {
        int coolIndex = coolRow + x0;
        if (coolIndex >= scroll.size) {
            coolIndex %= scroll.size;
        }
        cool = scroll.levels.data() + coolIndex;
    }
    const int offset = y0 * kPlaneWidth + x0;
    const uint32_t rowsPositive = diffuseRows(heat.data() + offset, nextHeat.data() + offset, cool, coolStride);
    // Bit c of positive[k] is set when source (x0 + c, y) gave a positive value in a row y of
    // cell row (y0 >> 4) + k; the first cells' last row, 16, lies in the next cell row.
    const uint32_t positive[2] = {
        y0 == 1 ? rowsPositive & 0xFFFFu : (rowsPositive | rowsPositive >> 16) & 0xFFFFu,
        y0 == 1 ? rowsPositive >> 16 : 0u,
    };

    for (int k = 0; k < 2; ++k) {
        if (positive[k] == 0) {
            continue;
        }
        const int y = ((y0 >> 4) + k) * kCellSize;
        // Sources x0 .. x0 + 15 span cell column x0 >> 4 and, for the first column, the next.
        const int splitAt = kCellSize - (x0 & (kCellSize - 1));
        const uint32_t firstCell = splitAt >= kCellSize ? 0xFFFFu : (1u << splitAt) - 1u;
        if (positive[k] & firstCell) {
            cells.activateAround(x0, y);
        }
        if (positive[k] & ~firstCell) {
            cells.activateAround(x0 + splitAt, y);
        }
    }
}

}  // namespace

// The reference: the cell's sources one at a time.
uint32_t diffuseRowsScalar(const uint8_t* src, uint8_t* dst, const uint8_t* cool, int coolStride) {
    uint32_t positive = 0;
    for (int r = 0; r < kCellSize - 1; ++r) {
        positive |= diffuseRow(src + r * kPlaneWidth, dst + (r - 1) * kPlaneWidth, cool + r * coolStride);
    }
    const int last = kCellSize - 1;
    const uint32_t lastPositive =
        diffuseRow(src + last * kPlaneWidth, dst + (last - 1) * kPlaneWidth, cool + last * coolStride);
    return positive | lastPositive << 16;
}

void updateHeat(SparkPool& sparks, HeatPlanes planes, const CoolingMap& cooling,
                CoolingScroll& scroll, int32_t ignitionOffset, const EffectKernels& kernels) {
    if (!scroll.sized) {
        fixCoolingSize(cooling, scroll);
    }
    spawnSpark(sparks, planes.random, ignitionOffset);
    moveSparks(sparks, planes.heat);

    // With no map, every row of a cell reads kNoCooling's zeros.
    const int coolStride = scroll.size > 0 ? cooling.width : 0;
    for (int cy = 0; cy < kCellRows; ++cy) {
        const int y0 = cy == 0 ? 1 : kCellSize * cy;
        const int coolRow = scroll.size > 0 ? (cooling.width * y0 + scroll.offset) % scroll.size : 0;
        for (int cx = 0; cx < kCellColumns; ++cx) {
            if (planes.cells.active[cx * kCellRows + cy] != 0) {
                diffuseCell(kernels.diffuseRows, cx, cy, planes.heat, planes.nextHeat, planes.cells, scroll,
                            coolRow, coolStride);
            }
        }
    }

    std::swap(planes.heat.bytes, planes.nextHeat.bytes);
    if (scroll.size > 0) {
        scroll.offset = (scroll.offset + cooling.width) % scroll.size;
    }
}

}  // namespace varnolt
