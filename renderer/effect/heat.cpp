// Sparks and heat diffusion.
#include "heat.h"

#include <utility>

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
    scroll.levels.resize(scroll.size + kCellSize);
    for (int i = 0; i < scroll.size + kCellSize; ++i) {
        scroll.levels[i] = static_cast<uint8_t>(cooling.texels[i % scroll.size] & 0xFF);
    }
}

}  // namespace

void diffuseCell(int cx, int cy, const Plane& heat, Plane& heatAux, CellGrid& cells,
                 const CoolingMap& cooling, const CoolingScroll& scroll) {
    cells.deactivate(kCellSize * cx, kCellSize * cy);
    // Plane row 0 and column 0 are never sources; the first cells start one pixel in.
    const int x0 = cx == 0 ? 1 : kCellSize * cx;
    const int y0 = cy == 0 ? 1 : kCellSize * cy;
    static const uint8_t kNoCooling[kCellSize] = {};

    // Bit c of positive[k] is set when source (x0 + c, y) gave a positive value in a row y of
    // cell row (y0 >> 4) + k; the first cells' sources reach into the next cell.
    uint32_t positive[2] = {0, 0};
    const uint8_t* src = heat.data();
    uint8_t* dst = heatAux.data();
    for (int r = 0; r < kCellSize; ++r) {
        const int y = y0 + r;
        const uint8_t* cool = kNoCooling;
        if (scroll.size > 0) {
            cool = scroll.levels.data() + (cooling.width * y + x0 + scroll.offset) % scroll.size;
        }
        const int rowOffset = y * kPlaneWidth + x0;
        uint32_t rowPositive = 0;
        for (int c = 0; c < kCellSize; ++c) {
            const int o = rowOffset + c;
            const int sum = src[o + 1] + src[o - 1] + src[o + kPlaneWidth] + src[o] +
                            src[o + kPlaneWidth - 1] + src[o + kPlaneWidth + 1] +
                            src[o - kPlaneWidth + 1] + src[o - kPlaneWidth - 1];
            int v = sum >> 3;
            rowPositive |= static_cast<uint32_t>(v > 0) << c;
            // Cooling takes c only from values above it.
            if (v > cool[c]) {
                v -= cool[c];
            }
            dst[o - kPlaneWidth] = static_cast<uint8_t>(v);
        }
        positive[(y >> 4) - (y0 >> 4)] |= rowPositive;
    }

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

void updateHeat(SparkPool& sparks, HeatPlanes planes, const CoolingMap& cooling,
                CoolingScroll& scroll, int32_t ignitionOffset) {
    if (!scroll.sized) {
        fixCoolingSize(cooling, scroll);
    }
    spawnSpark(sparks, planes.random, ignitionOffset);
    moveSparks(sparks, planes.heat);

    for (int cy = 0; cy < kCellRows; ++cy) {
        for (int cx = 0; cx < kCellColumns; ++cx) {
            if (planes.cells.active[cx * kCellRows + cy] != 0) {
                diffuseCell(cx, cy, planes.heat, planes.heatAux, planes.cells, cooling, scroll);
            }
        }
    }

    std::swap(planes.heat.bytes, planes.heatAux.bytes);
    if (scroll.size > 0) {
        scroll.offset = (scroll.offset + cooling.width) % scroll.size;
    }
}

}  // namespace varnolt
