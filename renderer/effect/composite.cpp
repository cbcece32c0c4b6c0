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

// The SIMD paths blend with 16-bit multiplies, with the same result bit for bit:
//
// For heat 1..254, alpha = h / 255 and inv = 1 - alpha are floats in [2^-8, 1), multiples of
// 2^-31, so A = alpha 2^31 and I = inv 2^31 are integers below 2^31 and the double sum
// c alpha + d inv is exactly S / 2^31 with S = c A + d I < 2^39.
//
// With A = Ah 2^16 + Al, Al in [-2^15, 2^15) (likewise I), S = X 2^16 + Y where X = c Ah + d Ih
// and Y = c Al + d Il are each one multiply-add of 16-bit pairs (pmaddwd) and below 2^24 in
// size, so both are exact as floats, and so is Y / 2^16. Their float sum is then S / 2^16
// rounded once to float: the blend's own rounding to float, 2^15 times larger, which the
// truncation and a shift right by 15 take off again.
//
// Heat 255 (alpha 1, inv 0) would need Ah = 2^15, beyond a 16-bit factor; its blend is the
// flame colour in all four pixels, so the SIMD paths draw it as a flame. The tests check every
// (h, c, d) against the double arithmetic.
struct IntegerWeights {
    // Per heat, c's and d's 16-bit factors for X (high) and for Y (low), c's in the low half.
    struct Pair {
        uint32_t high;
        uint32_t low;
    };
    std::array<Pair, 256> byHeat{};
    IntegerWeights() {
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
};
const IntegerWeights kIntegerWeights;

// What the SIMD paths look up by heat, side by side: the weights and the flame colour of each
// heat, and the flame colour doubled for a 2-pixel line of a block.
struct BlendTable {
    struct Entry {
        uint32_t high;
        uint32_t low;
        uint32_t colour;
        uint32_t unused;
    };
    static_assert(sizeof(Entry) == 16, "an entry is one 128-bit load, its offset heat x 16");
    std::array<Entry, 256> byHeat;
    std::array<uint64_t, 256> flamePairs;
    explicit BlendTable(const FirePalette& palette) {
        for (int h = 0; h < 256; ++h) {
            const uint32_t colour = packRgb(palette[h].r, palette[h].g, palette[h].b);
            byHeat[h] = {kIntegerWeights.byHeat[h].high, kIntegerWeights.byHeat[h].low, colour, 0};
            flamePairs[h] = colour * 0x100000001ull;
        }
    }
};

// The set bits of every 8-bit mask, lowest first, one index a byte, and how many there are:
// a group's blends are listed by one table look-up instead of one branch a pixel.
struct SetBitTable {
    std::array<uint64_t, 256> indices{};
    std::array<uint8_t, 256> counts{};
    SetBitTable() {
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
};
const SetBitTable kSetBits;

// The SIMD paths list their blends and draw them in batches, a list's last few with the next
// row's; the frame's last batch is padded with copies of its last entry, which draw the same
// block again with the same colours.
inline int frameOffset(int planeIndex) {
    // 2 y x 1024 + 2 x for plane index y x 512 + x.
    return 2 * (planeIndex + (planeIndex & ~(kPlaneWidth - 1)));
}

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

void blendStepsScalar(const uint8_t* heat, const uint8_t* carried, const uint8_t* desktop, uint8_t* result,
                      int count) {
    for (int i = 0; i < count; ++i) {
        result[i] = static_cast<uint8_t>(
            blendChannel(carried[i], kWeights.alpha[heat[i]], desktop[i], kWeights.inv[heat[i]]));
    }
}

#if defined(__SSE2__)
// One step of four carried blends, worked out as above: carried c in the low half of each
// lane, the desktop channel d << 16 in the high half.
inline __m128i blendStepSse2(__m128i carried, __m128i desktopHigh, __m128i weightsHigh, __m128i weightsLow) {
    const __m128i pairs = _mm_or_si128(carried, desktopHigh);
    const __m128 x = _mm_cvtepi32_ps(_mm_madd_epi16(pairs, weightsHigh));
    // Y / 2^16: the exponent lowered by 16, and 0 kept at 0 by the saturation.
    const __m128 y = _mm_castsi128_ps(
        _mm_subs_epu16(_mm_castps_si128(_mm_cvtepi32_ps(_mm_madd_epi16(pairs, weightsLow))), _mm_set1_epi32(16 << 23)));
    return _mm_srai_epi32(_mm_cvttps_epi32(_mm_add_ps(x, y)), 15);
}

// Two frame pixels from each of two places.
inline __m128i loadPairsSse2(const uint32_t* base, int first, int second) {
    return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + first))),
                                         reinterpret_cast<const double*>(base + second)));
}

