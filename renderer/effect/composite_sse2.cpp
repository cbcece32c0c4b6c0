// Compositing at the SSE2 level: flames drawn 16 plane pixels at a time, blends listed and
// drawn four blocks to a register with 16-bit multiplies (composite_kernels.h).
#include "composite_kernels.h"

#include <algorithm>

#include <emmintrin.h>

namespace varnolt {

namespace {

// One step of four carried blends, worked out as composite_kernels.h sets out: carried c in
// the low half of each lane, the desktop channel d << 16 in the high half.
inline __m128i blendStep(__m128i carried, __m128i desktopHigh, __m128i weightsHigh,
                         __m128i weightsLow) {
    const __m128i pairs = _mm_or_si128(carried, desktopHigh);
    const __m128 x = _mm_cvtepi32_ps(_mm_madd_epi16(pairs, weightsHigh));
    // Y / 2^16: the exponent lowered by 16, and 0 kept at 0 by the saturation.
    const __m128 y = _mm_castsi128_ps(
        _mm_subs_epu16(_mm_castps_si128(_mm_cvtepi32_ps(_mm_madd_epi16(pairs, weightsLow))),
                       _mm_set1_epi32(16 << 23)));
    return _mm_srai_epi32(_mm_cvttps_epi32(_mm_add_ps(x, y)), 15);
}

// Two frame pixels from each of two places.
inline __m128i loadPairs(const uint32_t* base, int first, int second) {
    return _mm_castpd_si128(_mm_loadh_pd(
        _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + first))),
        reinterpret_cast<const double*>(base + second)));
}

// Blocks four to a register, two registers at once so that their carried steps overlap.
constexpr int kLanes = 4;
constexpr int kQuads = 2;
constexpr int kBatch = kLanes * kQuads;

inline void blendBatch(const BlendTable& table, const uint8_t* heat, const uint32_t* desktop,
                       const int32_t* blends, uint32_t* frame) {
    const __m128i byte = _mm_set1_epi32(0xFF);
    const __m128i highByte = _mm_set1_epi32(0xFF0000);
    int out[kQuads][kLanes];
    __m128i high[kQuads], low[kQuads], r[kQuads], g[kQuads], b[kQuads];
    for (int q = 0; q < kQuads; ++q) {
        __m128i rows[kLanes];
        for (int k = 0; k < kLanes; ++k) {
            const int32_t planeIndex = blends[kLanes * q + k];
            out[q][k] = frameOffset(planeIndex);
            rows[k] =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(&table.byHeat[heat[planeIndex]]));
        }
        // Transposed: the weights and the flame colour of the four blocks.
        const __m128i low01 = _mm_unpacklo_epi32(rows[0], rows[1]);
        const __m128i low23 = _mm_unpacklo_epi32(rows[2], rows[3]);
        high[q] = _mm_unpacklo_epi64(low01, low23);
        low[q] = _mm_unpackhi_epi64(low01, low23);
        const __m128i flame = _mm_unpacklo_epi64(_mm_unpackhi_epi32(rows[0], rows[1]),
                                                 _mm_unpackhi_epi32(rows[2], rows[3]));
        r[q] = _mm_srli_epi32(flame, 16);
        g[q] = _mm_and_si128(_mm_srli_epi32(flame, 8), byte);
        b[q] = _mm_and_si128(flame, byte);
    }
    // The desktop pixels of the four steps in drawing order: top left, bottom left, top right,
    // bottom right.
    __m128i pixels[kQuads][4];
    for (int line = 0; line < 2; ++line) {
        const uint32_t* d = desktop + line * kFrameWidth;
        for (int q = 0; q < kQuads; ++q) {
            const __m128 blocks01 = _mm_castsi128_ps(loadPairs(d, out[q][0], out[q][1]));
            const __m128 blocks23 = _mm_castsi128_ps(loadPairs(d, out[q][2], out[q][3]));
            pixels[q][line] =
                _mm_castps_si128(_mm_shuffle_ps(blocks01, blocks23, _MM_SHUFFLE(2, 0, 2, 0)));
            pixels[q][line + 2] =
                _mm_castps_si128(_mm_shuffle_ps(blocks01, blocks23, _MM_SHUFFLE(3, 1, 3, 1)));
        }
    }
    __m128i colour[kQuads][4];
    for (int step = 0; step < 4; ++step) {
        for (int q = 0; q < kQuads; ++q) {
            const __m128i p = pixels[q][step];
            r[q] = blendStep(r[q], _mm_and_si128(p, highByte), high[q], low[q]);
            g[q] = blendStep(g[q], _mm_and_si128(_mm_slli_epi32(p, 8), highByte), high[q], low[q]);
            b[q] = blendStep(b[q], _mm_and_si128(_mm_slli_epi32(p, 16), highByte), high[q], low[q]);
            colour[q][step] =
                _mm_or_si128(_mm_or_si128(_mm_slli_epi32(r[q], 16), _mm_slli_epi32(g[q], 8)), b[q]);
        }
    }
    for (int q = 0; q < kQuads; ++q) {
        for (int line = 0; line < 2; ++line) {
            const __m128i pairs01 = _mm_unpacklo_epi32(colour[q][line], colour[q][line + 2]);
            const __m128i pairs23 = _mm_unpackhi_epi32(colour[q][line], colour[q][line + 2]);
            uint32_t* f = frame + line * kFrameWidth;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(f + out[q][0]), pairs01);
            _mm_storeh_pd(reinterpret_cast<double*>(f + out[q][1]), _mm_castsi128_pd(pairs01));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(f + out[q][2]), pairs23);
            _mm_storeh_pd(reinterpret_cast<double*>(f + out[q][3]), _mm_castsi128_pd(pairs23));
        }
    }
}

