#include "numeric.h"

#include <cmath>

#include "numeric_kernels.h"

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
    const float guess = floatFromBits((kGuessBase - b) >> 1);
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

int fastLengthsScalar(const float* squares, float* lengths, int count) {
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