// Blocks four to a register, two registers at once so that their carried steps overlap.
constexpr int kSse2Lanes = 4;
constexpr int kSse2Quads = 2;
constexpr int kSse2Batch = kSse2Lanes * kSse2Quads;

inline void blendBatchSse2(const BlendTable& table, const uint8_t* heat, const uint32_t* desktop,
                           const int32_t* blends, uint32_t* frame) {
    const __m128i byte = _mm_set1_epi32(0xFF);
    const __m128i highByte = _mm_set1_epi32(0xFF0000);
    int out[kSse2Quads][kSse2Lanes];
    __m128i high[kSse2Quads], low[kSse2Quads], r[kSse2Quads], g[kSse2Quads], b[kSse2Quads];
    for (int q = 0; q < kSse2Quads; ++q) {
        __m128i rows[kSse2Lanes];
        for (int k = 0; k < kSse2Lanes; ++k) {
            const int32_t planeIndex = blends[kSse2Lanes * q + k];
            out[q][k] = frameOffset(planeIndex);
            rows[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&table.byHeat[heat[planeIndex]]));
        }
        // Transposed: the weights and the flame colour of the four blocks.
        const __m128i low01 = _mm_unpacklo_epi32(rows[0], rows[1]);
        const __m128i low23 = _mm_unpacklo_epi32(rows[2], rows[3]);
        high[q] = _mm_unpacklo_epi64(low01, low23);
        low[q] = _mm_unpackhi_epi64(low01, low23);
        const __m128i flame =
            _mm_unpacklo_epi64(_mm_unpackhi_epi32(rows[0], rows[1]), _mm_unpackhi_epi32(rows[2], rows[3]));
        r[q] = _mm_srli_epi32(flame, 16);
        g[q] = _mm_and_si128(_mm_srli_epi32(flame, 8), byte);
        b[q] = _mm_and_si128(flame, byte);
    }
    // The desktop pixels of the four steps in drawing order: top left, bottom left, top right,
    // bottom right.
    __m128i pixels[kSse2Quads][4];
    for (int line = 0; line < 2; ++line) {
        const uint32_t* d = desktop + line * kFrameWidth;
        for (int q = 0; q < kSse2Quads; ++q) {
            const __m128 blocks01 = _mm_castsi128_ps(loadPairsSse2(d, out[q][0], out[q][1]));
            const __m128 blocks23 = _mm_castsi128_ps(loadPairsSse2(d, out[q][2], out[q][3]));
            pixels[q][line] = _mm_castps_si128(_mm_shuffle_ps(blocks01, blocks23, _MM_SHUFFLE(2, 0, 2, 0)));
            pixels[q][line + 2] = _mm_castps_si128(_mm_shuffle_ps(blocks01, blocks23, _MM_SHUFFLE(3, 1, 3, 1)));
        }
    }
    __m128i colour[kSse2Quads][4];
    for (int step = 0; step < 4; ++step) {
        for (int q = 0; q < kSse2Quads; ++q) {
            const __m128i p = pixels[q][step];
            r[q] = blendStepSse2(r[q], _mm_and_si128(p, highByte), high[q], low[q]);
            g[q] = blendStepSse2(g[q], _mm_and_si128(_mm_slli_epi32(p, 8), highByte), high[q], low[q]);
            b[q] = blendStepSse2(b[q], _mm_and_si128(_mm_slli_epi32(p, 16), highByte), high[q], low[q]);
            colour[q][step] = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(r[q], 16), _mm_slli_epi32(g[q], 8)), b[q]);
        }
    }
    for (int q = 0; q < kSse2Quads; ++q) {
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

void blendStepsSse2(const uint8_t* heat, const uint8_t* carried, const uint8_t* desktop, uint8_t* result,
                    int count) {
    const IntegerWeights::Pair* w = kIntegerWeights.byHeat.data();
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i high = _mm_setr_epi32(static_cast<int>(w[heat[i]].high), static_cast<int>(w[heat[i + 1]].high),
                                            static_cast<int>(w[heat[i + 2]].high), static_cast<int>(w[heat[i + 3]].high));
        const __m128i low = _mm_setr_epi32(static_cast<int>(w[heat[i]].low), static_cast<int>(w[heat[i + 1]].low),
                                           static_cast<int>(w[heat[i + 2]].low), static_cast<int>(w[heat[i + 3]].low));
        const __m128i c = _mm_setr_epi32(carried[i], carried[i + 1], carried[i + 2], carried[i + 3]);
        const __m128i d = _mm_setr_epi32(desktop[i] << 16, desktop[i + 1] << 16, desktop[i + 2] << 16,
                                         desktop[i + 3] << 16);
        alignas(16) int32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), blendStepSse2(c, d, high, low));
        for (int k = 0; k < 4; ++k) {
            result[i + k] = static_cast<uint8_t>(lanes[k]);
        }
    }
    blendStepsScalar(heat + i, carried + i, desktop + i, result + i, count - i);
}

