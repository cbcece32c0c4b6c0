#include "credit_palette.h"

#include <gtest/gtest.h>

namespace varnolt {
namespace {

TEST(CreditPalette, FourRampsOfSixtyFour) {
    CreditPalette palette;
    buildCreditPalette(palette);
    struct Case {
        int i;
        int r, g, b;
    };
    const Case cases[] = {
        {0, 0, 0, 0},       {1, 4, 0, 0},         {63, 252, 0, 0},      {64, 255, 0, 0},
        {127, 255, 252, 0}, {128, 255, 255, 0},   {191, 255, 255, 252}, {192, 0, 0, 0},
        {193, 4, 4, 4},     {255, 252, 252, 252},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.i);
        EXPECT_EQ(palette[c.i].r, c.r);
        EXPECT_EQ(palette[c.i].g, c.g);
        EXPECT_EQ(palette[c.i].b, c.b);
    }
}

}  // namespace
}  // namespace varnolt
