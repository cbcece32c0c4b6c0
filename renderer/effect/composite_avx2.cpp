// Compositing at the AVX2 level: flames drawn 32 plane pixels at a time, blends listed and
// drawn eight blocks to a register (composite_kernels.h).
#include "composite_kernels.h"

#include <algorithm>

#include <immintrin.h>

#include "simd_target.h"

namespace varnolt {

namespace {

// The SSE2 level's blend step on eight lanes.
[[VARNOLT_AVX2]] inline __m256i blendStep(__m256i carried, __m256i desktopHigh, __m256i weightsHigh,
                                          __m256i weightsLow) {
    const __m256i pairs = _mm256_or_si256(carried, desktopHigh);
    const __m256 x = _mm256_cvtepi32_ps(_mm256_madd_epi16(pairs, weightsHigh));
    const __m256 y = _mm256_castsi256_ps(_mm256_subs_epu16(
        _mm256_castps_si256(_mm256_cvtepi32_ps(_mm256_madd_epi16(pairs, weightsLow))),
        _mm256_set1_epi32(16 << 23)));
    return _mm256_srai_epi32(_mm256_cvttps_epi32(_mm256_add_ps(x, y)), 15);
}

// Each pixel's channel byte moved to byte 2 of its lane (d << 16), for red, green and blue.
[[VARNOLT_AVX2]] inline __m256i channelShuffle(int byte) {
    const char z = -128;
    const char b0 = static_cast<char>(byte);
    const char b1 = static_cast<char>(byte + 4);
    const char b2 = static_cast<char>(byte + 8);
    const char b3 = static_cast<char>(byte + 12);
    return _mm256_setr_epi8(z, z, b0, z, z, z, b1, z, z, z, b2, z, z, z, b3, z,  //
                            z, z, b0, z, z, z, b1, z, z, z, b2, z, z, z, b3, z);
}

// Blocks are blended eight to a register, two registers at once: one block's steps depend on
// each other, and only with enough independent blocks in flight does the processor keep busy.
constexpr int kLanes = 8;
constexpr int kOctets = 2;
constexpr int kBatch = kLanes * kOctets;

// The AVX2 path's blends as the drawing wants them: each block's frame offset and its heat's
// byte offset in the BlendTable, listed together by the scan, which has both at hand.
struct BlendList {
    static constexpr int kCapacity = kPlaneWidth + 2 * kBatch;
    alignas(32) int32_t out[kCapacity] = {};
    alignas(32) int32_t tableOffset[kCapacity] = {};
    int count = 0;
};

// Two frame pixels from each of four places, in the lanes of one register.
[[VARNOLT_AVX2]] inline __m256i loadPairs(const uint32_t* base, const int* at) {
    const auto two = [base](int first, int second) {
        return _mm_castpd_si128(_mm_loadh_pd(
            _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + first))),
            reinterpret_cast<const double*>(base + second)));
    };
    return _mm256_inserti128_si256(_mm256_castsi128_si256(two(at[0], at[1])), two(at[2], at[3]), 1);
}

[[VARNOLT_AVX2]] inline void blendBatch(const BlendTable& table, const uint32_t* desktop,
                                        const BlendList& list, int first, uint32_t* frame) {
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const char* tableBytes = reinterpret_cast<const char*>(table.byHeat.data());
    __m256i high[kOctets], low[kOctets], r[kOctets], g[kOctets], b[kOctets];
    __m256i pixels[kOctets][4];
    using Octet = int32_t[kLanes];
    const Octet* out = reinterpret_cast<const Octet*>(list.out + first);
#pragma GCC unroll 4
    for (int o = 0; o < kOctets; ++o) {
        const char* t[kLanes];
        for (int k = 0; k < kLanes; ++k) {
            t[k] = tableBytes + list.tableOffset[first + kLanes * o + k];
        }
        // Lanes k and k + 4 of each register from table entries k and k + 4, then transposed.
        __m256i rows[4];
        for (int k = 0; k < 4; ++k) {
            rows[k] = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t[k]))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(t[k + 4])), 1);
        }
        const __m256i low01 = _mm256_unpacklo_epi32(rows[0], rows[1]);
        const __m256i low23 = _mm256_unpacklo_epi32(rows[2], rows[3]);
        high[o] = _mm256_unpacklo_epi64(low01, low23);
        low[o] = _mm256_unpackhi_epi64(low01, low23);
        const __m256i flame = _mm256_unpacklo_epi64(_mm256_unpackhi_epi32(rows[0], rows[1]),
                                                    _mm256_unpackhi_epi32(rows[2], rows[3]));
        r[o] = _mm256_srli_epi32(flame, 16);
        g[o] = _mm256_and_si256(_mm256_srli_epi32(flame, 8), byte);
        b[o] = _mm256_and_si256(flame, byte);
        for (int line = 0; line < 2; ++line) {
            const uint32_t* d = desktop + line * kFrameWidth;
            const int order0[4] = {out[o][0], out[o][1], out[o][4], out[o][5]};
            const int order1[4] = {out[o][2], out[o][3], out[o][6], out[o][7]};
            const __m256 blocks0 = _mm256_castsi256_ps(loadPairs(d, order0));
            const __m256 blocks1 = _mm256_castsi256_ps(loadPairs(d, order1));
            pixels[o][line] =
                _mm256_castps_si256(_mm256_shuffle_ps(blocks0, blocks1, _MM_SHUFFLE(2, 0, 2, 0)));
            pixels[o][line + 2] =
                _mm256_castps_si256(_mm256_shuffle_ps(blocks0, blocks1, _MM_SHUFFLE(3, 1, 3, 1)));
        }
    }
    const __m256i toHigh[3] = {channelShuffle(2), channelShuffle(1), channelShuffle(0)};
    __m256i colour[kOctets][4];
