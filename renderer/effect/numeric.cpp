#include "numeric.h"

#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "simd_level.h"

namespace varnolt {

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#define VARNOLT_X87 1
#endif

long double floatSin(float a) {
#ifdef VARNOLT_X87
    long double r = a;
    __asm__("fsin" : "+t"(r));
    return r;
#else
    return std::sin(static_cast<long double>(a));
#endif
}

long double floatCos(float a) {
#ifdef VARNOLT_X87
    long double r = a;
    __asm__("fcos" : "+t"(r));
    return r;
#else
    return std::cos(static_cast<long double>(a));
#endif
}

long double fastInvSqrt(float s) {
    const uint32_t b = floatBits(s);
    // 0x5F375A84 - ceil(b / 2), written as one subtraction and one shift.
    const float guess = floatFromBits((0xBE6EB508u - b) >> 1);
    const float half = floatFromBits(b - 0x00800000u);
    long double y = guess;
    for (int step = 0; step < 3; ++step) {
        y = y * (1.5L - static_cast<long double>(half) * y * y);
    }
    return y;
}

float fastLength(float s) {
    if (s == 0.0f) {
        return 0.0f;
    }
    return roundToFloat(static_cast<long double>(s) * fastInvSqrt(s));
}

namespace {

constexpr uint32_t kGuessBase = 0xBE6EB508u;

// fastLength for the lanes of a block marked in `lanes`; returns how many there were.
int exactLengths(const float* squares, float* lengths, unsigned lanes) {
    if (lanes == 0) {
        return 0;
    }
    ExtendedPrecision extended;
    int taken = 0;
    for (int lane = 0; lanes != 0; ++lane, lanes >>= 1) {
        if (lanes & 1u) {
            lengths[lane] = fastLength(squares[lane]);
            ++taken;
        }
    }
    return taken;
}

// The SIMD levels run fastInvSqrt's three steps in double instead of extended precision and
// keep the result only where it provably rounds to fastLength's float.
//
// For a normal s of at least 2^-125 (so that the lowered exponent gives s / 2 exactly), write
// q = s y^2 = 1 + e for an iterate y. A step maps e to -3/4 e^2 + 1/4 e^3, so from the guess
// (|e| < 0.072) the three steps leave |e| below 0.0041, 1.3e-5 and 2e-10. A step's three
// roundings put the computed y within 3.2 u of the exact step from the same y (u = 2^-53 in
// double, 2^-64 in extended), and a step scales a relative error already in y by
// |1.5 e / (1 - e / 2)|: at most 0.12, 0.0062 and 2e-5. Both iterates start from the same
// guess, so after three steps they differ by less than 3.3 u (u of double), and with s * y
// rounded once more in each, the double result D lies within 4.3 u < 2^-50 (relative) of the
// extended value X that fastLength rounds to float.
//
// Round to nearest changes its float only at the midpoints between floats. D's 29 bits below
// float precision lie more than 2^13 from the midpoint pattern 2^28 only when D is more than
// 2^-40 D from every midpoint of its binade (those of the binades next to it are 2^-25 D away
// or more), and then no midpoint lies between D and X: both round to the same float. About
// one square in 2^15 misses that test and takes fastLength, as do 0, squares below 2^-125,
// infinities and NaNs. (The steps are exact under s -> 4 s, which halves the guess, so every
// float of [1, 4), which the tests try, stands for every exponent.)
constexpr uint32_t kMinSquareBits = 0x01000000u;                 // 2^-125
constexpr uint32_t kSquareRange = 0x7F800000u - kMinSquareBits;  // up to the largest float
constexpr uint32_t kMidpointBias = (1u << 28) + (1u << 13);      // 2^13 - 2^28, modulo 2^29
constexpr uint32_t kBelowFloatMask = (1u << 29) - 1u;
constexpr uint32_t kMidpointWindow = 1u << 14;

#if defined(__SSE2__)
inline __m128i set1(uint32_t v) { return _mm_set1_epi32(static_cast<int32_t>(v)); }

// All ones in the lanes whose square the double steps serve: kMinSquareBits <= bits < infinity.
inline __m128i usableSquaresSse2(__m128i bits) {
    const __m128i above = _mm_sub_epi32(bits, set1(kMinSquareBits));
    return _mm_andnot_si128(_mm_cmpgt_epi32(_mm_setzero_si128(), above),
                            _mm_cmpgt_epi32(set1(kSquareRange), above));
}

// s * y after three double steps, for the two low lanes. For the squares served, the float
// with the lowered exponent is s / 2 exactly, which is the double s * 0.5.
inline __m128d doubleLengthSse2(__m128 s, __m128 guess) {
    const __m128d square = _mm_cvtps_pd(s);
    const __m128d h = _mm_mul_pd(square, _mm_set1_pd(0.5));
    __m128d y = _mm_cvtps_pd(guess);
    for (int step = 0; step < 3; ++step) {
        y = _mm_mul_pd(y, _mm_sub_pd(_mm_set1_pd(1.5), _mm_mul_pd(_mm_mul_pd(h, y), y)));
    }
    return _mm_mul_pd(square, y);
}

// All ones in 32-bit lanes 0 and 1 where that lane's D is far enough from every midpoint.
inline __m128i farFromMidpointsSse2(__m128d d) {
    const __m128i bias = _mm_set_epi64x(kMidpointBias, kMidpointBias);
    const __m128i mask = _mm_set_epi64x(kBelowFloatMask, kBelowFloatMask);
    // The low halves carry the 29 bits; the high halves become 0 and compare false.
    const __m128i below = _mm_and_si128(_mm_add_epi32(_mm_castpd_si128(d), bias), mask);
    const __m128i far = _mm_cmpgt_epi32(below, set1(kMidpointWindow));
    return _mm_shuffle_epi32(far, _MM_SHUFFLE(3, 1, 2, 0));
}

int fastLengthsSse2(const float* squares, float* lengths, int count) {
    int taken = 0;
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128 s = _mm_loadu_ps(squares + i);
        const __m128i bits = _mm_castps_si128(s);
        const __m128 guess = _mm_castsi128_ps(_mm_srli_epi32(_mm_sub_epi32(set1(kGuessBase), bits), 1));
        const __m128d low = doubleLengthSse2(s, guess);
        const __m128d high = doubleLengthSse2(_mm_movehl_ps(s, s), _mm_movehl_ps(guess, guess));
        _mm_storeu_ps(lengths + i, _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high)));
        const __m128i kept = _mm_and_si128(
            usableSquaresSse2(bits), _mm_unpacklo_epi64(farFromMidpointsSse2(low), farFromMidpointsSse2(high)));
        const unsigned exact = ~static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(kept))) & 0xFu;
        if (exact != 0) {
            taken += exactLengths(squares + i, lengths + i, exact);
        }
    }
    return taken + exactLengths(squares + i, lengths + i, (1u << (count - i)) - 1u);
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// The SSE2 version's steps and tests, four doubles to a register.
__attribute__((target("avx2"))) inline __m256d doubleLengthAvx2(__m128 s, __m128 guess) {
    const __m256d square = _mm256_cvtps_pd(s);
    const __m256d h = _mm256_mul_pd(square, _mm256_set1_pd(0.5));
    __m256d y = _mm256_cvtps_pd(guess);
    for (int step = 0; step < 3; ++step) {
        y = _mm256_mul_pd(y, _mm256_sub_pd(_mm256_set1_pd(1.5), _mm256_mul_pd(_mm256_mul_pd(h, y), y)));
    }
    return _mm256_mul_pd(square, y);
}