// The flame pixels of 16 consecutive plane pixels, drawn as whole 2 x 2 blocks: the other
// output pixels keep what the frame holds, so the stores are merged with it where a group of
// four is not all flame.
inline void drawFlamesSse2(const uint64_t* flamePairs, const uint8_t* heat, __m128i flameBytes,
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
        const __m128i pairs[2] = {loadPairsSse2(pairTable, 2 * h[0], 2 * h[1]),
                                  loadPairsSse2(pairTable, 2 * h[2], 2 * h[3])};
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

// The kSse2Batch entries from `from` on to the start of the list.
inline void moveBatchDownSse2(int32_t* list, int from) {
    static_assert(kSse2Batch == 8, "two registers hold a batch");
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(list + from));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(list + from + 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(list), first);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(list + 4), second);
}

// The listed pixels of 8 consecutive plane pixels, appended as plane indices.
inline int listPixelsSse2(uint32_t mask, int planeIndex, int32_t* list, int count) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_unpacklo_epi8(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&kSetBits.indices[mask])), zero);
    const __m128i base = _mm_set1_epi32(planeIndex);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(list + count), _mm_add_epi32(_mm_unpacklo_epi16(bytes, zero), base));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(list + count + 4), _mm_add_epi32(_mm_unpackhi_epi16(bytes, zero), base));
    return count + kSetBits.counts[mask];
}

// The flames are drawn 16 plane pixels at a time as they are found; the blends are listed as
// plane indices and drawn in batches once a row is scanned.
void compositeRowsSse2(const CompositeSources& sources, uint32_t* frame) {
    constexpr int kBatch = kSse2Batch;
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
            const __m128i blendBytes =
                _mm_andnot_si128(_mm_or_si128(cold, _mm_cmpeq_epi8(h, full)), _mm_cmpeq_epi8(b, zero));
            const __m128i flameBytes = _mm_andnot_si128(_mm_or_si128(cold, blendBytes), full);
            const uint32_t flameMask = static_cast<uint32_t>(_mm_movemask_epi8(flameBytes));
            const uint32_t blendMask = static_cast<uint32_t>(_mm_movemask_epi8(blendBytes));
            if (flameMask != 0) {
                drawFlamesSse2(table.flamePairs.data(), heat + x0, flameBytes, flameMask, row + 2 * x0);
            }
            if (blendMask != 0) {
                const int planeIndex = y * kPlaneWidth + x0;
                blendCount = listPixelsSse2(blendMask & 0xFF, planeIndex, blends, blendCount);
                blendCount = listPixelsSse2(blendMask >> 8, planeIndex + 8, blends, blendCount);
            }
        }
        int k = 0;
        for (; k + kBatch <= blendCount; k += kBatch) {
            blendBatchSse2(table, sources.heat, sources.desktop, blends + k, frame);
        }
        // Fewer than a batch are left: a whole batch's worth is moved down, past them too,
        // which needs no call and stays inside the list.
        moveBatchDownSse2(blends, k);
        blendCount -= k;
    }
    if (blendCount > 0) {
        std::fill(blends + blendCount, blends + kBatch, blends[blendCount - 1]);
        blendBatchSse2(table, sources.heat, sources.desktop, blends, frame);
    }
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// blendStepSse2 on eight lanes.
__attribute__((target("avx2"))) inline __m256i blendStepAvx2(__m256i carried, __m256i desktopHigh,
                                                            __m256i weightsHigh, __m256i weightsLow) {
    const __m256i pairs = _mm256_or_si256(carried, desktopHigh);
    const __m256 x = _mm256_cvtepi32_ps(_mm256_madd_epi16(pairs, weightsHigh));
    const __m256 y = _mm256_castsi256_ps(_mm256_subs_epu16(
        _mm256_castps_si256(_mm256_cvtepi32_ps(_mm256_madd_epi16(pairs, weightsLow))), _mm256_set1_epi32(16 << 23)));
    return _mm256_srai_epi32(_mm256_cvttps_epi32(_mm256_add_ps(x, y)), 15);
}

