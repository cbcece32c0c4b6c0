// Sparks and heat diffusion.
#include "heat.h"

#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "numeric.h"
#include "simd_level.h"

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

// One row of a cell's 16 sources: the sum of the 3 x 3 block without the pixel above, over 8,
// less the cooling value where the result exceeds it, written one row up. Returns bit c set
// where source c gave a positive value.
inline uint32_t diffuseRowScalar(const uint8_t* src, uint8_t* dst, const uint8_t* cool) {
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

#if defined(__SSE2__)
inline uint32_t diffuseRowSse2(const uint8_t* src, uint8_t* dst, const uint8_t* cool) {
    const __m128i zero = _mm_setzero_si128();
    const auto load = [](const uint8_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    const __m128i samples[8] = {
        load(src + 1), load(src - 1), load(src + kPlaneWidth), load(src),
        load(src + kPlaneWidth - 1), load(src + kPlaneWidth + 1),
        load(src - kPlaneWidth + 1), load(src - kPlaneWidth - 1),
    };
    __m128i low = zero, high = zero;
    for (const __m128i& sample : samples) {
        low = _mm_add_epi16(low, _mm_unpacklo_epi8(sample, zero));
        high = _mm_add_epi16(high, _mm_unpackhi_epi8(sample, zero));
    }
    const __m128i v = _mm_packus_epi16(_mm_srli_epi16(low, 3), _mm_srli_epi16(high, 3));
    // v - c where v > c, else v unchanged.
    const __m128i c = load(cool);
    const __m128i cooled = _mm_subs_epu8(v, c);
    const __m128i unchanged = _mm_and_si128(v, _mm_cmpeq_epi8(cooled, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_or_si128(cooled, unchanged));
    return ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))) & 0xFFFFu;
}
#endif

// Diffuses one cell of heat into heatAux, one row higher, less the cooling texel of each source.
#if defined(__x86_64__) || defined(__i386__)
// Two rows at once, one in each 128-bit lane, with the SSE2 row's sums, shifts and cooling.
// Returns the first row's positive bits in bits 0-15 and the second's in bits 16-31.
__attribute__((target("avx2"))) inline uint32_t diffuseRowPairAvx2(const uint8_t* src, uint8_t* dst,
                                                                  const uint8_t* cool,
                                                                  const uint8_t* nextCool) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i low = zero, high = zero;
    for (int offset : {1, -1, kPlaneWidth, 0, kPlaneWidth - 1, kPlaneWidth + 1, -kPlaneWidth + 1,
                       -kPlaneWidth - 1}) {
        const __m256i sample = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + offset))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + kPlaneWidth + offset)), 1);
        low = _mm256_add_epi16(low, _mm256_unpacklo_epi8(sample, zero));
        high = _mm256_add_epi16(high, _mm256_unpackhi_epi8(sample, zero));
    }
    const __m256i v = _mm256_packus_epi16(_mm256_srli_epi16(low, 3), _mm256_srli_epi16(high, 3));
    const __m256i c = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cool))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(nextCool)), 1);
    const __m256i cooled = _mm256_subs_epu8(v, c);
    const __m256i result = _mm256_or_si256(cooled, _mm256_and_si256(v, _mm256_cmpeq_epi8(cooled, zero)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm256_castsi256_si128(result));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + kPlaneWidth), _mm256_extracti128_si256(result, 1));
    return ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, zero)));
}
#endif

// One row at a time through a single-row kernel, in the shape of the two-row kernels.
template <uint32_t (*diffuseRow)(const uint8_t*, uint8_t*, const uint8_t*)>
inline uint32_t oneRow(const uint8_t* src, uint8_t* dst, const uint8_t* cool, const uint8_t*) {
    return diffuseRow(src, dst, cool);
}

template <int rowsAtOnce, uint32_t (*diffuseRows)(const uint8_t*, uint8_t*, const uint8_t*, const uint8_t*)>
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
    // The cooling value of source (x0, y) is at (width * y + x0 + offset) % size; a row down
    // adds one map width, which never exceeds the size, so one division serves the cell.
    int coolIndex = scroll.size > 0 ? (cooling.width * y0 + x0 + scroll.offset) % scroll.size : 0;
    const auto nextCooling = [&]() {
        if (scroll.size <= 0) {
            return kNoCooling;
        }
        const uint8_t* cool = scroll.levels.data() + coolIndex;
        coolIndex += cooling.width;
        if (coolIndex >= scroll.size) {
            coolIndex -= scroll.size;
        }
        return cool;
    };
    for (int r = 0; r < kCellSize; r += rowsAtOnce) {
        const int y = y0 + r;
        const int rowOffset = y * kPlaneWidth + x0;
        const uint8_t* cool = nextCooling();
        const uint8_t* nextCool = rowsAtOnce == 2 ? nextCooling() : nullptr;
        const uint32_t rowsPositive = diffuseRows(src + rowOffset, dst + rowOffset - kPlaneWidth, cool, nextCool);
        positive[(y >> 4) - (y0 >> 4)] |= rowsPositive & 0xFFFFu;
        if (rowsAtOnce == 2) {
            positive[((y + 1) >> 4) - (y0 >> 4)] |= rowsPositive >> 16;
        }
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

}  // namespace

void updateHeat(SparkPool& sparks, HeatPlanes planes, const CoolingMap& cooling,
                CoolingScroll& scroll, int32_t ignitionOffset) {
    if (!scroll.sized) {
        fixCoolingSize(cooling, scroll);
    }
    spawnSpark(sparks, planes.random, ignitionOffset);
    moveSparks(sparks, planes.heat);

    auto diffuse = diffuseCell<1, oneRow<diffuseRowScalar>>;
#if defined(__SSE2__)
    if (simdLevel() != SimdLevel::Scalar) {
        diffuse = diffuseCell<1, oneRow<diffuseRowSse2>>;
    }
#endif
#if defined(__x86_64__) || defined(__i386__)
    if (simdLevel() >= SimdLevel::Avx2) {
        diffuse = diffuseCell<2, diffuseRowPairAvx2>;
    }
#endif
    for (int cy = 0; cy < kCellRows; ++cy) {
        for (int cx = 0; cx < kCellColumns; ++cx) {
            if (planes.cells.active[cx * kCellRows + cy] != 0) {
                diffuse(cx, cy, planes.heat, planes.heatAux, planes.cells, cooling, scroll);
            }
        }
    }

    std::swap(planes.heat.bytes, planes.heatAux.bytes);
    if (scroll.size > 0) {
        scroll.offset = (scroll.offset + cooling.width) % scroll.size;
    }
}

}  // namespace varnolt
