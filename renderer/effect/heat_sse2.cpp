// The heat step's SSE2 kernel: a cell's 16 sources of a row in one register.
#include "heat_kernels.h"

#include <emmintrin.h>

#include "effect_geometry.h"

namespace varnolt {

namespace {

// The kernel sums each plane row's three neighbours once, s[-1] + s[0] + s[1] for 16 sources,
// and reuses it for the three sources that sample that row: a source's eight samples are the
// sums of the rows above, at and below it less the pixel above. The sums are exact.
struct RowSums {
    __m128i threeLow, threeHigh, middleLow, middleHigh;
};

inline RowSums rowSums(const uint8_t* p) {
    const __m128i zero = _mm_setzero_si128();
    const auto load = [](const uint8_t* q) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    };
    const __m128i left = load(p - 1);
    const __m128i middle = load(p);
    const __m128i right = load(p + 1);
    RowSums sums;
    sums.middleLow = _mm_unpacklo_epi8(middle, zero);
    sums.middleHigh = _mm_unpackhi_epi8(middle, zero);
    sums.threeLow = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(left, zero), sums.middleLow),
                                  _mm_unpacklo_epi8(right, zero));
    sums.threeHigh = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(left, zero), sums.middleHigh),
                                   _mm_unpackhi_epi8(right, zero));
    return sums;
}

// v - c where v > c, else v unchanged, written out.
inline void coolAndStore(__m128i v, const uint8_t* cool, uint8_t* dst) {
    const __m128i cooled =
        _mm_subs_epu8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(cool)));
    const __m128i unchanged = _mm_and_si128(v, _mm_cmpeq_epi8(cooled, _mm_setzero_si128()));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_or_si128(cooled, unchanged));
}

// Bit c set where byte c of reached is not 0.
inline uint32_t positiveBits(__m128i reached) {
    return ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(reached, _mm_setzero_si128()))) &
           0xFFFFu;
}

inline __m128i diffuseRow(const RowSums& above, const RowSums& row, const RowSums& below) {
    const __m128i low =
        _mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(above.threeLow, row.threeLow), below.threeLow),
                      above.middleLow);
    const __m128i high =
        _mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(above.threeHigh, row.threeHigh), below.threeHigh),
                      above.middleHigh);
    return _mm_packus_epi16(_mm_srli_epi16(low, 3), _mm_srli_epi16(high, 3));
}

}  // namespace

uint32_t diffuseRowsSse2(const uint8_t* src, uint8_t* dst, const uint8_t* cool, int coolStride) {
    RowSums above = rowSums(src - kPlaneWidth);
    RowSums row = rowSums(src);
    __m128i reached = _mm_setzero_si128();
    for (int r = 0; r < kCellSize - 1; ++r) {
        const RowSums below = rowSums(src + (r + 1) * kPlaneWidth);
        const __m128i v = diffuseRow(above, row, below);
        coolAndStore(v, cool + r * coolStride, dst + (r - 1) * kPlaneWidth);
        reached = _mm_or_si128(reached, v);
        above = row;
        row = below;
    }
    const int last = kCellSize - 1;
    const __m128i v = diffuseRow(above, row, rowSums(src + kCellSize * kPlaneWidth));
    coolAndStore(v, cool + last * coolStride, dst + (last - 1) * kPlaneWidth);
    return positiveBits(reached) | positiveBits(v) << 16;
}

}  // namespace varnolt
