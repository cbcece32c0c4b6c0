// Compositing: each plane pixel with heat becomes a 2 x 2 block of the frame, in flame colour
// where the desktop has burnt and blended over the desktop where it has not.
#include "composite.h"

#include <algorithm>
#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
inline uint32_t hotPixels(const uint8_t* heat) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(heat));
    return ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()))) & 0xFFFFu;
#else
    uint32_t mask = 0;
    for (int i = 0; i < 16; ++i) {
        mask |= static_cast<uint32_t>(heat[i] != 0) << i;
    }
    return mask;
#endif
}

inline int lowestBit(uint32_t mask) { return __builtin_ctz(mask); }

inline uint32_t packRgb(int r, int g, int b) { return static_cast<uint32_t>(r << 16 | g << 8 | b); }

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

void copyDesktopToFrame(const uint32_t* desktop, uint32_t* frame) {
    std::copy(desktop, desktop + kFramePixels, frame);
}

void compositeCell(CompositeSources sources, int cx, int cy, uint32_t* frame) {
    for (int y = kCellSize * cy; y < kCellSize * (cy + 1); ++y) {
        for (int x = kCellSize * cx; x < kCellSize * (cx + 1); ++x) {
            const int offset = y * kPlaneWidth + x;
            const int h = sources.heat[offset];
            if (h == 0) {
                continue;
            }
            const int out = 2 * y * kFrameWidth + 2 * x;
            if (sources.burntMap[offset] != 0) {
                const Rgb flame = sources.palette[h];
                const uint32_t colour = packRgb(flame.r, flame.g, flame.b);
                frame[out] = frame[out + 1] = colour;
                frame[out + kFrameWidth] = frame[out + kFrameWidth + 1] = colour;
            } else {
                blendBlock(sources, h, out, frame);
            }
        }
    }
}

// Every plane pixel writes only its own block, so the plane is drawn row by row rather than
// cell by cell, with the same result. The pixels of a row are first sorted without branches
// into flame and blend lists, which keeps the drawing loops free of unpredictable tests and
// lets independent blends overlap.
void compositeFrame(CompositeSources sources, uint32_t* frame) {
    std::array<uint32_t, 256> flameColour;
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
            uint32_t hotMask = hotPixels(heat + x0);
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
            const uint32_t colour = flameColour[heat[x]];
            row[2 * x] = row[2 * x + 1] = colour;
            row[kFrameWidth + 2 * x] = row[kFrameWidth + 2 * x + 1] = colour;
        }
        for (int k = 0; k < blendCount; ++k) {
            const int x = blends[k];
            blendBlock(sources, heat[x], 2 * y * kFrameWidth + 2 * x, frame);
        }
    }
}

}  // namespace varnolt