// Each pixel's channel byte moved to byte 2 of its lane (d << 16), for red, green and blue.
__attribute__((target("avx2"))) inline __m256i channelShuffleAvx2(int byte) {
    const char z = -128;
    const char b0 = static_cast<char>(byte);
    const char b1 = static_cast<char>(byte + 4);
    const char b2 = static_cast<char>(byte + 8);
    const char b3 = static_cast<char>(byte + 12);
    return _mm256_setr_epi8(z, z, b0, z, z, z, b1, z, z, z, b2, z, z, z, b3, z,
                            z, z, b0, z, z, z, b1, z, z, z, b2, z, z, z, b3, z);
}

// Blocks are blended eight to a register, two registers at once: one block's steps depend on
// each other, and only with enough independent blocks in flight does the processor keep busy.
constexpr int kAvx2Lanes = 8;
constexpr int kAvx2Octets = 2;
constexpr int kAvx2Batch = kAvx2Lanes * kAvx2Octets;

// The AVX2 path's blends as the drawing wants them: each block's frame offset and its heat's
// byte offset in the BlendTable, listed together by the scan, which has both at hand.
struct BlendListAvx2 {
    static constexpr int kCapacity = kPlaneWidth + 2 * kAvx2Batch;
    alignas(32) int32_t out[kCapacity] = {};
    alignas(32) int32_t tableOffset[kCapacity] = {};
    int count = 0;
};

// Two frame pixels from each of four places, in the lanes of one register.
__attribute__((target("avx2"))) inline __m256i loadPairsAvx2(const uint32_t* base, const int* at) {
    const auto two = [base](int first, int second) {
        return _mm_castpd_si128(_mm_loadh_pd(
            _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + first))),
            reinterpret_cast<const double*>(base + second)));
    };
    return _mm256_inserti128_si256(_mm256_castsi128_si256(two(at[0], at[1])), two(at[2], at[3]), 1);
}

__attribute__((target("avx2"))) inline void blendBatchAvx2(const BlendTable& table, const uint32_t* desktop,
                                                          const BlendListAvx2& list, int first, uint32_t* frame) {
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const char* tableBytes = reinterpret_cast<const char*>(table.byHeat.data());
    __m256i high[kAvx2Octets], low[kAvx2Octets], r[kAvx2Octets], g[kAvx2Octets], b[kAvx2Octets];
    __m256i pixels[kAvx2Octets][4];
    const int32_t (*out)[kAvx2Lanes] = reinterpret_cast<const int32_t (*)[kAvx2Lanes]>(list.out + first);
#pragma GCC unroll 4
    for (int o = 0; o < kAvx2Octets; ++o) {
        const char* t[kAvx2Lanes];
        for (int k = 0; k < kAvx2Lanes; ++k) {
            t[k] = tableBytes + list.tableOffset[first + kAvx2Lanes * o + k];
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
            const __m256 blocks0 = _mm256_castsi256_ps(loadPairsAvx2(d, order0));
            const __m256 blocks1 = _mm256_castsi256_ps(loadPairsAvx2(d, order1));
            pixels[o][line] = _mm256_castps_si256(_mm256_shuffle_ps(blocks0, blocks1, _MM_SHUFFLE(2, 0, 2, 0)));
            pixels[o][line + 2] = _mm256_castps_si256(_mm256_shuffle_ps(blocks0, blocks1, _MM_SHUFFLE(3, 1, 3, 1)));
        }
    }
    const __m256i toHigh[3] = {channelShuffleAvx2(2), channelShuffleAvx2(1), channelShuffleAvx2(0)};
    __m256i colour[kAvx2Octets][4];
#pragma GCC unroll 4
    for (int step = 0; step < 4; ++step) {
#pragma GCC unroll 4
        for (int o = 0; o < kAvx2Octets; ++o) {
            r[o] = blendStepAvx2(r[o], _mm256_shuffle_epi8(pixels[o][step], toHigh[0]), high[o], low[o]);
            g[o] = blendStepAvx2(g[o], _mm256_shuffle_epi8(pixels[o][step], toHigh[1]), high[o], low[o]);
            b[o] = blendStepAvx2(b[o], _mm256_shuffle_epi8(pixels[o][step], toHigh[2]), high[o], low[o]);
            colour[o][step] =
                _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(r[o], 16), _mm256_slli_epi32(g[o], 8)), b[o]);
        }
    }
