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

// A cell's 16 rows of sources through one row kernel. Source row r is at src + r rows, its
// results go one row up and its cooling values are at cool + r * coolStride. Returns bit c set
// where source c gave a positive value in rows 0-14, and bit 16 + c for row 15, which for
// the first cell row lies in the next one.
template <uint32_t (*diffuseRow)(const uint8_t*, uint8_t*, const uint8_t*)>
uint32_t diffuseRowsOneByOne(const uint8_t* src, uint8_t* dst, const uint8_t* cool, int coolStride) {
    uint32_t positive = 0;
    for (int r = 0; r < kCellSize - 1; ++r) {
        positive |= diffuseRow(src + r * kPlaneWidth, dst + (r - 1) * kPlaneWidth, cool + r * coolStride);
    }
    const int last = kCellSize - 1;
    const uint32_t lastPositive =
        diffuseRow(src + last * kPlaneWidth, dst + (last - 1) * kPlaneWidth, cool + last * coolStride);
    return positive | lastPositive << 16;
}

// The SIMD kernels sum each plane row's three neighbours once, s[-1] + s[0] + s[1] for 16
// sources, and reuse it for the three sources that sample that row: a source's eight samples
// are the sums of the rows above, at and below it less the pixel above. The sums are exact.
#if defined(__SSE2__)
struct RowSumsSse2 {
    __m128i threeLow, threeHigh, middleLow, middleHigh;
};

inline RowSumsSse2 rowSumsSse2(const uint8_t* p) {
    const __m128i zero = _mm_setzero_si128();
    const auto load = [](const uint8_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
    const __m128i left = load(p - 1);
    const __m128i middle = load(p);
    const __m128i right = load(p + 1);
    RowSumsSse2 sums;
    sums.middleLow = _mm_unpacklo_epi8(middle, zero);
    sums.middleHigh = _mm_unpackhi_epi8(middle, zero);
    sums.threeLow = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(left, zero), sums.middleLow),
                                  _mm_unpacklo_epi8(right, zero));
    sums.threeHigh = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(left, zero), sums.middleHigh),
                                   _mm_unpackhi_epi8(right, zero));
    return sums;
}

// v - c where v > c, else v unchanged, written out.
inline void coolAndStoreSse2(__m128i v, const uint8_t* cool, uint8_t* dst) {
    const __m128i cooled = _mm_subs_epu8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(cool)));
    const __m128i unchanged = _mm_and_si128(v, _mm_cmpeq_epi8(cooled, _mm_setzero_si128()));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_or_si128(cooled, unchanged));
}

// Bit c set where byte c of reached is not 0.
inline uint32_t positiveBitsSse2(__m128i reached) {
    return ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(reached, _mm_setzero_si128()))) & 0xFFFFu;
}

inline __m128i diffuseRowSse2(const RowSumsSse2& above, const RowSumsSse2& row, const RowSumsSse2& below) {
    const __m128i low = _mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(above.threeLow, row.threeLow), below.threeLow),
                                      above.middleLow);
    const __m128i high = _mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(above.threeHigh, row.threeHigh), below.threeHigh),
                                       above.middleHigh);
    return _mm_packus_epi16(_mm_srli_epi16(low, 3), _mm_srli_epi16(high, 3));
}

