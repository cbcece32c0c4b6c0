#include "composite.h"

#include <gtest/gtest.h>

#include <vector>

#include "fire_palette.h"
#include "numeric.h"

namespace varnolt {
namespace {

struct CompositeFixture : ::testing::Test {
    Plane heat, burnt;
    FirePalette palette;
    std::vector<uint32_t> desktop = std::vector<uint32_t>(kFramePixels, 0);
    std::vector<uint32_t> frame = std::vector<uint32_t>(kFramePixels, 0x00ABCDEF);

    void SetUp() override { buildFirePalette(palette); }
    void composite() { compositeFrame({heat.data(), burnt.data(), palette, desktop.data()}, frame.data()); }
    // The four output pixels of plane pixel (x, y) in drawing order.
    std::vector<uint32_t> block(int x, int y) const {
        return {frame[2 * y * 1024 + 2 * x], frame[(2 * y + 1) * 1024 + 2 * x],
                frame[2 * y * 1024 + 2 * x + 1], frame[(2 * y + 1) * 1024 + 2 * x + 1]};
    }
};

uint32_t rgb(int r, int g, int b) { return static_cast<uint32_t>(r << 16 | g << 8 | b); }

struct BlendCase {
    const char* name;
    int heat;
    uint32_t desktop;
    bool burnt;
    std::vector<uint32_t> expected;
};

const BlendCase kBlendCases[] = {
    {"full heat covers the desktop", 255, 0xFFFFFF, false,
     {rgb(252, 252, 72), rgb(252, 252, 72), rgb(252, 252, 72), rgb(252, 252, 72)}},
    {"half heat over white", 128, 0xFFFFFF, false,
     {rgb(227, 169, 129), rgb(240, 211, 191), rgb(247, 232, 222), rgb(250, 243, 238)}},
    {"quarter heat over black", 64, 0x000000, false,
     {rgb(11, 3, 0), rgb(2, 0, 0), rgb(0, 0, 0), rgb(0, 0, 0)}},
    {"burnt pixel shows the flame", 128, 0xFFFFFF, true,
     {rgb(200, 84, 4), rgb(200, 84, 4), rgb(200, 84, 4), rgb(200, 84, 4)}},
    {"low heat on a burnt pixel is black", 27, 0xFFFFFF, true, {0, 0, 0, 0}},
    {"half heat over grey", 128, 0x808080, false,
     {rgb(164, 105, 65), rgb(146, 116, 96), rgb(137, 121, 111), rgb(132, 124, 119)}},
    {"half heat over blue", 128, 0x0000FF, false,
     {rgb(100, 42, 129), rgb(50, 21, 191), rgb(25, 10, 222), rgb(12, 5, 238)}},
};

TEST_F(CompositeFixture, BlendCarriesOverFromPixelToPixel) {
    for (const BlendCase& c : kBlendCases) {
        SCOPED_TRACE(c.name);
        std::fill(desktop.begin(), desktop.end(), c.desktop);
        heat[100 * 512 + 40] = static_cast<uint8_t>(c.heat);
        burnt[100 * 512 + 40] = c.burnt ? 1 : 0;
        composite();
        EXPECT_EQ(block(40, 100), c.expected);
    }
}

// Blends are drawn two at a time where a row has more than one; each block of a pair takes its
// own heat, flame and desktop pixels, whatever flames lie between, and the odd fifth blend is
// drawn alone.
TEST_F(CompositeFixture, NeighbouringBlocksInOneRowBlendIndependently) {
    const struct {
        const char* name;
        int firstColumn;
        int step;
    } layouts[] = {{"adjacent columns", 40, 1}, {"every other column", 40, 2},
                   {"across a 16-pixel group", 13, 1}};
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        heat.bytes.assign(heat.bytes.size(), 0);
        burnt.bytes.assign(burnt.bytes.size(), 0);
        const int y = 100;
        int x = layout.firstColumn;
        for (const BlendCase& c : kBlendCases) {
            heat[y * 512 + x] = static_cast<uint8_t>(c.heat);
            burnt[y * 512 + x] = c.burnt ? 1 : 0;
            for (int out : {0, 1, 1024, 1025}) {
                desktop[2 * y * 1024 + 2 * x + out] = c.desktop;
            }
            x += layout.step;
        }
        composite();
        x = layout.firstColumn;
        for (const BlendCase& c : kBlendCases) {
            EXPECT_EQ(block(x, y), c.expected) << c.name;
            x += layout.step;
        }
    }
}

TEST_F(CompositeFixture, CarryOverUsesEachOutputPixelsOwnDesktopPixel) {
    heat[0] = 128;
    desktop[0] = 0xFFFFFF;  // (0, 0) white, the others black
    composite();
    const float alpha = 128.0f / 255.0f;
    const int first = floorToInt(static_cast<float>(200.0 * alpha + 255.0 * (1.0f - alpha)));
    const int second = floorToInt(static_cast<float>(first * static_cast<double>(alpha)));
    EXPECT_EQ(frame[0] >> 16, static_cast<uint32_t>(first));
    EXPECT_EQ(frame[1024] >> 16, static_cast<uint32_t>(second));
}

// Enough blends in a row to fill every batch width the drawing uses, flames and cold pixels
// between them, each block checked against the blend worked out here one pixel at a time.
TEST_F(CompositeFixture, EveryBlockOfACrowdedRowIsItsOwn) {
    for (int i = 0; i < kFramePixels; ++i) {
        desktop[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
    }
    const int y = 7;
    for (int x = 0; x < 40; ++x) {
        heat[y * 512 + x] = x % 5 == 4 ? 0 : static_cast<uint8_t>(37 * x + 11);
        burnt[y * 512 + x] = x % 7 == 3 ? 1 : 0;
    }
    composite();
    for (int x = 0; x < 40; ++x) {
        SCOPED_TRACE(x);
        const int h = heat[y * 512 + x];
        const Rgb flame = palette[h];
        std::vector<uint32_t> expected(4, 0x00ABCDEF);
        if (h != 0 && burnt[y * 512 + x] != 0) {
            expected.assign(4, rgb(flame.r, flame.g, flame.b));
        } else if (h != 0) {
            const float a = static_cast<float>(h) / 255.0f;
            const double alpha = a, inv = 1.0f - a;
            int c[3] = {flame.r, flame.g, flame.b};
            const int outs[4] = {2 * y * 1024 + 2 * x, (2 * y + 1) * 1024 + 2 * x, 2 * y * 1024 + 2 * x + 1,
                                 (2 * y + 1) * 1024 + 2 * x + 1};
            for (int k = 0; k < 4; ++k) {
                for (int ch = 0; ch < 3; ++ch) {
                    const uint32_t d = (desktop[outs[k]] >> (16 - 8 * ch)) & 0xFF;
                    c[ch] = static_cast<int>(static_cast<float>(c[ch] * alpha + d * inv));
                }
                expected[k] = rgb(c[0], c[1], c[2]);
            }
        }
        EXPECT_EQ(block(x, y), expected);
    }
}

TEST_F(CompositeFixture, ColdPixelsKeepWhatTheFrameShowed) {
    composite();
    for (uint32_t p : frame) {
        ASSERT_EQ(p, 0x00ABCDEFu);
    }
}

TEST(CopyDesktopToFrame, CopiesTheDesktopView) {
    std::vector<uint32_t> desktop(kFramePixels), frame(kFramePixels, 1);
    for (int i = 0; i < kFramePixels; ++i) {
        desktop[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
    }
    copyDesktopToFrame(desktop.data(), frame.data());
    EXPECT_EQ(frame, desktop);
}

}  // namespace
}  // namespace varnolt
