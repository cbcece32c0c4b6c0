// The instruction-set level: detection from CPUID and XGETBV, and the VARNOLT_SIMD switch.
#include "simd_level.h"

#include <cstdlib>
#include <cstring>

#if VARNOLT_X86
#include <cpuid.h>
#endif

#if VARNOLT_X86 && !defined(__SSE2__)
#error "x86 builds compile with SSE2 (-msse2 -mfpmath=sse on 32-bit x86)"
#endif

namespace varnolt {
namespace {

#if VARNOLT_X86
// XCR0 through xgetbv: which register states the operating system saves on a task switch.
unsigned long long extendedControlRegister() {
    unsigned eax = 0, edx = 0;
    __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
    return (static_cast<unsigned long long>(edx) << 32) | eax;
}

SimdLevel detect() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        return SimdLevel::Sse2;
    }
    const bool ssse3 = (ecx & bit_SSSE3) != 0;
    // AVX2 needs the processor's word and the operating system's: OSXSAVE set and both the
    // SSE and AVX register states enabled in XCR0.
    const bool osAvx = (ecx & bit_OSXSAVE) != 0 && (ecx & bit_AVX) != 0 &&
                       (extendedControlRegister() & 0x6) == 0x6;
    bool avx2 = false;
    if (osAvx && __get_cpuid_max(0, nullptr) >= 7) {
        unsigned a7 = 0, b7 = 0, c7 = 0, d7 = 0;
        __cpuid_count(7, 0, a7, b7, c7, d7);
        avx2 = (b7 & bit_AVX2) != 0;
    }
    if (avx2 && ssse3) {
        return SimdLevel::Avx2;
    }
    return ssse3 ? SimdLevel::Ssse3 : SimdLevel::Sse2;
}
#else
SimdLevel detect() { return SimdLevel::Scalar; }
#endif

SimdLevel choose() {
    SimdLevel asked = supportedSimdLevel();
    parseSimdLevel(std::getenv("VARNOLT_SIMD"), &asked);
    return lowerToSupported(asked);
}

}  // namespace

SimdLevel supportedSimdLevel() {
    static const SimdLevel supported = detect();
    return supported;
}

SimdLevel simdLevel() {
    static const SimdLevel level = choose();
    return level;
}

SimdLevel lowerToSupported(SimdLevel level) {
    return level > supportedSimdLevel() ? supportedSimdLevel() : level;
}

std::vector<SimdLevel> supportedSimdLevels() {
    std::vector<SimdLevel> levels;
    for (SimdLevel level : kSimdLevels) {
        if (level <= supportedSimdLevel()) {
            levels.push_back(level);
        }
    }
    return levels;
}

bool parseSimdLevel(const char* name, SimdLevel* level) {
    if (name == nullptr) {
        return false;
    }
    for (SimdLevel candidate : kSimdLevels) {
        if (std::strcmp(name, simdLevelName(candidate)) == 0) {
            *level = candidate;
            return true;
        }
    }
    return false;
}

const char* simdLevelName(SimdLevel level) {
    switch (level) {
        case SimdLevel::Scalar:
            return "scalar";
        case SimdLevel::Sse2:
            return "sse2";
        case SimdLevel::Ssse3:
            return "ssse3";
        case SimdLevel::Avx2:
            return "avx2";
    }
    return "scalar";
}

}  // namespace varnolt
