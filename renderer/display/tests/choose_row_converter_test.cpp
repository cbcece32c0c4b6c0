// The choice of converter from a surface's pixel format, and the switch to the scalar twins.
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "converter_cases.h"

namespace varnolt {
namespace {

struct FormatCase {
    const char* name;
    uint32_t bitCount;
    uint32_t redMask;
    uint32_t greenMask;
    uint32_t blueMask;
    int layout;  // 1..8, or 0 when the format is refused
};

const FormatCase formatCases[] = {
    {"32-bit RGB", 32, 0xFF0000, 0xFF00, 0xFF, 1},
    {"32-bit BGR", 32, 0xFF, 0xFF00, 0xFF0000, 2},
    {"24-bit RGB", 24, 0xFF0000, 0xFF00, 0xFF, 3},
    {"24-bit BGR", 24, 0xFF, 0xFF00, 0xFF0000, 4},
    {"16-bit 5-6-5 RGB", 16, 0xF800, 0x7E0, 0x1F, 5},
    {"16-bit 5-6-5 BGR", 16, 0x1F, 0x7E0, 0xF800, 6},
    {"15-bit RGB, reported as 16", 16, 0x7C00, 0x3E0, 0x1F, 7},
    {"15-bit BGR, reported as 16", 16, 0x1F, 0x3E0, 0x7C00, 8},
    {"24-bit with 5-6-5 masks", 24, 0xF800, 0x7E0, 0x1F, 0},
    {"32-bit with 5-6-5 masks", 32, 0xF800, 0x7E0, 0x1F, 0},
    {"16-bit with 8-8-8 masks", 16, 0xFF0000, 0xFF00, 0xFF, 0},
    {"15-bit masks reported as 15", 15, 0x7C00, 0x3E0, 0x1F, 0},
    {"8-bit palette", 8, 0, 0, 0, 0},
    {"32-bit with red and green swapped", 32, 0xFF00, 0xFF0000, 0xFF, 0},
    {"32-bit with masks in the top bytes", 32, 0xFF000000, 0xFF0000, 0xFF00, 0},
    {"32-bit RGB with a stray mask bit", 32, 0xFF0000, 0xFF00, 0x1FF, 0},
    {"all zero", 0, 0, 0, 0, 0},
};

// Leaves the switch as each test found it, so that the environment test still sees the start.
class RowConverterChoice : public testing::Test {
protected:
    void SetUp() override { forcedAtStart = scalarRowConvertersForced(); }
    void TearDown() override { setScalarRowConverters(forcedAtStart); }
    bool forcedAtStart = false;
};

void expectChoices(bool scalarTwins) {
    for (const FormatCase& format : formatCases) {
        SCOPED_TRACE(format.name);
        const RowConverter expected =
            format.layout == 0 ? nullptr
            : scalarTwins      ? converterCases[format.layout - 1].twin
                               : converterCases[format.layout - 1].block;
        EXPECT_EQ(expected, chooseRowConverter(format.bitCount, format.redMask,
                                               format.greenMask, format.blueMask));
    }
}

TEST_F(RowConverterChoice, MatchesEachFormatToItsBlockConverter) {
    setScalarRowConverters(false);
    expectChoices(false);
}

TEST_F(RowConverterChoice, HandsOutTheScalarTwinsWhileForced) {
    setScalarRowConverters(true);
    expectChoices(true);
    setScalarRowConverters(false);
    expectChoices(false);
}

// ctest runs this once as is and once with VARNOLT_SCALAR_CONVERTERS=1.
TEST_F(RowConverterChoice, StartsForcedWhenTheEnvironmentSaysSo) {
    const char* value = std::getenv("VARNOLT_SCALAR_CONVERTERS");
    const bool forcedByEnvironment =
        value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
    EXPECT_EQ(forcedByEnvironment, forcedAtStart);
    expectChoices(forcedByEnvironment);
}

}  // namespace
}  // namespace varnolt
