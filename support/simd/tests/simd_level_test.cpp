#include "simd_level.h"

#include <cstdlib>
#include <initializer_list>

#include <gtest/gtest.h>

namespace varnolt {
namespace {

TEST(SimdLevel, NamesRoundTripAndUnknownNamesAreRefused) {
    for (SimdLevel level :
         {SimdLevel::Scalar, SimdLevel::Sse2, SimdLevel::Ssse3, SimdLevel::Avx2}) {
        SimdLevel parsed = SimdLevel::Avx2;
        ASSERT_TRUE(parseSimdLevel(simdLevelName(level), &parsed)) << simdLevelName(level);
        EXPECT_EQ(parsed, level);
    }
    for (const char* name : {"", "SSE2", "avx", "avx512", " sse2"}) {
        SimdLevel parsed = SimdLevel::Ssse3;
        EXPECT_FALSE(parseSimdLevel(name, &parsed)) << "'" << name << "'";
        EXPECT_EQ(parsed, SimdLevel::Ssse3);
    }
    SimdLevel untouched = SimdLevel::Sse2;
    EXPECT_FALSE(parseSimdLevel(nullptr, &untouched));
}

TEST(SimdLevel, NeverWiderThanSupported) {
#if defined(__i386__) || defined(__x86_64__)
    EXPECT_GE(supportedSimdLevel(), SimdLevel::Sse2);
#endif
    EXPECT_LE(simdLevel(), supportedSimdLevel());
}

// Run once more with VARNOLT_SIMD set (see CMakeLists.txt), as a user would force a path.
TEST(SimdLevel, NamedLevelLowersTheChoice) {
    SimdLevel asked;
    if (!parseSimdLevel(std::getenv("VARNOLT_SIMD"), &asked)) {
        EXPECT_EQ(simdLevel(), supportedSimdLevel());
        return;
    }
    EXPECT_EQ(simdLevel(), asked < supportedSimdLevel() ? asked : supportedSimdLevel());
}

}  // namespace
}  // namespace varnolt