#pragma GCC unroll 4
    for (int step = 0; step < 4; ++step) {
#pragma GCC unroll 4
        for (int o = 0; o < kOctets; ++o) {
            r[o] =
                blendStep(r[o], _mm256_shuffle_epi8(pixels[o][step], toHigh[0]), high[o], low[o]);
            g[o] =
                blendStep(g[o], _mm256_shuffle_epi8(pixels[o][step], toHigh[1]), high[o], low[o]);
            b[o] =
                blendStep(b[o], _mm256_shuffle_epi8(pixels[o][step], toHigh[2]), high[o], low[o]);
            colour[o][step] = _mm256_or_si256(
                _mm256_or_si256(_mm256_slli_epi32(r[o], 16), _mm256_slli_epi32(g[o], 8)), b[o]);
        }
    }
#pragma GCC unroll 4
    for (int o = 0; o < kOctets; ++o) {
#pragma GCC unroll 2
        for (int line = 0; line < 2; ++line) {
            // Lanes 0, 1, 4, 5 and 2, 3, 6, 7: each block's two pixels of this line side by side.
            const __m256i pairs[2] = {_mm256_unpacklo_epi32(colour[o][line], colour[o][line + 2]),
                                      _mm256_unpackhi_epi32(colour[o][line], colour[o][line + 2])};
            uint32_t* f = frame + line * kFrameWidth;
#pragma GCC unroll 2
            for (int half = 0; half < 2; ++half) {
#pragma GCC unroll 2
                for (int k = 0; k < 2; ++k) {
                    const __m128i two = half == 0 ? _mm256_castsi256_si128(pairs[k])
                                                  : _mm256_extracti128_si256(pairs[k], 1);
                    const int* at = out[o] + 4 * half + 2 * k;
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(f + at[0]), two);
                    _mm_storeh_pd(reinterpret_cast<double*>(f + at[1]), _mm_castsi128_pd(two));
                }
            }
        }
    }
}

[[VARNOLT_AVX2]] inline __m256i loadBytes(const uint8_t* p) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// The flame pixels of 8 consecutive plane pixels as whole 2 x 2 blocks; where the group is not
// all flame, the other output pixels keep what the frame holds. (The loads beat a gather.)
[[VARNOLT_AVX2]] inline void drawFlames(const uint64_t* flamePairs, const uint8_t* heat,
                                        uint32_t flameMask, uint32_t* row) {
    __m256i pairs[2];
    for (int half = 0; half < 2; ++half) {
        const uint8_t* h = heat + 4 * half;
        const __m128i first = _mm_castpd_si128(_mm_loadh_pd(
            _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(flamePairs + h[0]))),
            reinterpret_cast<const double*>(flamePairs + h[1])));
        const __m128i second = _mm_castpd_si128(_mm_loadh_pd(
            _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(flamePairs + h[2]))),
            reinterpret_cast<const double*>(flamePairs + h[3])));
        pairs[half] = _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1);
    }
    if (flameMask == 0xFF) {
        for (uint32_t* out : {row, row + kFrameWidth}) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), pairs[0]);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8), pairs[1]);
        }
        return;
    }
    // Bit k of the mask to both lanes of pixel pair k.
    const __m256i bits = _mm256_setr_epi32(1, 1, 2, 2, 4, 4, 8, 8);
    const __m256i masks[2] = {
        _mm256_cmpeq_epi32(
            _mm256_and_si256(_mm256_set1_epi32(static_cast<int>(flameMask & 0xF)), bits), bits),
        _mm256_cmpeq_epi32(
            _mm256_and_si256(_mm256_set1_epi32(static_cast<int>(flameMask >> 4)), bits), bits)};
    for (uint32_t* out : {row, row + kFrameWidth}) {
        for (int half = 0; half < 2; ++half) {
            __m256i* p = reinterpret_cast<__m256i*>(out + 8 * half);
            _mm256_storeu_si256(
                p, _mm256_blendv_epi8(_mm256_loadu_si256(p), pairs[half], masks[half]));
        }
    }
}

// The kBatch entries from `from` on to the start of the list.
[[VARNOLT_AVX2]] inline void moveBatchDown(int32_t* list, int from) {
    static_assert(kBatch == 16, "two registers hold a batch");
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(list + from));
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(list + from + 8));
    _mm256_store_si256(reinterpret_cast<__m256i*>(list), first);
    _mm256_store_si256(reinterpret_cast<__m256i*>(list + 8), second);
}

}  // namespace