uint32_t diffuseRowsSse2(const uint8_t* src, uint8_t* dst, const uint8_t* cool, int coolStride) {
    RowSumsSse2 above = rowSumsSse2(src - kPlaneWidth);
    RowSumsSse2 row = rowSumsSse2(src);
    __m128i reached = _mm_setzero_si128();
    for (int r = 0; r < kCellSize - 1; ++r) {
        const RowSumsSse2 below = rowSumsSse2(src + (r + 1) * kPlaneWidth);
        const __m128i v = diffuseRowSse2(above, row, below);
        coolAndStoreSse2(v, cool + r * coolStride, dst + (r - 1) * kPlaneWidth);
        reached = _mm_or_si128(reached, v);
        above = row;
        row = below;
    }
    const int last = kCellSize - 1;
    const __m128i v = diffuseRowSse2(above, row, rowSumsSse2(src + kCellSize * kPlaneWidth));
    coolAndStoreSse2(v, cool + last * coolStride, dst + (last - 1) * kPlaneWidth);
    return positiveBitsSse2(reached) | positiveBitsSse2(v) << 16;
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// The SSE2 kernel with a row's 16 sums in one register.
struct RowSumsAvx2 {
    __m256i three, middle;
};

__attribute__((target("avx2"))) inline __m256i widenAvx2(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

__attribute__((target("avx2"))) inline RowSumsAvx2 rowSumsAvx2(const uint8_t* p) {
    const __m256i middle = widenAvx2(p);
    return {_mm256_add_epi16(_mm256_add_epi16(widenAvx2(p - 1), middle), widenAvx2(p + 1)), middle};
}

__attribute__((target("avx2"))) inline __m128i diffuseRowAvx2(const RowSumsAvx2& above, const RowSumsAvx2& row,
                                                              const RowSumsAvx2& below) {
    const __m256i sum = _mm256_sub_epi16(_mm256_add_epi16(_mm256_add_epi16(above.three, row.three), below.three),
                                         above.middle);
    const __m256i shifted = _mm256_srli_epi16(sum, 3);
    return _mm_packus_epi16(_mm256_castsi256_si128(shifted), _mm256_extracti128_si256(shifted, 1));
}

__attribute__((target("avx2"))) uint32_t diffuseRowsAvx2(const uint8_t* src, uint8_t* dst, const uint8_t* cool,
                                                         int coolStride) {
    RowSumsAvx2 above = rowSumsAvx2(src - kPlaneWidth);
    RowSumsAvx2 row = rowSumsAvx2(src);
    __m128i reached = _mm_setzero_si128();
    for (int r = 0; r < kCellSize - 1; ++r) {
        const RowSumsAvx2 below = rowSumsAvx2(src + (r + 1) * kPlaneWidth);
        const __m128i v = diffuseRowAvx2(above, row, below);
        coolAndStoreSse2(v, cool + r * coolStride, dst + (r - 1) * kPlaneWidth);
        reached = _mm_or_si128(reached, v);
        above = row;
        row = below;
    }
    const int last = kCellSize - 1;
    const __m128i v = diffuseRowAvx2(above, row, rowSumsAvx2(src + kCellSize * kPlaneWidth));
    coolAndStoreSse2(v, cool + last * coolStride, dst + (last - 1) * kPlaneWidth);
    return positiveBitsSse2(reached) | positiveBitsSse2(v) << 16;
}
#endif

// Diffuses one cell of heat into heatAux, one row higher, less the cooling texel of each
// source. coolRow is the cooling index of the cell row's first source row at column 0.
template <uint32_t (*diffuseRows)(const uint8_t*, uint8_t*, const uint8_t*, int)>
void diffuseCell(int cx, int cy, const Plane& heat, Plane& heatAux, CellGrid& cells,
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
    const uint32_t rowsPositive = diffuseRows(heat.data() + offset, heatAux.data() + offset, cool, coolStride);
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

void updateHeat(SparkPool& sparks, HeatPlanes planes, const CoolingMap& cooling,
                CoolingScroll& scroll, int32_t ignitionOffset) {
    if (!scroll.sized) {
        fixCoolingSize(cooling, scroll);
    }
    spawnSpark(sparks, planes.random, ignitionOffset);
    moveSparks(sparks, planes.heat);

    auto diffuse = diffuseCell<diffuseRowsOneByOne<diffuseRowScalar>>;
#if defined(__SSE2__)
    if (simdLevel() != SimdLevel::Scalar) {
        diffuse = diffuseCell<diffuseRowsSse2>;
    }
#endif
#if defined(__x86_64__) || defined(__i386__)
    if (simdLevel() >= SimdLevel::Avx2) {
        diffuse = diffuseCell<diffuseRowsAvx2>;
    }
#endif
    // With no map, every row of a cell reads kNoCooling's zeros.
    const int coolStride = scroll.size > 0 ? cooling.width : 0;
    for (int cy = 0; cy < kCellRows; ++cy) {
        const int y0 = cy == 0 ? 1 : kCellSize * cy;
        const int coolRow = scroll.size > 0 ? (cooling.width * y0 + scroll.offset) % scroll.size : 0;
        for (int cx = 0; cx < kCellColumns; ++cx) {
            if (planes.cells.active[cx * kCellRows + cy] != 0) {
                diffuse(cx, cy, planes.heat, planes.heatAux, planes.cells, scroll, coolRow, coolStride);
            }
        }
    }

    std::swap(planes.heat.bytes, planes.heatAux.bytes);
    if (scroll.size > 0) {
        scroll.offset = (scroll.offset + cooling.width) % scroll.size;
    }
}

}  // namespace varnolt
