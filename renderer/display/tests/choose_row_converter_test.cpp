// The choice of converter from a surface's pixel format at each instruction-set level, and the
// one switch, VARNOLT_SIMD, that lowers the level.
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter_cases.h"

namespace varnolt {
namespace {

// Checks which converter a surface format selects, by running the selected converter rather than
// by trusting its name. A table of formats gives each an expected layout number, which less one is
// the index into converterCases. The first test walks the table at each level this machine
// supports and compares output bytes with the scalar twin's. The second checks that the choice
// without a level equals the choice at simdLevel().
struct FormatCase {
    const char* name;
    uint32_t bitCount;
    uint32_t redMask;
    uint32_t greenMask;
    uint32_t blueMask;
    int layout;  // 1..8, or 0 when the format is refused
};

// Refused rows pair a bit count with masks that do not belong to it, or alter accepted masks: blue
// 0x1FF instead of 0xFF is enough for a refusal. The 5-5-5 masks count only with 16 bits, not 15.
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

// A converter of the right layout gives its twin's bytes for a row of random pixels.
std::vector<uint8_t> convertRandomRow(RowConverter converter, int bytesPerPixel) {
    // With 100 pixels the block loops stop at 96, so the last four go through the scalar remainder
    // and both paths are compared.
    constexpr int32_t count = 100;
    // The fixed seed gives every call the same row, which makes the results of two calls
    // comparable.
    std::mt19937 generator(5);
    std::vector<uint32_t> row(count);
    for (uint32_t& pixel : row) {
        pixel = generator();
    }
    std::vector<uint8_t> bytes(count * bytesPerPixel);
    converter(row.data(), bytes.data(), count);
    return bytes;
}

TEST(RowConverterChoice, MatchesEachFormatToItsLayoutAtEveryLevel) {
    for (SimdLevel level : supportedSimdLevels()) {
        for (const FormatCase& format : formatCases) {
            SCOPED_TRACE(std::string(format.name) + " at " + simdLevelName(level));
            const RowConverter chosen = chooseRowConverterAt(level, format.bitCount, format.redMask,
                                                             format.greenMask, format.blueMask);
            if (format.layout == 0) {
                EXPECT_EQ(nullptr, chosen);
                continue;
            }
            const ConverterCase& layout = converterCases[format.layout - 1];
            ASSERT_NE(nullptr, chosen);
            if (level == SimdLevel::Scalar) {
                EXPECT_EQ(layout.twin, chosen);
            }
            EXPECT_EQ(convertRandomRow(layout.twin, layout.bytesPerPixel),
                      convertRandomRow(chosen, layout.bytesPerPixel));
        }
    }
}

// Each level hands out its own level's converters: a wider level's converter at a narrower
// level would stop a processor without that level on an illegal instruction. SSSE3 has its
// own for the byte shuffles only, AVX2 for every layout but the copy.
TEST(RowConverterChoice, EachLevelHandsOutItsOwnConverters) {
    const struct {
        SimdLevel level;
        RowConverter byLayout[8];
    } rows[] = {
        {SimdLevel::Scalar,
         {convertRow32RgbScalar, convertRow32BgrScalar, convertRow24RgbScalar,
          convertRow24BgrScalar, convertRow565RgbScalar, convertRow565BgrScalar,
          convertRow555RgbScalar, convertRow555BgrScalar}},
#if VARNOLT_X86
        {SimdLevel::Sse2,
         {convertRow32RgbSse2, convertRow32BgrSse2, convertRow24RgbSse2, convertRow24BgrSse2,
          convertRow565RgbSse2, convertRow565BgrSse2, convertRow555RgbSse2, convertRow555BgrSse2}},
        {SimdLevel::Ssse3,
         {convertRow32RgbSse2, convertRow32BgrSsse3, convertRow24RgbSsse3, convertRow24BgrSsse3,
          convertRow565RgbSse2, convertRow565BgrSse2, convertRow555RgbSse2, convertRow555BgrSse2}},
        {SimdLevel::Avx2,
         {convertRow32RgbSse2, convertRow32BgrAvx2, convertRow24RgbAvx2, convertRow24BgrAvx2,
          convertRow565RgbAvx2, convertRow565BgrAvx2, convertRow555RgbAvx2, convertRow555BgrAvx2}},
#endif
    };
    for (const auto& row : rows) {
        if (row.level > supportedSimdLevel()) {
            continue;
        }
        for (int layout = 0; layout < 8; ++layout) {
            const ConverterCase& format = converterCases[layout];
            EXPECT_EQ(chooseRowConverterAt(row.level, format.bitCount, format.redMask,
                                           format.greenMask, format.blueMask),
                      row.byLayout[layout])
                << format.name << " at " << simdLevelName(row.level);
        }
    }
}

// ctest runs this as is and once with each VARNOLT_SIMD level, as a user would force a path.
TEST(RowConverterChoice, FollowsTheLevelInForce) {
    const char* named = std::getenv("VARNOLT_SIMD");
    // The null test comes first because getenv returns null for an unset variable, which strcmp
    // must not receive.
    const bool scalarNamed = named != nullptr && std::strcmp(named, "scalar") == 0;
    if (scalarNamed) {
        EXPECT_EQ(SimdLevel::Scalar, simdLevel());
    }
    for (const FormatCase& format : formatCases) {
        SCOPED_TRACE(format.name);
        const RowConverter chosen =
            chooseRowConverter(format.bitCount, format.redMask, format.greenMask, format.blueMask);
        EXPECT_EQ(chooseRowConverterAt(simdLevel(), format.bitCount, format.redMask,
                                       format.greenMask, format.blueMask),
                  chosen);
        // Layout 0 has no twin and would index converterCases at -1.
        if (scalarNamed && format.layout != 0) {
            EXPECT_EQ(converterCases[format.layout - 1].twin, chosen);
        }
    }
}

}  // namespace
}  // namespace varnolt