[[VARNOLT_AVX2]] void blendStepsAvx2(const uint8_t* heat, const uint8_t* carried,
                                     const uint8_t* desktop, uint8_t* result, int count) {
    const int* w = reinterpret_cast<const int*>(kIntegerWeights.byHeat.data());
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i h = loadBytes(heat + i);
        const __m256i steps =
            blendStep(loadBytes(carried + i), _mm256_slli_epi32(loadBytes(desktop + i), 16),
                      _mm256_i32gather_epi32(w, h, 8), _mm256_i32gather_epi32(w + 1, h, 8));
        alignas(32) int32_t lanes[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), steps);
        for (int k = 0; k < 8; ++k) {
            result[i + k] = static_cast<uint8_t>(lanes[k]);
        }
    }
    blendStepsScalar(heat + i, carried + i, desktop + i, result + i, count - i);
}

// The plane 32 pixels at a time: flames are drawn as they are found, blends are listed and
// drawn in batches once a row is scanned.
[[VARNOLT_AVX2]] void compositeRowsAvx2(const CompositeSources& sources, uint32_t* frame) {
    const BlendTable table(sources.palette);
    BlendList blends;
    int& blendCount = blends.count;
    const __m256i zero = _mm256_setzero_si256();
    for (int y = 0; y < kPlaneHeight; ++y) {
        const uint8_t* heat = sources.heat + y * kPlaneWidth;
        const uint8_t* burnt = sources.burntMap + y * kPlaneWidth;
        uint32_t* row = frame + 2 * y * kFrameWidth;
        for (int x0 = 0; x0 < kPlaneWidth; x0 += 32) {
            const __m256i h = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(heat + x0));
            const uint32_t hotMask =
                ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(h, zero)));
            if (hotMask == 0) {
                continue;
            }
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(burnt + x0));
            const uint32_t unburntMask =
                static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, zero)));
            const uint32_t fullMask = static_cast<uint32_t>(
                _mm256_movemask_epi8(_mm256_cmpeq_epi8(h, _mm256_set1_epi8(-1))));
            // Heat 255 blends to the flame colour, so it is drawn as a flame.
            const uint32_t blendMask = hotMask & unburntMask & ~fullMask;
            const uint32_t flameMask = hotMask & ~blendMask;
            for (int g = 0; g < 4; ++g) {
                const uint32_t groupMask = (flameMask >> (8 * g)) & 0xFF;
                if (groupMask != 0) {
                    drawFlames(table.flamePairs.data(), heat + x0 + 8 * g, groupMask,
                               row + 2 * (x0 + 8 * g));
                }
            }
            if (blendMask == 0) {
                continue;
            }
            const __m128i heatBytes[2] = {_mm256_castsi256_si128(h),
                                          _mm256_extracti128_si256(h, 1)};
            for (int g = 0; g < 4; ++g) {
                const uint32_t groupMask = (blendMask >> (8 * g)) & 0xFF;
                const int at = 2 * y * kFrameWidth + 2 * (x0 + 8 * g);
                // The group's blocks are blended once the row is scanned: their desktop and frame
                // lines (one of each per frame row) are fetched meanwhile.
                if (groupMask != 0) {
                    for (int line = 0; line < 2; ++line) {
                        _mm_prefetch(reinterpret_cast<const char*>(sources.desktop + at +
                                                                   line * kFrameWidth),
                                     _MM_HINT_T0);
                        _mm_prefetch(reinterpret_cast<const char*>(frame + at + line * kFrameWidth),
                                     _MM_HINT_T0);
                    }
                }
                const __m128i indices =
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&kSetBits.indices[groupMask]));
                // The listed pixels' heat, moved down to their places in the list.
                const __m128i groupHeat = _mm_shuffle_epi8(
                    (g & 1) ? _mm_srli_si128(heatBytes[g >> 1], 8) : heatBytes[g >> 1], indices);
                const __m256i out = _mm256_add_epi32(
                    _mm256_slli_epi32(_mm256_cvtepu8_epi32(indices), 1), _mm256_set1_epi32(at));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(blends.out + blendCount), out);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(blends.tableOffset + blendCount),
                                    _mm256_slli_epi32(_mm256_cvtepu8_epi32(groupHeat), 4));
                blendCount += kSetBits.counts[groupMask];
            }
        }
        int k = 0;
        for (; k + kBatch <= blendCount; k += kBatch) {
            blendBatch(table, sources.desktop, blends, k, frame);
        }
        // Fewer than a batch are left: a whole batch's worth is moved down, past them too,
        // which needs no call and stays inside the list.
        moveBatchDown(blends.out, k);
        moveBatchDown(blends.tableOffset, k);
        blendCount -= k;
    }
    if (blendCount > 0) {
        std::fill(blends.out + blendCount, blends.out + kBatch, blends.out[blendCount - 1]);
        std::fill(blends.tableOffset + blendCount, blends.tableOffset + kBatch,
                  blends.tableOffset[blendCount - 1]);
        blendBatch(table, sources.desktop, blends, 0, frame);
    }
}

}  // namespace varnolt
