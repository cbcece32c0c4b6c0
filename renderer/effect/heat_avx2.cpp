// The heat step's AVX2 kernel: the SSE2 kernel with a row's 16 sums in one register.
#include "heat_kernels.h"

#include <immintrin.h>

#include "effect_geometry.h"
#include "simd_target.h"

namespace varnolt {

namespace {

// Each plane row's three neighbours summed once, as in the SSE2 kernel, 16 sources a register.
struct RowSums {
    __m256i three, middle;
};

[[VARNOLT_AVX2]] inline __m256i widen(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

[[VARNOLT_AVX2]] inline RowSums rowSums(const uint8_t* p) {
    const __m256i middle = widen(p);
    return {_mm256_add_epi16(_mm256_add_epi16(widen(p - 1), middle), widen(p + 1)), middle};
}

[[VARNOLT_AVX2]] inline __m128i diffuseRow(const RowSums& above, const RowSums& row,
                                           const RowSums& below) {
    const __m256i sum = _mm256_sub_epi16(
        _mm256_add_epi16(_mm256_add_epi16(above.three, row.three), below.three), above.middle);
    const __m256i shifted = _mm256_srli_epi16(sum, 3);
    return _mm_packus_epi16(_mm256_castsi256_si128(shifted), _mm256_extracti128_si256(shifted, 1));
}

// v - c where v > c, else v unchanged, written out.
[[VARNOLT_AVX2]] inline void coolAndStore(__m128i v, const uint8_t* cool, uint8_t* dst) {
    const __m128i cooled =
        _mm_subs_epu8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(cool)));
    const __m128i unchanged = _mm_and_si128(v, _mm_cmpeq_epi8(cooled, _mm_setzero_si128()));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_or_si128(cooled, unchanged));
}

// Bit c set where byte c of reached is not 0.
[[VARNOLT_AVX2]] inline uint32_t positiveBits(__m128i reached) {
    return ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(reached, _mm_setzero_si128()))) &
           0xFFFFu;
}

}  // namespace

[[VARNOLT_AVX2]] uint32_t diffuseRowsAvx2(const uint8_t* src, uint8_t* dst, const uint8_t* cool,
                                          int coolStride) {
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
