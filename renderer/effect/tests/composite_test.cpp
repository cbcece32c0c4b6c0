#include "composite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fire_palette.h"
#include "level_kernels.h"
#include "numeric.h"
#include "random.h"

namespace varnolt {
namespace {

struct CompositeFixture : ::testing::Test {
    const EffectKernels kernels = chooseEffectKernels();
    Plane heat, burnt;
    FirePalette palette;
    std::vector<uint32_t> desktop = std::vector<uint32_t>(kFramePixels, 0);
    std::vector<uint32_t> frame = std::vector<uint32_t>(kFramePixels, 0x00ABCDEF);

    void SetUp() override { buildFirePalette(palette); }
    void composite() {
        compositeFrame({heat.data(), burnt.data(), palette, desktop.data()}, frame.data(), kernels);
    }
    // The four output pixels of plane pixel (x, y) in drawing order.
    std::vector<uint32_t> block(int x, int y) const {
        return {frame[2 * y * 1024 + 2 * x], frame[(2 * y + 1) * 1024 + 2 * x],
                frame[2 * y * 1024 + 2 * x + 1], frame[(2 * y + 1) * 1024 + 2 * x + 1]};
    }
    // What block(x, y) must hold after compositing, worked out one pixel at a time in double,
    // given what it held before.
    std::vector<uint32_t> expectedBlock(int x, int y, const std::vector<uint32_t>& before) const;
};

uint32_t rgb(int r, int g, int b) { return static_cast<uint32_t>(r << 16 | g << 8 | b); }

std::vector<uint32_t> CompositeFixture::expectedBlock(int x, int y,
                                                      const std::vector<uint32_t>& before) const {
    const int h = heat[y * 512 + x];
    const Rgb flame = palette[h];
    if (h == 0) {
        return before;
    }
    if (burnt[y * 512 + x] != 0) {
        return std::vector<uint32_t>(4, rgb(flame.r, flame.g, flame.b));
    }
    const float a = static_cast<float>(h) / 255.0f;
    const double alpha = a, inv = 1.0f - a;
    int c[3] = {flame.r, flame.g, flame.b};
    const int outs[4] = {2 * y * 1024 + 2 * x, (2 * y + 1) * 1024 + 2 * x, 2 * y * 1024 + 2 * x + 1,
                         (2 * y + 1) * 1024 + 2 * x + 1};
    std::vector<uint32_t> expected(4);
    for (int k = 0; k < 4; ++k) {
        for (int ch = 0; ch < 3; ++ch) {
            const uint32_t d = (desktop[outs[k]] >> (16 - 8 * ch)) & 0xFF;
            c[ch] = static_cast<int>(static_cast<float>(c[ch] * alpha + d * inv));
        }
        expected[k] = rgb(c[0], c[1], c[2]);
    }
    return expected;
}

struct BlendCase {
    const char* name;
    int heat;
    uint32_t desktop;
    bool burnt;
    std::vector<uint32_t> expected;
};

// clang-format off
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
// clang-format on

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
    } layouts[] = {{"adjacent columns", 40, 1},
                   {"every other column", 40, 2},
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
        EXPECT_EQ(block(x, y), expectedBlock(x, y, std::vector<uint32_t>(4, 0x00ABCDEF)));
    }
}

// The whole plane at once: heat of every value, 255 and cold pixels among them, flames and
// blends mixed in every pattern, so that the blend batches fill across rows and the last one
// of the frame is short.
TEST_F(CompositeFixture, EveryBlockOfARandomPlaneIsItsOwn) {
    Random random;
    const auto draw = [&random] {
        return static_cast<uint32_t>(random.next()) << 15 | static_cast<uint32_t>(random.next());
    };
    for (int i = 0; i < kFramePixels; ++i) {
        desktop[i] = draw() & 0xFFFFFF;
        frame[i] = draw() & 0xFFFFFF;
    }
    for (int i = 0; i < kPlaneSize; ++i) {
        const uint32_t bits = draw();
        heat[i] = bits % 3 == 0 ? 0 : bits % 17 == 0 ? 255 : static_cast<uint8_t>(bits >> 8);
        burnt[i] = (bits >> 16) % 3 == 0 ? 1 : 0;
    }
    const std::vector<uint32_t> before = frame;
    composite();
    int wrong = 0;
    for (int y = 0; y < kPlaneHeight; ++y) {
        for (int x = 0; x < kPlaneWidth; ++x) {
            const int outs[4] = {2 * y * 1024 + 2 * x, (2 * y + 1) * 1024 + 2 * x,
                                 2 * y * 1024 + 2 * x + 1, (2 * y + 1) * 1024 + 2 * x + 1};
            const std::vector<uint32_t> expected = expectedBlock(
                x, y, {before[outs[0]], before[outs[1]], before[outs[2]], before[outs[3]]});
            if (block(x, y) != expected && ++wrong <= 5) {
                ADD_FAILURE() << "block (" << x << ", " << y << ") heat " << int{heat[y * 512 + x]}
                              << " burnt " << int{burnt[y * 512 + x]};
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

// One step of the blend for every heat that blends, every carried channel value and every
// desktop channel value, as the SIMD level in force works it out (in integers), against the
// double arithmetic.
TEST_F(CompositeFixture, EveryBlendStepMatchesTheDoubleArithmetic) {
    std::vector<uint8_t> heats(65536), carried(65536), desktops(65536), results(65536);
    for (int i = 0; i < 65536; ++i) {
        carried[i] = static_cast<uint8_t>(i >> 8);
        desktops[i] = static_cast<uint8_t>(i);
    }
    const fixtures::BlendSteps blendSteps = simdLevelRow(fixtures::blendStepsByLevel, simdLevel());
    int wrong = 0;
    for (int h = 1; h < 255; ++h) {
        std::fill(heats.begin(), heats.end(), static_cast<uint8_t>(h));
        blendSteps(heats.data(), carried.data(), desktops.data(), results.data(), 65536);
        const float a = static_cast<float>(h) / 255.0f;
        const double alpha = a, inv = 1.0f - a;
        for (int i = 0; i < 65536; ++i) {
            const int expected =
                static_cast<int>(static_cast<float>(carried[i] * alpha + desktops[i] * inv));
            if (results[i] != expected && ++wrong <= 5) {
                ADD_FAILURE() << "heat " << h << " carried " << int{carried[i]} << " desktop "
                              << int{desktops[i]} << ": " << int{results[i]} << " instead of "
                              << expected;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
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
