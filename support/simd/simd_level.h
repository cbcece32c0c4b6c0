// Which instruction-set level the effect and the row converters run at: the widest that the
// processor and the operating system support, or a narrower one named by VARNOLT_SIMD, so that
// every path can be run and checked on one machine. Every level gives the same results.
//
// Code with SIMD paths keeps one function per level, named STEPScalar, STEPSse2, STEPSsse3 and
// STEPAvx2 in a private STEP_kernels.h, the scalar reference in STEP.cpp and the others in
// STEP_sse2.cpp, STEP_ssse3.cpp and STEP_avx2.cpp, which the build compiles on x86 only
// (varnolt_simd_sources). Its chooser picks them from a table with one row per level built,
// through simdLevelRow.
#pragma once

#include <cstddef>
#include <vector>

namespace varnolt {

enum class SimdLevel { Scalar, Sse2, Ssse3, Avx2 };

// Every level, narrowest first: the order of the tables' rows.
inline constexpr SimdLevel kSimdLevels[] = {SimdLevel::Scalar, SimdLevel::Sse2, SimdLevel::Ssse3,
                                            SimdLevel::Avx2};
inline constexpr std::size_t kSimdLevelCount = sizeof kSimdLevels / sizeof kSimdLevels[0];

// The SSE2, SSSE3 and AVX2 files are compiled for x86 only; elsewhere the scalar references are
// the one level built and the tables hold their scalar row alone.
#if defined(__i386__) || defined(__x86_64__)
#define VARNOLT_X86 1
#else
#define VARNOLT_X86 0
#endif
inline constexpr std::size_t kSimdLevelsBuilt = VARNOLT_X86 ? kSimdLevelCount : 1;

// The level in force, chosen once on the first call: the supported level, lowered to the one
// that VARNOLT_SIMD names (scalar, sse2, ssse3, avx2). A name that is unknown or wider than the
// machine supports changes nothing.
SimdLevel simdLevel();

// The widest level this processor and operating system can run. SSE2 is the floor of every
// x86 build (the 32-bit build does its float arithmetic in SSE registers).
SimdLevel supportedSimdLevel();

// A level lowered to what this machine supports.
SimdLevel lowerToSupported(SimdLevel level);

// Every level this machine runs, scalar first.
std::vector<SimdLevel> supportedSimdLevels();

// Parses a level's name; false, leaving *level alone, for anything else.
bool parseSimdLevel(const char* name, SimdLevel* level);

const char* simdLevelName(SimdLevel level);

// The row of a table that has one row per level built, in the order of kSimdLevels, for a
// level lowered to what this machine supports.
template <typename Row, std::size_t rows>
const Row& simdLevelRow(const Row (&byLevel)[rows], SimdLevel level) {
    static_assert(rows == kSimdLevelsBuilt, "one row per level built, scalar first");
    return byLevel[static_cast<std::size_t>(lowerToSupported(level))];
}

}  // namespace varnolt
