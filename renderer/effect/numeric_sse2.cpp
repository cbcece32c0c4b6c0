// fastLengths at the SSE2 level: fastInvSqrt's steps in double, two squares a register, kept
// where they provably round as fastLength does (numeric_kernels.h).
#include "numeric_kernels.h"

#include <emmintrin.h>

namespace varnolt {

namespace {

inline __m128i set1(uint32_t v) { return _mm_set1_epi32(static_cast<int32_t>(v)); }

// All ones in the lanes whose square the double steps serve: kMinSquareBits <= bits < infinity.
inline __m128i usableSquares(__m128i bits) {
    const __m128i above = _mm_sub_epi32(bits, set1(kMinSquareBits));
    return _mm_andnot_si128(_mm_cmpgt_epi32(_mm_setzero_si128(), above),
                            _mm_cmpgt_epi32(set1(kSquareRange), above));
}

// s * y after three double steps, for the two low lanes. For the squares served, the float
// with the lowered exponent is s / 2 exactly, which is the double s * 0.5.
inline __m128d doubleLength(__m128 s, __m128 guess) {
    const __m128d square = _mm_cvtps_pd(s);
    const __m128d h = _mm_mul_pd(square, _mm_set1_pd(0.5));
    __m128d y = _mm_cvtps_pd(guess);
    for (int step = 0; step < 3; ++step) {
        y = _mm_mul_pd(y, _mm_sub_pd(_mm_set1_pd(1.5), _mm_mul_pd(_mm_mul_pd(h, y), y)));
    }
    return _mm_mul_pd(square, y);
}

// All ones in 32-bit lanes 0 and 1 where that lane's D is far enough from every midpoint.
inline __m128i farFromMidpoints(__m128d d) {
    const __m128i bias = _mm_set_epi64x(kMidpointBias, kMidpointBias);
    const __m128i mask = _mm_set_epi64x(kBelowFloatMask, kBelowFloatMask);
    // The low halves carry the 29 bits; the high halves become 0 and compare false.
    const __m128i below = _mm_and_si128(_mm_add_epi32(_mm_castpd_si128(d), bias), mask);
    const __m128i far = _mm_cmpgt_epi32(below, set1(kMidpointWindow));
    return _mm_shuffle_epi32(far, _MM_SHUFFLE(3, 1, 2, 0));
}

}  // namespace

int fastLengthsSse2(const float* squares, float* lengths, int count) {
    int taken = 0;
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128 s = _mm_loadu_ps(squares + i);
        const __m128i bits = _mm_castps_si128(s);
        const __m128 guess =
            _mm_castsi128_ps(_mm_srli_epi32(_mm_sub_epi32(set1(kGuessBase), bits), 1));
        const __m128d low = doubleLength(s, guess);
        const __m128d high = doubleLength(_mm_movehl_ps(s, s), _mm_movehl_ps(guess, guess));
        _mm_storeu_ps(lengths + i, _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high)));
        const __m128i kept = _mm_and_si128(
            usableSquares(bits), _mm_unpacklo_epi64(farFromMidpoints(low), farFromMidpoints(high)));
        const unsigned exact =
            ~static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(kept))) & 0xFu;
        if (exact != 0) {
            taken += exactLengths(squares + i, lengths + i, exact);
        }
    }
    return taken + exactLengths(squares + i, lengths + i, (1u << (count - i)) - 1u);
}

}  // namespace varnolt