// The flame pixels of 16 consecutive plane pixels, drawn as whole 2 x 2 blocks: the other
// output pixels keep what the frame holds, so the stores are merged with it where a group of
// four is not all flame.
inline void drawFlames(const uint64_t* flamePairs, const uint8_t* heat, __m128i flameBytes,
                       uint32_t flameMask, uint32_t* row) {
    const __m128i words[2] = {_mm_unpacklo_epi8(flameBytes, flameBytes),
                              _mm_unpackhi_epi8(flameBytes, flameBytes)};
    for (int g = 0; g < 4; ++g) {
        const uint32_t groupMask = (flameMask >> (4 * g)) & 0xFu;
        if (groupMask == 0) {
            continue;
        }
        const uint32_t* pairTable = reinterpret_cast<const uint32_t*>(flamePairs);
        const uint8_t* h = heat + 4 * g;
        const __m128i pairs[2] = {loadPairs(pairTable, 2 * h[0], 2 * h[1]),
                                  loadPairs(pairTable, 2 * h[2], 2 * h[3])};
        if (groupMask == 0xFu) {
            for (uint32_t* out : {row + 8 * g, row + kFrameWidth + 8 * g}) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), pairs[0]);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), pairs[1]);
            }
            continue;
        }
        const __m128i pixelMask = (g & 1) ? _mm_unpackhi_epi16(words[g >> 1], words[g >> 1])
                                          : _mm_unpacklo_epi16(words[g >> 1], words[g >> 1]);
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

// The kBatch entries from `from` on to the start of the list.
inline void moveBatchDown(int32_t* list, int from) {
    static_assert(kBatch == 8, "two registers hold a batch");
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(list + from));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(list + from + 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(list), first);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(list + 4), second);
}

// The listed pixels of 8 consecutive plane pixels, appended as plane indices.
inline int listPixels(uint32_t mask, int planeIndex, int32_t* list, int count) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_unpacklo_epi8(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&kSetBits.indices[mask])), zero);
    const __m128i base = _mm_set1_epi32(planeIndex);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(list + count),
                     _mm_add_epi32(_mm_unpacklo_epi16(bytes, zero), base));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(list + count + 4),
                     _mm_add_epi32(_mm_unpackhi_epi16(bytes, zero), base));
    return count + kSetBits.counts[mask];
}

}  // namespace