// Bit i set where lane i's D is far enough from every midpoint.
__attribute__((target("avx2"))) inline unsigned farFromMidpointsAvx2(__m256d d) {
    const __m256i below = _mm256_and_si256(_mm256_add_epi64(_mm256_castpd_si256(d), _mm256_set1_epi64x(kMidpointBias)),
                                           _mm256_set1_epi64x(kBelowFloatMask));
    return static_cast<unsigned>(
        _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpgt_epi64(below, _mm256_set1_epi64x(kMidpointWindow)))));
}

__attribute__((target("avx2"))) inline __m256i set1Avx2(uint32_t v) {
    return _mm256_set1_epi32(static_cast<int32_t>(v));
}

__attribute__((target("avx2"))) int fastLengthsAvx2(const float* squares, float* lengths, int count) {
    int taken = 0;
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 s = _mm256_loadu_ps(squares + i);
        const __m256i bits = _mm256_castps_si256(s);
        const __m256 guess = _mm256_castsi256_ps(_mm256_srli_epi32(_mm256_sub_epi32(set1Avx2(kGuessBase), bits), 1));
        const __m256d low = doubleLengthAvx2(_mm256_castps256_ps128(s), _mm256_castps256_ps128(guess));
        const __m256d high = doubleLengthAvx2(_mm256_extractf128_ps(s, 1), _mm256_extractf128_ps(guess, 1));
        _mm256_storeu_ps(lengths + i, _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(low)),
                                                           _mm256_cvtpd_ps(high), 1));
        const __m256i above = _mm256_sub_epi32(bits, set1Avx2(kMinSquareBits));
        const __m256i usable = _mm256_andnot_si256(_mm256_cmpgt_epi32(_mm256_setzero_si256(), above),
                                                   _mm256_cmpgt_epi32(set1Avx2(kSquareRange), above));
        const unsigned kept = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(usable))) &
                              (farFromMidpointsAvx2(low) | farFromMidpointsAvx2(high) << 4);
        const unsigned exact = ~kept & 0xFFu;
        if (exact != 0) {
            // GCC leaves the upper halves dirty across this call, which slows the SSE code after it.
            _mm256_zeroupper();
            taken += exactLengths(squares + i, lengths + i, exact);
        }
    }
    _mm256_zeroupper();
    return taken + exactLengths(squares + i, lengths + i, (1u << (count - i)) - 1u);
}
#endif

}  // namespace

int fastLengths(const float* squares, float* lengths, int count) {
#if defined(__x86_64__) || defined(__i386__)
    if (simdLevel() >= SimdLevel::Avx2) {
        return fastLengthsAvx2(squares, lengths, count);
    }
#endif
#if defined(__SSE2__)
    if (simdLevel() != SimdLevel::Scalar) {
        return fastLengthsSse2(squares, lengths, count);
    }
#endif
    ExtendedPrecision extended;
    for (int i = 0; i < count; ++i) {
        lengths[i] = fastLength(squares[i]);
    }
    return count;
}

#ifdef VARNOLT_X87
ExtendedPrecision::ExtendedPrecision() {
    uint16_t control;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    savedControl_ = control;
    control = static_cast<uint16_t>(control | 0x0300);  // precision control: 64-bit mantissa
    __asm__ volatile("fldcw %0" : : "m"(control));
}

ExtendedPrecision::~ExtendedPrecision() {
    uint16_t control = savedControl_;
    __asm__ volatile("fldcw %0" : : "m"(control));
}
#else
ExtendedPrecision::ExtendedPrecision() = default;
ExtendedPrecision::~ExtendedPrecision() = default;
#endif

}  // namespace varnolt
