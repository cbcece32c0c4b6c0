// Compositing: each plane pixel with heat becomes a 2 x 2 block of the frame, in flame colour
// where the desktop has burnt and blended over the desktop where it has not.
#include "composite.h"

#include <algorithm>
#include <array>
#include <cstring>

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

#if defined(__SSE2__)
// Two blocks at once, one in each double lane: the same products, sums and roundings as
// blendBlock, with two blends' dependency chains in flight instead of one.
inline void blendBlockPair(const CompositeSources& sources, int h0, int out0, int h1, int out1,
                           uint32_t* frame) {
    const Rgb flame0 = sources.palette[h0];
    const Rgb flame1 = sources.palette[h1];
    __m128d r = _mm_set_pd(flame1.r, flame0.r);
    __m128d g = _mm_set_pd(flame1.g, flame0.g);
    __m128d b = _mm_set_pd(flame1.b, flame0.b);
    const __m128d a = _mm_set_pd(kWeights.alpha[h1], kWeights.alpha[h0]);
    const __m128d inv = _mm_set_pd(kWeights.inv[h1], kWeights.inv[h0]);
    const __m128i byteMask = _mm_set1_epi32(0xFF);
    const auto channel = [&](__m128d flame, __m128i desktop, int shift) {
        const __m128d d = _mm_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(desktop, shift), byteMask));
        // Rounded to float, then truncated: the floor of a non-negative blend.
        return _mm_cvttps_epi32(
            _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(flame, a), _mm_mul_pd(d, inv))));
    };
    for (int step : {0, kFrameWidth, 1, kFrameWidth + 1}) {
        const __m128i desktop =
            _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(sources.desktop[out0 + step])),
                               _mm_cvtsi32_si128(static_cast<int>(sources.desktop[out1 + step])));
        const __m128i ri = channel(r, desktop, 16);
        const __m128i gi = channel(g, desktop, 8);
        const __m128i bi = channel(b, desktop, 0);
        r = _mm_cvtepi32_pd(ri);
        g = _mm_cvtepi32_pd(gi);
        b = _mm_cvtepi32_pd(bi);
        const __m128i colour =
            _mm_or_si128(_mm_or_si128(_mm_slli_epi32(ri, 16), _mm_slli_epi32(gi, 8)), bi);
        frame[out0 + step] = static_cast<uint32_t>(_mm_cvtsi128_si32(colour));
        frame[out1 + step] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(colour, 1)));
    }
}
#endif

}  // namespace

void copyDesktopToFrame(const uint32_t* desktop, uint32_t* frame) {
    std::copy(desktop, desktop + kFramePixels, frame);
}

// Every plane pixel writes only its own block, so the plane is drawn row by row rather than
// cell by cell, with the same result. The pixels of a row are first sorted without branches
// into flame and blend lists, which keeps the drawing loops free of unpredictable tests and
// lets independent blends overlap.
void compositeFrame(CompositeSources sources, uint32_t* frame) {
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
            const uint64_t pair = flameColour[heat[x]] * 0x100000001ull;
            std::memcpy(row + 2 * x, &pair, sizeof pair);
            std::memcpy(row + kFrameWidth + 2 * x, &pair, sizeof pair);
        }
        int k = 0;
#if defined(__SSE2__)
        for (; k + 1 < blendCount; k += 2) {
            const int x0 = blends[k];
            const int x1 = blends[k + 1];
            blendBlockPair(sources, heat[x0], 2 * y * kFrameWidth + 2 * x0, heat[x1],
                           2 * y * kFrameWidth + 2 * x1, frame);
        }
#endif
        for (; k < blendCount; ++k) {
            const int x = blends[k];
            blendBlock(sources, heat[x], 2 * y * kFrameWidth + 2 * x, frame);
        }
    }
}

}  // namespace varnolt
