// fastLengths at the AVX2 level: the SSE2 kernel's steps and tests, four doubles to a register.
#include "numeric_kernels.h"

#include <immintrin.h>

#include "simd_target.h"

namespace varnolt {

namespace {

// s * y after three double steps, for four lanes.
[[VARNOLT_AVX2]] inline __m256d doubleLength(__m128 s, __m128 guess) {
    const __m256d square = _mm256_cvtps_pd(s);
    const __m256d h = _mm256_mul_pd(square, _mm256_set1_pd(0.5));
    __m256d y = _mm256_cvtps_pd(guess);
    for (int step = 0; step < 3; ++step) {
        y = _mm256_mul_pd(
            y, _mm256_sub_pd(_mm256_set1_pd(1.5), _mm256_mul_pd(_mm256_mul_pd(h, y), y)));
    }
    return _mm256_mul_pd(square, y);
}

// Bit i set where lane i's D is far enough from every midpoint.
[[VARNOLT_AVX2]] inline unsigned farFromMidpoints(__m256d d) {
    const __m256i below = _mm256_and_si256(
        _mm256_add_epi64(_mm256_castpd_si256(d), _mm256_set1_epi64x(kMidpointBias)),
        _mm256_set1_epi64x(kBelowFloatMask));
    return static_cast<unsigned>(_mm256_movemask_pd(
        _mm256_castsi256_pd(_mm256_cmpgt_epi64(below, _mm256_set1_epi64x(kMidpointWindow)))));
}

[[VARNOLT_AVX2]] inline __m256i set1(uint32_t v) {
    return _mm256_set1_epi32(static_cast<int32_t>(v));
}

}  // namespace

[[VARNOLT_AVX2]] int fastLengthsAvx2(const float* squares, float* lengths, int count) {
    int taken = 0;
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 s = _mm256_loadu_ps(squares + i);
        const __m256i bits = _mm256_castps_si256(s);
        const __m256 guess =
            _mm256_castsi256_ps(_mm256_srli_epi32(_mm256_sub_epi32(set1(kGuessBase), bits), 1));
        const __m256d low = doubleLength(_mm256_castps256_ps128(s), _mm256_castps256_ps128(guess));
        const __m256d high =
            doubleLength(_mm256_extractf128_ps(s, 1), _mm256_extractf128_ps(guess, 1));
        _mm256_storeu_ps(lengths + i,
                         _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(low)),
                                              _mm256_cvtpd_ps(high), 1));
        const __m256i above = _mm256_sub_epi32(bits, set1(kMinSquareBits));
        const __m256i usable =
            _mm256_andnot_si256(_mm256_cmpgt_epi32(_mm256_setzero_si256(), above),
                                _mm256_cmpgt_epi32(set1(kSquareRange), above));
        const unsigned kept =
            static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(usable))) &
            (farFromMidpoints(low) | farFromMidpoints(high) << 4);
        const unsigned exact = ~kept & 0xFFu;
        if (exact != 0) {
            // GCC leaves the upper halves dirty across this call, slowing the SSE code after it.
            _mm256_zeroupper();
            taken += exactLengths(squares + i, lengths + i, exact);
        }
    }
    _mm256_zeroupper();
    return taken + exactLengths(squares + i, lengths + i, (1u << (count - i)) - 1u);
}

}  // namespace varnolt
