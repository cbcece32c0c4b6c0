// Fast numeric helpers of the effect's inner loops: float-to-integer conversions on the bits of
// a float, the processor's sine and cosine, and a square root from an inverse-square-root guess.
#pragma once

#include <cstdint>
#include <cstring>

namespace varnolt {

inline uint32_t floatBits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

inline float floatFromBits(uint32_t b) {
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

// The largest integer not greater than f, for |f| < 2^31, with integer operations only: the
// processor's rounding mode is never touched.
inline int32_t floorToInt(float f) {
    const uint32_t b = floatBits(f);
    const uint32_t sign = (b & 0x80000000u) ? 0xFFFFFFFFu : 0u;
    const int32_t exponent = static_cast<int32_t>((b & 0x7FFFFFFFu) >> 23) - 127;
    uint32_t integerPart = 0;
    uint32_t whole = 0;
    if (exponent < 0) {
        whole = (b & 0x7FFFFFFFu) == 0 ? 1u : 0u;
    } else {
        // Beyond 2^31 the result is undefined; the clamp only keeps the shifts defined.
        const int shift = exponent > 31 ? 0 : 31 - exponent;
        const uint32_t mantissa = ((b & 0x7FFFFFu) | 0x800000u) << 8;
        integerPart = mantissa >> shift;
        const uint32_t fractionMask = shift == 0 ? 0u : (1u << shift) - 1u;
        whole = (((b & 0x7FFFFFu) << 8) & fractionMask) == 0 ? 1u : 0u;
    }
    return static_cast<int32_t>((integerPart ^ sign) + (sign & whole));
}

// The smallest integer not less than f, for |f| < 2^31.
inline int32_t ceilToInt(float f) {
    return static_cast<int32_t>(
        0u - static_cast<uint32_t>(floorToInt(floatFromBits(floatBits(f) ^ 0x80000000u))));
}

// Rounds an extended value to single precision. The store through memory makes the rounding
// happen here on 32-bit x86 too, where the compiler may otherwise carry an x87 register's
// extra precision past a cast to float.
inline float roundToFloat(long double v) {
    volatile float rounded = static_cast<float>(v);
    return rounded;
}

// The processor's sine and cosine of a single-precision angle, kept in extended precision so
// that callers can add several results before rounding.
long double floatSin(float a);
long double floatCos(float a);

// 1 / sqrt(s) for a normal positive s: a bit-level first guess and three Newton steps carried
// out in extended precision.
long double fastInvSqrt(float s);

// sqrt(s) for s >= 0, rounded to single precision; exactly 0 for 0.
float fastLength(float s);

// fastLength of many squares at once, per level, is in numeric_kernels.h: the mesh springs of
// each level call their own.

// Sets the x87 unit to 64-bit precision for as long as it lives, so that long double
// arithmetic is extended on every platform (64-bit Windows starts programs at 53 bits).
class ExtendedPrecision {
public:
    ExtendedPrecision();
    ~ExtendedPrecision();
    ExtendedPrecision(const ExtendedPrecision&) = delete;
    ExtendedPrecision& operator=(const ExtendedPrecision&) = delete;

private:
    uint16_t savedControl_ = 0;
};

}  // namespace varnolt