#pragma GCC unroll 4
    for (int o = 0; o < kAvx2Octets; ++o) {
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
                    const __m128i two =
                        half == 0 ? _mm256_castsi256_si128(pairs[k]) : _mm256_extracti128_si256(pairs[k], 1);
                    const int* at = out[o] + 4 * half + 2 * k;
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(f + at[0]), two);
                    _mm_storeh_pd(reinterpret_cast<double*>(f + at[1]), _mm_castsi128_pd(two));
                }
            }
        }
    }
}

__attribute__((target("avx2"))) inline __m256i loadBytesAvx2(const uint8_t* p) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

__attribute__((target("avx2"))) void blendStepsAvx2(const uint8_t* heat, const uint8_t* carried,
                                                   const uint8_t* desktop, uint8_t* result, int count) {
    const int* w = reinterpret_cast<const int*>(kIntegerWeights.byHeat.data());
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i h = loadBytesAvx2(heat + i);
        const __m256i steps =
            blendStepAvx2(loadBytesAvx2(carried + i), _mm256_slli_epi32(loadBytesAvx2(desktop + i), 16),
                          _mm256_i32gather_epi32(w, h, 8), _mm256_i32gather_epi32(w + 1, h, 8));
        alignas(32) int32_t lanes[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), steps);
        for (int k = 0; k < 8; ++k) {
            result[i + k] = static_cast<uint8_t>(lanes[k]);
        }
    }
    blendStepsScalar(heat + i, carried + i, desktop + i, result + i, count - i);
}

// The flame pixels of 8 consecutive plane pixels as whole 2 x 2 blocks; where the group is not
// all flame, the other output pixels keep what the frame holds. (The loads beat a gather.)
__attribute__((target("avx2"))) inline void drawFlamesAvx2(const uint64_t* flamePairs, const uint8_t* heat,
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
        _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(static_cast<int>(flameMask & 0xF)), bits), bits),
        _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(static_cast<int>(flameMask >> 4)), bits), bits)};
    for (uint32_t* out : {row, row + kFrameWidth}) {
        for (int half = 0; half < 2; ++half) {
            __m256i* p = reinterpret_cast<__m256i*>(out + 8 * half);
            _mm256_storeu_si256(p, _mm256_blendv_epi8(_mm256_loadu_si256(p), pairs[half], masks[half]));
        }
    }
}

// The kAvx2Batch entries from `from` on to the start of the list.
__attribute__((target("avx2"))) inline void moveBatchDownAvx2(int32_t* list, int from) {
    static_assert(kAvx2Batch == 16, "two registers hold a batch");
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(list + from));
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(list + from + 8));
    _mm256_store_si256(reinterpret_cast<__m256i*>(list), first);
    _mm256_store_si256(reinterpret_cast<__m256i*>(list + 8), second);
}

