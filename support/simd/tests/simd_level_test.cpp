#include "simd_level.h"

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace varnolt {
namespace {

TEST(SimdLevel, NamesRoundTripAndUnknownNamesAreRefused) {
    for (SimdLevel level : kSimdLevels) {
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

// The build runs the per-level tests by the names it lists itself (VARNOLT_SIMD_LEVELS): a
// level missing there would never be tested on its own.
TEST(SimdLevel, TheBuildListsEveryLevelInOrder) {
    std::string names;
    for (SimdLevel level : kSimdLevels) {
        names += (names.empty() ? "" : ",") + std::string(simdLevelName(level));
    }
    EXPECT_EQ(names, VARNOLT_SIMD_LEVEL_NAMES);
}

TEST(SimdLevel, NeverWiderThanSupported) {
#if VARNOLT_X86
    EXPECT_GE(supportedSimdLevel(), SimdLevel::Sse2);
#endif
    EXPECT_LE(simdLevel(), supportedSimdLevel());
}

// The levels a machine runs are scalar up to the supported one, and a table's row is the one
// of the level asked for, or of the supported one where the machine has less.
TEST(SimdLevel, SupportedLevelsAndTableRowsStopAtTheMachine) {
    std::vector<SimdLevel> expected;
    for (SimdLevel level : kSimdLevels) {
        if (level <= supportedSimdLevel()) {
            expected.push_back(level);
        }
        EXPECT_EQ(lowerToSupported(level),
                  level <= supportedSimdLevel() ? level : supportedSimdLevel())
            << simdLevelName(level);
    }
    EXPECT_EQ(supportedSimdLevels(), expected);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(expected.front(), SimdLevel::Scalar);

#if VARNOLT_X86
    constexpr const char* rows[] = {"scalar row", "sse2 row", "ssse3 row", "avx2 row"};
#else
    constexpr const char* rows[] = {"scalar row"};
#endif
    for (SimdLevel level : kSimdLevels) {
        EXPECT_EQ(simdLevelRow(rows, level),
                  std::string(simdLevelName(lowerToSupported(level))) + " row")
            << simdLevelName(level);
    }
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
