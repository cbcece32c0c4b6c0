#include "burn_effect.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

#include "effect_fixtures.h"
#include "frame_hash.h"

namespace varnolt {
namespace {

using fixtures::SyntheticDesktop;
using fixtures::patternColour;

CoolingMap flatCooling(int level) {
    CoolingMap map;
    map.width = 128;
    map.height = 200;
    map.texels.assign(128 * 200, static_cast<uint32_t>(level) * 65793u);
    return map;
}

struct Burn {
    std::unique_ptr<BurnEffect> effect = std::make_unique<BurnEffect>();
    std::vector<uint32_t> frame = std::vector<uint32_t>(kFramePixels, 0xDEADBEEF);

    explicit Burn(const DesktopPicture& desktop, CoolingMap cooling = flatCooling(3)) {
        effect->init(frame.data(), desktop, std::move(cooling));
    }
    uint64_t next() {
        effect->renderFrame(frame.data());
        return frameHash(frame.data(), frame.size());
    }
};

TEST(BurnEffect, InitShowsTheDesktopAndFillsTheTables) {
    const SyntheticDesktop desktop(1280, 1024, patternColour);
    Burn burn(desktop);
    const BurnEffect& e = *burn.effect;
    for (uint8_t flag : e.cells.active) {
        ASSERT_EQ(flag, 1);
    }
    EXPECT_EQ(std::accumulate(e.heat.bytes.begin(), e.heat.bytes.end(), 0), 0);
    EXPECT_EQ(std::accumulate(e.warpedHeat.bytes.begin(), e.warpedHeat.bytes.end(), 0), 0);
    // A wider desktop is read with its own row length: its top-left corner, undistorted.
    for (int y = 0; y < kFrameHeight; y += 37) {
        for (int x = 0; x < kFrameWidth; x += 41) {
            ASSERT_EQ(burn.frame[y * 1024 + x], patternColour(x, y)) << x << "," << y;
        }
    }
}

TEST(BurnEffect, FirstFrameDrawsInTheDocumentedOrder) {
    const SyntheticDesktop desktop(1024, 768, patternColour);
    Burn burn(desktop);
    burn.next();
    const BurnEffect& e = *burn.effect;
    // Burn front: 41, 18467, 6334; heat step: 26500, 19169, 15724.
    Random expected;
    for (int draw : {41, 18467, 6334, 26500, 19169, 15724}) {
        EXPECT_EQ(expected.next(), draw);
    }
    EXPECT_EQ(e.random.state, expected.state);
    EXPECT_EQ(e.ignitionOffset, kCentreOffset);
    EXPECT_EQ(e.front.length(), 1u);
    ASSERT_EQ(e.sparks.count, 1);
    EXPECT_EQ(e.sparks.slots[0].y, 191.30000305f);
    // The heat that rose from the centre shows in the frame.
    int changed = 0;
    for (int y = 0; y < kFrameHeight; ++y) {
        for (int x = 0; x < kFrameWidth; ++x) {
            changed += burn.frame[y * 1024 + x] != patternColour(x, y);
        }
    }
    EXPECT_GT(changed, 0);
    EXPECT_LT(changed, 100);
}

// ctest runs this as is and once with each VARNOLT_SIMD level: the effect takes the kernels of
// the level in force, so that each of those runs burns at its own level.
TEST(BurnEffect, TakesTheKernelsOfTheLevelInForce) {
    const BurnEffect effect;
    const EffectKernels inForce = chooseEffectKernelsAt(simdLevel());
    EXPECT_EQ(effect.kernels.diffuseRows, inForce.diffuseRows);
    EXPECT_EQ(effect.kernels.meshSprings, inForce.meshSprings);
    EXPECT_EQ(effect.kernels.warp, inForce.warp);
    EXPECT_EQ(effect.kernels.compositeRows, inForce.compositeRows);
}

TEST(BurnEffect, RunsAreReproducibleAndIndependent) {
    const SyntheticDesktop desktop(1024, 768, patternColour);
    Burn alone(desktop);
    std::vector<uint64_t> hashes;
    for (int i = 0; i < 120; ++i) {
        hashes.push_back(alone.next());
    }
    // Two effects advanced in turn give the frames of one alone.
    Burn first(desktop), second(desktop);
    for (int i = 0; i < 120; ++i) {
        ASSERT_EQ(first.next(), hashes[i]) << "frame " << i + 1;
        ASSERT_EQ(second.next(), hashes[i]) << "frame " << i + 1;
    }
}

// The image canvas after a failed capture: it keeps its size and holds no pixels.
class PictureWithoutPixels final : public DesktopPicture {
public:
    PictureWithoutPixels(int width, int height) : width_(width), height_(height) {}
    int width() const override { return width_; }
    int height() const override { return height_; }
    void copyPixelsTo(unsigned char*) const override {}

private:
    int width_, height_;
};

// Whatever the picture does not cover burns as black: every frame is that of a full-size
// desktop that shows the picture and is black elsewhere.
TEST(BurnEffect, SmallOrMissingPicturesBurnOnBlack) {
    const auto white = [](int, int) { return 0xFFFFFFu; };
    const SyntheticDesktop oneWhitePixel(1, 1, white), oddWidth(1366, 5, white),
        smaller(800, 600, white), empty(0, 0, white), negative(-5, 10, white);
    const PictureWithoutPixels failedCapture(1280, 1024);
    const struct {
        const char* name;
        const DesktopPicture& picture;
        int coveredWidth, coveredHeight;
    } cases[] = {{"one pixel", oneWhitePixel, 1, 1}, {"odd width", oddWidth, 1024, 5},
                 {"smaller", smaller, 800, 600},     {"empty", empty, 0, 0},
                 {"negative", negative, 0, 0},       {"no pixels", failedCapture, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SyntheticDesktop fullSize(kFrameWidth, kFrameHeight, [&c](int x, int y) {
            return x < c.coveredWidth && y < c.coveredHeight ? 0xFFFFFFu : 0u;
        });
        Burn burn(c.picture), expected(fullSize);
        ASSERT_EQ(burn.frame, expected.frame) << "the desktop drawn by init";
        for (int i = 1; i <= 30; ++i) {
            ASSERT_EQ(burn.next(), expected.next()) << "frame " << i;
        }
    }
}

TEST(BurnEffect, BurnsThroughAndStartsAgain) {
    const SyntheticDesktop desktop(1024, 768, patternColour);
    Burn burn(desktop, flatCooling(4));
    int frame = 0;
    while (burn.effect->front.head != nullptr || frame == 0) {
        burn.next();
        ++frame;
        ASSERT_LT(frame, 5000);
    }
    const auto& map = burn.effect->burntMap.bytes;
    EXPECT_EQ(std::accumulate(map.begin(), map.begin() + kPlaneSize, 0), 196098);
    EXPECT_GT(frame, 1000);
    burn.next();
    EXPECT_EQ(std::accumulate(map.begin(), map.begin() + kPlaneSize, 0), 1789);
}

}  // namespace
}  // namespace varnolt
