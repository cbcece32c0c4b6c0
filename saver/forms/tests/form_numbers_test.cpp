#include "form_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace varnolt {
namespace {

TEST(FormNumbers, RoundHalvesToEvenAndFailOutsideTheField) {
    struct Case {
        double value;
        std::optional<int16_t> int16;
        std::optional<int32_t> int32;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {2.5, 2, 2},
        {3.5, 4, 4},
        {-2.5, -2, -2},
        {-3.5, -4, -4},
        {0.5, 0, 0},
        {-0.5, 0, 0},
        {1.4999999, 1, 1},
        {1.5000001, 2, 2},
        {32767, 32767, 32767},
        {32767.5, std::nullopt, 32768},
        {32768, std::nullopt, 32768},
        {-32768, -32768, -32768},
        {-32768.5, -32768, -32768},
        {-32769, std::nullopt, -32769},
        {15360, 15360, 15360},
        {2147483647.0, std::nullopt, 2147483647},
        {2147483647.5, std::nullopt, std::nullopt},
        {-2147483648.5, std::nullopt, INT32_MIN},
        {nan, std::nullopt, std::nullopt},
        {inf, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(toInt16(c.value), c.int16);
        EXPECT_EQ(toInt32(c.value), c.int32);
    }
}

TEST(FormNumbers, ConvertsTwipsAtTheScreensResolution) {
    EXPECT_EQ(twipsPerPixel(96), 15.0);
    EXPECT_EQ(twipsPerPixel(120), 12.0);
    EXPECT_EQ(twipsPerPixel(192), 7.5);
    EXPECT_EQ(twipsPerPixel(0), 15.0);
    EXPECT_EQ(twipsToPixels(15360, 15.0), 1024);
    EXPECT_EQ(twipsToPixels(6270, 15.0), 418);
    EXPECT_EQ(twipsToPixels(37.5, 15.0), 2);  // 2.5 pixels, halves to even
    EXPECT_EQ(twipsToPixels(52.5, 15.0), 4);
    EXPECT_EQ(twipsToPixels(1e300, 15.0), std::nullopt);
}

}  // namespace
}  // namespace varnolt
