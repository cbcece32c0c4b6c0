// Compositing: each plane pixel with heat becomes a 2 x 2 block of the frame, in flame colour
// where the desktop has burnt and blended over the desktop where it has not.
#include "composite.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "simd_level.h"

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

#if defined(__x86_64__) || defined(__i386__)
// Four blocks at once, one in each double lane of a 256-bit register: again the same products,
// sums and roundings as blendBlock.
__attribute__((target("avx2"))) inline __m128i blendChannelQuad(__m256d flame, __m256d a, __m128i desktop,
                                                               int shift, __m256d inv) {
    const __m256d d = _mm256_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(desktop, shift), _mm_set1_epi32(0xFF)));
    // Rounded to float, then truncated: the floor of a non-negative blend.
    return _mm_cvttps_epi32(_mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(flame, a), _mm256_mul_pd(d, inv))));
}

__attribute__((target("avx2"))) inline void blendBlockQuad(const CompositeSources& sources, const int (&h)[4],
                                                          const int (&out)[4], uint32_t* frame) {
    const Rgb flame[4] = {sources.palette[h[0]], sources.palette[h[1]], sources.palette[h[2]],
                          sources.palette[h[3]]};
    __m256d r = _mm256_setr_pd(flame[0].r, flame[1].r, flame[2].r, flame[3].r);
    __m256d g = _mm256_setr_pd(flame[0].g, flame[1].g, flame[2].g, flame[3].g);
    __m256d b = _mm256_setr_pd(flame[0].b, flame[1].b, flame[2].b, flame[3].b);
    const __m256d a = _mm256_setr_pd(kWeights.alpha[h[0]], kWeights.alpha[h[1]], kWeights.alpha[h[2]],
                                     kWeights.alpha[h[3]]);
    const __m256d inv = _mm256_setr_pd(kWeights.inv[h[0]], kWeights.inv[h[1]], kWeights.inv[h[2]],
                                       kWeights.inv[h[3]]);
    // Each block's two pixels of a frame line are read, and written, as one 64-bit pair.
    __m128i desktop[4];  // in drawing order: top left, bottom left, top right, bottom right
    for (int line = 0; line < 2; ++line) {
        const uint32_t* d = sources.desktop + line * kFrameWidth;
        const __m128i pairs01 = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + out[0])),
                                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + out[1])));
        const __m128i pairs23 = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + out[2])),
                                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + out[3])));
        desktop[line] = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(pairs01), _mm_castsi128_ps(pairs23),
                                                        _MM_SHUFFLE(2, 0, 2, 0)));
        desktop[line + 2] = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(pairs01), _mm_castsi128_ps(pairs23),
                                                            _MM_SHUFFLE(3, 1, 3, 1)));
    }
    __m128i colour[4];
    for (int step = 0; step < 4; ++step) {
        const __m128i ri = blendChannelQuad(r, a, desktop[step], 16, inv);
        const __m128i gi = blendChannelQuad(g, a, desktop[step], 8, inv);
        const __m128i bi = blendChannelQuad(b, a, desktop[step], 0, inv);
        r = _mm256_cvtepi32_pd(ri);
        g = _mm256_cvtepi32_pd(gi);
        b = _mm256_cvtepi32_pd(bi);
        colour[step] = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(ri, 16), _mm_slli_epi32(gi, 8)), bi);
    }
    for (int line = 0; line < 2; ++line) {
        const __m128i pairs01 = _mm_unpacklo_epi32(colour[line], colour[line + 2]);
        const __m128i pairs23 = _mm_unpackhi_epi32(colour[line], colour[line + 2]);
        uint32_t* f = frame + line * kFrameWidth;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(f + out[0]), pairs01);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(f + out[1]), _mm_unpackhi_epi64(pairs01, pairs01));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(f + out[2]), pairs23);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(f + out[3]), _mm_unpackhi_epi64(pairs23, pairs23));
    }
}
#endif

}  // namespace

void copyDesktopToFrame(const uint32_t* desktop, uint32_t* frame) {
    std::copy(desktop, desktop + kFramePixels, frame);
}

