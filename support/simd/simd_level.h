// Which instruction-set level the effect and the row converters run at: the widest that the
// processor and the operating system support, or a narrower one named by VARNOLT_SIMD, so that
// every path can be run and checked on one machine. Every level gives the same results.
#pragma once

namespace varnolt {

enum class SimdLevel { Scalar, Sse2, Ssse3, Avx2 };

// The level in force, chosen once on the first call: the supported level, lowered to the one
// that VARNOLT_SIMD names (scalar, sse2, ssse3, avx2). A name that is unknown or wider than the
// machine supports changes nothing.
SimdLevel simdLevel();

// The widest level this processor and operating system can run. SSE2 is the floor of every
// build (the 32-bit build does its float arithmetic in SSE registers).
SimdLevel supportedSimdLevel();

// Parses a level's name; false, leaving *level alone, for anything else.
bool parseSimdLevel(const char* name, SimdLevel* level);

const char* simdLevelName(SimdLevel level);

}  // namespace varnolt