// The plane 32 pixels at a time: flames are drawn as they are found, blends are listed and
// drawn in batches once a row is scanned.
__attribute__((target("avx2"))) void compositeRowsAvx2(const CompositeSources& sources, uint32_t* frame) {
    const BlendTable table(sources.palette);
    BlendListAvx2 blends;
    int& blendCount = blends.count;
    const __m256i zero = _mm256_setzero_si256();
    for (int y = 0; y < kPlaneHeight; ++y) {
        const uint8_t* heat = sources.heat + y * kPlaneWidth;
        const uint8_t* burnt = sources.burntMap + y * kPlaneWidth;
        uint32_t* row = frame + 2 * y * kFrameWidth;
        for (int x0 = 0; x0 < kPlaneWidth; x0 += 32) {
            const __m256i h = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(heat + x0));
            const uint32_t hotMask = ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(h, zero)));
            if (hotMask == 0) {
                continue;
            }
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(burnt + x0));
            const uint32_t unburntMask = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, zero)));
            const uint32_t fullMask =
                static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(h, _mm256_set1_epi8(-1))));
            // Heat 255 blends to the flame colour, so it is drawn as a flame.
            const uint32_t blendMask = hotMask & unburntMask & ~fullMask;
            const uint32_t flameMask = hotMask & ~blendMask;
            for (int g = 0; g < 4; ++g) {
                const uint32_t groupMask = (flameMask >> (8 * g)) & 0xFF;
                if (groupMask != 0) {
                    drawFlamesAvx2(table.flamePairs.data(), heat + x0 + 8 * g, groupMask, row + 2 * (x0 + 8 * g));
                }
            }
            if (blendMask == 0) {
                continue;
            }
            const __m128i heatBytes[2] = {_mm256_castsi256_si128(h), _mm256_extracti128_si256(h, 1)};
            for (int g = 0; g < 4; ++g) {
                const uint32_t groupMask = (blendMask >> (8 * g)) & 0xFF;
                const int at = 2 * y * kFrameWidth + 2 * (x0 + 8 * g);
                // The group's blocks are blended once the row is scanned: their desktop and frame
                // lines (one of each per frame row) are fetched meanwhile.
                if (groupMask != 0) {
                    for (int line = 0; line < 2; ++line) {
                        _mm_prefetch(reinterpret_cast<const char*>(sources.desktop + at + line * kFrameWidth), _MM_HINT_T0);
                        _mm_prefetch(reinterpret_cast<const char*>(frame + at + line * kFrameWidth), _MM_HINT_T0);
                    }
                }
                const __m128i indices = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&kSetBits.indices[groupMask]));
                // The listed pixels' heat, moved down to their places in the list.
                const __m128i groupHeat =
                    _mm_shuffle_epi8((g & 1) ? _mm_srli_si128(heatBytes[g >> 1], 8) : heatBytes[g >> 1], indices);
                const __m256i out =
                    _mm256_add_epi32(_mm256_slli_epi32(_mm256_cvtepu8_epi32(indices), 1), _mm256_set1_epi32(at));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(blends.out + blendCount), out);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(blends.tableOffset + blendCount),
                                    _mm256_slli_epi32(_mm256_cvtepu8_epi32(groupHeat), 4));
                blendCount += kSetBits.counts[groupMask];
            }
        }
        int k = 0;
        for (; k + kAvx2Batch <= blendCount; k += kAvx2Batch) {
            blendBatchAvx2(table, sources.desktop, blends, k, frame);
        }
        // Fewer than a batch are left: a whole batch's worth is moved down, past them too,
        // which needs no call and stays inside the list.
        moveBatchDownAvx2(blends.out, k);
        moveBatchDownAvx2(blends.tableOffset, k);
        blendCount -= k;
    }
    if (blendCount > 0) {
        std::fill(blends.out + blendCount, blends.out + kAvx2Batch, blends.out[blendCount - 1]);
        std::fill(blends.tableOffset + blendCount, blends.tableOffset + kAvx2Batch,
                  blends.tableOffset[blendCount - 1]);
        blendBatchAvx2(table, sources.desktop, blends, 0, frame);
    }
}
#endif

}  // namespace

void compositeFrame(CompositeSources sources, uint32_t* frame) {
#if defined(__SSE2__)
    if (simdLevel() >= SimdLevel::Avx2) {
        compositeRowsAvx2(sources, frame);
        return;
    }
    if (simdLevel() >= SimdLevel::Sse2) {
        compositeRowsSse2(sources, frame);
        return;
    }
#endif
    compositeRows(sources, frame);
}

void blendSteps(const uint8_t* heat, const uint8_t* carried, const uint8_t* desktop, uint8_t* result, int count) {
#if defined(__SSE2__)
    if (simdLevel() >= SimdLevel::Avx2) {
        blendStepsAvx2(heat, carried, desktop, result, count);
        return;
    }
    if (simdLevel() >= SimdLevel::Sse2) {
        blendStepsSse2(heat, carried, desktop, result, count);
        return;
    }
#endif
    blendStepsScalar(heat, carried, desktop, result, count);
}

}  // namespace varnolt