namespace {

// Every plane pixel writes only its own block, so the plane is drawn row by row rather than
// cell by cell, with the same result. The pixels of a row are first sorted without branches
// into flame and blend lists, which keeps the drawing loops free of unpredictable tests.
void compositeRows(const CompositeSources& sources, uint32_t* frame) {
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

#if defined(__SSE2__)
// The flame pixels of 16 consecutive plane pixels, drawn as whole 2 x 2 blocks: the other
// output pixels keep what the frame holds, so the stores are merged with it.
inline void drawFlamesSse2(const uint32_t* colours, const uint8_t* heat, __m128i flameBytes,
                           uint32_t flameMask, uint32_t* row) {
    const __m128i words[2] = {_mm_unpacklo_epi8(flameBytes, flameBytes),
                              _mm_unpackhi_epi8(flameBytes, flameBytes)};
    for (int g = 0; g < 4; ++g) {
        if (((flameMask >> (4 * g)) & 0xFu) == 0) {
            continue;
        }
        const __m128i pixelMask = (g & 1) ? _mm_unpackhi_epi16(words[g >> 1], words[g >> 1])
                                          : _mm_unpacklo_epi16(words[g >> 1], words[g >> 1]);
        const __m128i colour = _mm_setr_epi32(
            static_cast<int>(colours[heat[4 * g]]), static_cast<int>(colours[heat[4 * g + 1]]),
            static_cast<int>(colours[heat[4 * g + 2]]), static_cast<int>(colours[heat[4 * g + 3]]));
        const __m128i pairs[2] = {_mm_unpacklo_epi32(colour, colour), _mm_unpackhi_epi32(colour, colour)};
        const __m128i masks[2] = {_mm_unpacklo_epi32(pixelMask, pixelMask),
                                  _mm_unpackhi_epi32(pixelMask, pixelMask)};
        for (uint32_t* out : {row + 8 * g, row + kFrameWidth + 8 * g}) {
            for (int half = 0; half < 2; ++half) {
                __m128i* p = reinterpret_cast<__m128i*>(out + 4 * half);
                const __m128i old = _mm_loadu_si128(p);
                _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(masks[half], pairs[half]),
                                                 _mm_andnot_si128(masks[half], old)));
            }
        }
    }
}
#endif

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) inline void drawFlamesAvx2(const uint32_t* colours, const uint8_t* heat,
                                                          __m128i flameBytes, uint32_t flameMask,
                                                          uint32_t* row) {
    for (int g = 0; g < 2; ++g) {
        if (((flameMask >> (8 * g)) & 0xFFu) == 0) {
            continue;
        }
        const __m256i pixelMask = _mm256_cvtepi8_epi32(g == 0 ? flameBytes : _mm_srli_si128(flameBytes, 8));
        const __m256i colour = _mm256_i32gather_epi32(
            reinterpret_cast<const int*>(colours),
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(heat + 8 * g))), 4);
        const __m256i pairsLow = _mm256_unpacklo_epi32(colour, colour);
        const __m256i pairsHigh = _mm256_unpackhi_epi32(colour, colour);
        const __m256i masksLow = _mm256_unpacklo_epi32(pixelMask, pixelMask);
        const __m256i masksHigh = _mm256_unpackhi_epi32(pixelMask, pixelMask);
        const __m256i pairs[2] = {_mm256_permute2x128_si256(pairsLow, pairsHigh, 0x20),
                                  _mm256_permute2x128_si256(pairsLow, pairsHigh, 0x31)};
        const __m256i masks[2] = {_mm256_permute2x128_si256(masksLow, masksHigh, 0x20),
                                  _mm256_permute2x128_si256(masksLow, masksHigh, 0x31)};
        for (uint32_t* out : {row + 16 * g, row + kFrameWidth + 16 * g}) {
            for (int half = 0; half < 2; ++half) {
                __m256i* p = reinterpret_cast<__m256i*>(out + 8 * half);
                _mm256_storeu_si256(p, _mm256_blendv_epi8(_mm256_loadu_si256(p), pairs[half], masks[half]));
            }
        }
    }
}

