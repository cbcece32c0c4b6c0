// Compositing: each plane pixel with heat becomes a 2 x 2 block of the frame, in flame colour
// where the desktop has burnt and blended over the desktop where it has not.
#include "composite.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "composite_kernels.h"

namespace varnolt {

namespace {

// floorToInt of a blend: the blend is never negative, and for a non-negative float the floor
// is the truncation. Each product is exact in double and the sum is rounded once to float.
inline int blendChannel(int flame, double alpha, uint32_t desktop, double inv) {
    return static_cast<int32_t>(static_cast<float>(flame * alpha + desktop * inv));
}

struct HeatWeights {
    std::array<double, 256> alpha;
    std::array<double, 256> inv;
    HeatWeights() {
        for (int h = 0; h < 256; ++h) {
            const float a = static_cast<float>(h) / 255.0f;
            alpha[h] = a;
            inv[h] = 1.0f - a;
        }
    }
};
const HeatWeights kWeights;

// Bit i set where heat[i] is not 0, for 16 consecutive plane pixels.
inline uint32_t hotPixelsScalar(const uint8_t* heat) {
    uint32_t mask = 0;
    for (int i = 0; i < 16; ++i) {
        mask |= static_cast<uint32_t>(heat[i] != 0) << i;
    }
    return mask;
}

inline int lowestBit(uint32_t mask) { return __builtin_ctz(mask); }

// The four output pixels of plane pixel (x, y), in drawing order: the blend carries on from
// the previous output pixel's colour, and each takes its own desktop pixel.
inline void blendBlock(const CompositeSources& sources, int h, int out0, uint32_t* frame) {
    const Rgb flame = sources.palette[h];
    const double a = kWeights.alpha[h];
    const double inv = kWeights.inv[h];
    int r = flame.r, g = flame.g, b = flame.b;
    for (int out : {out0, out0 + kFrameWidth, out0 + 1, out0 + kFrameWidth + 1}) {
        const uint32_t d = sources.desktop[out];
        r = blendChannel(r, a, (d >> 16) & 0xFF, inv);
        g = blendChannel(g, a, (d >> 8) & 0xFF, inv);
        b = blendChannel(b, a, d & 0xFF, inv);
        frame[out] = packRgb(r, g, b);
    }
}

}  // namespace

IntegerWeights::IntegerWeights() {
    const auto split = [](double weight, uint32_t& high, uint32_t& low) {
        const int32_t scaled = static_cast<int32_t>(weight * 2147483648.0);
        const int32_t h16 = (scaled + 0x8000) >> 16;
        high = static_cast<uint32_t>(h16) & 0xFFFF;
        low = static_cast<uint32_t>(scaled - h16 * 65536) & 0xFFFF;
    };
    for (int h = 1; h < 255; ++h) {
        uint32_t alphaHigh, alphaLow, invHigh, invLow;
        split(kWeights.alpha[h], alphaHigh, alphaLow);
        split(kWeights.inv[h], invHigh, invLow);
        byHeat[h] = {alphaHigh | invHigh << 16, alphaLow | invLow << 16};
    }
}
const IntegerWeights kIntegerWeights;

SetBitTable::SetBitTable() {
    for (int mask = 0; mask < 256; ++mask) {
        int n = 0;
        for (int bit = 0; bit < 8; ++bit) {
            if (mask & (1 << bit)) {
                indices[mask] |= static_cast<uint64_t>(bit) << (8 * n++);
            }
        }
        counts[mask] = static_cast<uint8_t>(n);
    }
}
const SetBitTable kSetBits;

void copyDesktopToFrame(const uint32_t* desktop, uint32_t* frame) {
    std::copy(desktop, desktop + kFramePixels, frame);
}

// Every plane pixel writes only its own block, so the plane is drawn row by row rather than
// cell by cell, with the same result. The pixels of a row are first sorted without branches
// into flame and blend lists, which keeps the drawing loops free of unpredictable tests.
void compositeRowsScalar(const CompositeSources& sources, uint32_t* frame) {
    std::array<uint64_t, 256> flameColour;
    for (int h = 0; h < 256; ++h) {
        flameColour[h] = packRgb(sources.palette[h].r, sources.palette[h].g, sources.palette[h].b);
    }
    std::array<int, kPlaneWidth> flames;
    std::array<int, kPlaneWidth> blends;
    for (int y = 0; y < kPlaneHeight; ++y) {
        const uint8_t* heat = sources.heat + y * kPlaneWidth;
        const uint8_t* burnt = sources.burntMap + y * kPlaneWidth;
        int flameCount = 0;
        int blendCount = 0;
        for (int x0 = 0; x0 < kPlaneWidth; x0 += 16) {
            uint32_t hotMask = hotPixelsScalar(heat + x0);
            while (hotMask != 0) {
                const int x = x0 + lowestBit(hotMask);
                hotMask &= hotMask - 1;
                const bool isBurnt = burnt[x] != 0;
                flames[flameCount] = x;
                flameCount += isBurnt;
                blends[blendCount] = x;
                blendCount += !isBurnt;
            }
        }
        uint32_t* row = frame + 2 * y * kFrameWidth;
        for (int k = 0; k < flameCount; ++k) {
            const int x = flames[k];
            const uint64_t pair = flameColour[heat[x]] * 0x100000001ull;
            std::memcpy(row + 2 * x, &pair, sizeof pair);
            std::memcpy(row + kFrameWidth + 2 * x, &pair, sizeof pair);
        }
        const int rowStart = 2 * y * kFrameWidth;
        int k = 0;
        for (; k < blendCount; ++k) {
            const int x = blends[k];
            blendBlock(sources, heat[x], rowStart + 2 * x, frame);
        }
    }
}

void blendStepsScalar(const uint8_t* heat, const uint8_t* carried, const uint8_t* desktop, uint8_t* result,
                      int count) {
    for (int i = 0; i < count; ++i) {
        result[i] = static_cast<uint8_t>(
            blendChannel(carried[i], kWeights.alpha[heat[i]], desktop[i], kWeights.inv[heat[i]]));
    }
}

void compositeFrame(CompositeSources sources, uint32_t* frame, const EffectKernels& kernels) {
    kernels.compositeRows(sources, frame);
}

}  // namespace varnolt
