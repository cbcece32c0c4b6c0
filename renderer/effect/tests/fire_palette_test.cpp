#include "fire_palette.h"

#include <gtest/gtest.h>

namespace varnolt {
namespace {

TEST(FirePalette, RunsFromBlackToPaleYellow) {
    FirePalette palette;
    buildFirePalette(palette);
    struct Case {
        int heat;
        int r, g, b;
    };
    const Case cases[] = {
        {0, 0, 0, 0},        {27, 0, 0, 0},       {28, 4, 0, 0},       {44, 16, 4, 0},
        {64, 44, 12, 0},     {110, 160, 56, 4},   {128, 200, 84, 4},   {200, 248, 196, 20},
        {252, 252, 252, 60}, {253, 252, 252, 72}, {255, 252, 252, 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heat);
        EXPECT_EQ(palette[c.heat].r, c.r);
        EXPECT_EQ(palette[c.heat].g, c.g);
        EXPECT_EQ(palette[c.heat].b, c.b);
    }
    for (int h = 1; h < 256; ++h) {
        EXPECT_GE(palette[h].r, palette[h - 1].r);
        EXPECT_GE(palette[h].g, palette[h - 1].g);
        EXPECT_GE(palette[h].b, palette[h - 1].b);
    }
}

}  // namespace
}  // namespace varnolt