void blendStepsSse2(const uint8_t* heat, const uint8_t* carried, const uint8_t* desktop,
                    uint8_t* result, int count) {
    const IntegerWeights::Pair* w = kIntegerWeights.byHeat.data();
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i high = _mm_setr_epi32(
            static_cast<int>(w[heat[i]].high), static_cast<int>(w[heat[i + 1]].high),
            static_cast<int>(w[heat[i + 2]].high), static_cast<int>(w[heat[i + 3]].high));
        const __m128i low = _mm_setr_epi32(
            static_cast<int>(w[heat[i]].low), static_cast<int>(w[heat[i + 1]].low),
            static_cast<int>(w[heat[i + 2]].low), static_cast<int>(w[heat[i + 3]].low));
        const __m128i c =
            _mm_setr_epi32(carried[i], carried[i + 1], carried[i + 2], carried[i + 3]);
        const __m128i d = _mm_setr_epi32(desktop[i] << 16, desktop[i + 1] << 16,
                                         desktop[i + 2] << 16, desktop[i + 3] << 16);
        alignas(16) int32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), blendStep(c, d, high, low));
        for (int k = 0; k < 4; ++k) {
            result[i + k] = static_cast<uint8_t>(lanes[k]);
        }
    }
    blendStepsScalar(heat + i, carried + i, desktop + i, result + i, count - i);
}

// The flames are drawn 16 plane pixels at a time as they are found; the blends are listed as
// plane indices and drawn in batches once a row is scanned.
void compositeRowsSse2(const CompositeSources& sources, uint32_t* frame) {
    const BlendTable table(sources.palette);
    int32_t blends[kPlaneWidth + 2 * kBatch] = {};
    int blendCount = 0;
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi8(-1);
    for (int y = 0; y < kPlaneHeight; ++y) {
        const uint8_t* heat = sources.heat + y * kPlaneWidth;
        const uint8_t* burnt = sources.burntMap + y * kPlaneWidth;
        uint32_t* row = frame + 2 * y * kFrameWidth;
        for (int x0 = 0; x0 < kPlaneWidth; x0 += 16) {
            const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(heat + x0));
            const __m128i cold = _mm_cmpeq_epi8(h, zero);
            if (_mm_movemask_epi8(cold) == 0xFFFF) {
                continue;
            }
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(burnt + x0));
            // Blended where not burnt, except at heat 255, whose blend is the flame colour.
            const __m128i blendBytes = _mm_andnot_si128(_mm_or_si128(cold, _mm_cmpeq_epi8(h, full)),
                                                        _mm_cmpeq_epi8(b, zero));
            const __m128i flameBytes = _mm_andnot_si128(_mm_or_si128(cold, blendBytes), full);
            const uint32_t flameMask = static_cast<uint32_t>(_mm_movemask_epi8(flameBytes));
            const uint32_t blendMask = static_cast<uint32_t>(_mm_movemask_epi8(blendBytes));
            if (flameMask != 0) {
                drawFlames(table.flamePairs.data(), heat + x0, flameBytes, flameMask, row + 2 * x0);
            }
            if (blendMask != 0) {
                const int planeIndex = y * kPlaneWidth + x0;
                blendCount = listPixels(blendMask & 0xFF, planeIndex, blends, blendCount);
                blendCount = listPixels(blendMask >> 8, planeIndex + 8, blends, blendCount);
            }
        }
        int k = 0;
        for (; k + kBatch <= blendCount; k += kBatch) {
            blendBatch(table, sources.heat, sources.desktop, blends + k, frame);
        }
        // Fewer than a batch are left: a whole batch's worth is moved down, past them too,
        // which needs no call and stays inside the list.
        moveBatchDown(blends, k);
        blendCount -= k;
    }
    if (blendCount > 0) {
        std::fill(blends + blendCount, blends + kBatch, blends[blendCount - 1]);
        blendBatch(table, sources.heat, sources.desktop, blends, frame);
    }
}

}  // namespace varnolt