// The blends of a row, four blocks at a time, then two, then one.
__attribute__((target("avx2"))) void drawBlendsAvx2(const CompositeSources& sources, const uint8_t* heat,
                                                   const int* blends, int blendCount, int rowStart,
                                                   uint32_t* frame) {
    int k = 0;
    for (; k + 3 < blendCount; k += 4) {
        const int h[4] = {heat[blends[k]], heat[blends[k + 1]], heat[blends[k + 2]], heat[blends[k + 3]]};
        const int out[4] = {rowStart + 2 * blends[k], rowStart + 2 * blends[k + 1],
                            rowStart + 2 * blends[k + 2], rowStart + 2 * blends[k + 3]};
        blendBlockQuad(sources, h, out, frame);
    }
    for (; k + 1 < blendCount; k += 2) {
        blendBlockPair(sources, heat[blends[k]], rowStart + 2 * blends[k], heat[blends[k + 1]],
                       rowStart + 2 * blends[k + 1], frame);
    }
    for (; k < blendCount; ++k) {
        blendBlock(sources, heat[blends[k]], rowStart + 2 * blends[k], frame);
    }
}
#endif

#if defined(__SSE2__)
// The flames are drawn 16 plane pixels at a time as they are found; only the blends are listed.
template <bool avx2>
void compositeRowsSimd(const CompositeSources& sources, uint32_t* frame) {
    uint32_t colours[256];
    for (int h = 0; h < 256; ++h) {
        colours[h] = packRgb(sources.palette[h].r, sources.palette[h].g, sources.palette[h].b);
    }
    int blends[kPlaneWidth];
    const __m128i zero = _mm_setzero_si128();
    for (int y = 0; y < kPlaneHeight; ++y) {
        const uint8_t* heat = sources.heat + y * kPlaneWidth;
        const uint8_t* burnt = sources.burntMap + y * kPlaneWidth;
        uint32_t* row = frame + 2 * y * kFrameWidth;
        int blendCount = 0;
        for (int x0 = 0; x0 < kPlaneWidth; x0 += 16) {
            const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(heat + x0));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(burnt + x0));
            const __m128i cold = _mm_cmpeq_epi8(h, zero);
            const __m128i unburnt = _mm_cmpeq_epi8(b, zero);
            const __m128i flameBytes = _mm_andnot_si128(_mm_or_si128(cold, unburnt), _mm_set1_epi8(-1));
            const uint32_t flameMask = static_cast<uint32_t>(_mm_movemask_epi8(flameBytes));
            uint32_t blendMask = static_cast<uint32_t>(_mm_movemask_epi8(_mm_andnot_si128(cold, unburnt)));
            if (flameMask != 0) {
                if (avx2) {
                    drawFlamesAvx2(colours, heat + x0, flameBytes, flameMask, row + 2 * x0);
                } else {
                    drawFlamesSse2(colours, heat + x0, flameBytes, flameMask, row + 2 * x0);
                }
            }
            while (blendMask != 0) {
                const int x = x0 + lowestBit(blendMask);
                blendMask &= blendMask - 1;
                blends[blendCount++] = x;
                __builtin_prefetch(sources.desktop + 2 * y * kFrameWidth + 2 * x);
                __builtin_prefetch(sources.desktop + 2 * y * kFrameWidth + kFrameWidth + 2 * x);
            }
        }
        const int rowStart = 2 * y * kFrameWidth;
        if (avx2) {
            drawBlendsAvx2(sources, heat, blends, blendCount, rowStart, frame);
            continue;
        }
        int k = 0;
        for (; k + 1 < blendCount; k += 2) {
            blendBlockPair(sources, heat[blends[k]], rowStart + 2 * blends[k], heat[blends[k + 1]],
                           rowStart + 2 * blends[k + 1], frame);
        }
        for (; k < blendCount; ++k) {
            blendBlock(sources, heat[blends[k]], rowStart + 2 * blends[k], frame);
        }
    }
}
#endif

}  // namespace

void compositeFrame(CompositeSources sources, uint32_t* frame) {
#if defined(__SSE2__)
    if (simdLevel() >= SimdLevel::Avx2) {
        compositeRowsSimd<true>(sources, frame);
        return;
    }
    if (simdLevel() >= SimdLevel::Sse2) {
        compositeRowsSimd<false>(sources, frame);
        return;
    }
#endif
    compositeRows(sources, frame);
}

}  // namespace varnolt
