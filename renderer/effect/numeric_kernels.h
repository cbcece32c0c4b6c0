// The kernels of fastLengths: the scalar reference in numeric.cpp and one kernel per
// instruction-set level in numeric_sse2.cpp and numeric_avx2.cpp, with what those share.
#pragma once

#include <cstdint>

namespace varnolt {

// fastLength of each of count squares, bit for bit. Returns how many went through fastLength
// itself: every one for the reference; at the SIMD levels, which work several at a time in
// double precision, those whose double result lies too near a rounding boundary.
int fastLengthsScalar(const float* squares, float* lengths, int count);
int fastLengthsSse2(const float* squares, float* lengths, int count);
int fastLengthsAvx2(const float* squares, float* lengths, int count);

// fastLength for the lanes of a block marked in `lanes`; returns how many there were.
int exactLengths(const float* squares, float* lengths, unsigned lanes);

// fastInvSqrt's first guess is (kGuessBase - bits) >> 1.
inline constexpr uint32_t kGuessBase = 0xBE6EB508u;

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
inline constexpr uint32_t kMinSquareBits = 0x01000000u;                 // 2^-125
inline constexpr uint32_t kSquareRange = 0x7F800000u - kMinSquareBits;  // to the largest float
inline constexpr uint32_t kMidpointBias = (1u << 28) + (1u << 13);      // 2^13 - 2^28 mod 2^29
inline constexpr uint32_t kBelowFloatMask = (1u << 29) - 1u;
inline constexpr uint32_t kMidpointWindow = 1u << 14;

}  // namespace varnolt
