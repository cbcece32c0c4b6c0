// The part of the frame a window shows, and how it is scaled to the window.
#include "frame_view.h"

#include <gtest/gtest.h>

namespace varnolt {
namespace {

// Pins the geometry that fits the 1024 by 768 frame to windows of other sizes. viewOf picks the
// centred part of the frame that has the window's shape, and its result feeds the other two
// functions. transformOf expresses it as a scale and an offset from window to frame pixels, while
// nearestSamplesOf lists the frame column and row to show for each window column and row.
TEST(FrameView, ShowsWhereAPictureOfTheWindowsShapeLands) {
    struct Case {
        const char* name;
        int width;
        int height;
        FrameBox box;
        bool scaled;
    };
    // Full HD keeps the whole width, so the height is 1024 * 1080 / 1920 = 576 and the top (768 -
    // 576) / 2 = 96. At 565 by 317 the height 574.5 rounds to 575 and the top 96.5 drops to 96. At
    // 16384 by 1 the height would come to 0 and is held at 1.
    const Case cases[] = {
        {"the frame's own size, unscaled", 1024, 768, {0, 0, 1024, 768}, false},
        {"full HD: a band across", 1920, 1080, {0, 96, 1024, 576}, true},
        {"the settings' preview", 565, 317, {0, 96, 1024, 575}, true},
        {"a portrait monitor: a band down", 1080, 1920, {296, 0, 432, 768}, true},
        {"small but of the frame's shape", 800, 600, {0, 0, 1024, 768}, true},
        {"fits inside as it is", 1024, 600, {0, 84, 1024, 600}, false},
        {"one pixel", 1, 1, {128, 0, 768, 768}, true},
        {"wider than any", 16384, 1, {0, 383, 1024, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameView view = viewOf(c.width, c.height);
        EXPECT_EQ(view.box, c.box) << view.box.left << "," << view.box.top << " " << view.box.width
                                   << "x" << view.box.height;
        // Scaling depends on size and not on shape: 800 by 600 shows the entire frame yet is
        // scaled, while 1024 by 600 cuts a band and is not.
        EXPECT_EQ(view.scaled(), c.scaled);
    }
}

TEST(FrameView, TheTransformMapsTheWindowOntoTheBox) {
    const ViewTransform map = transformOf(viewOf(1920, 1080));
    EXPECT_DOUBLE_EQ(map.scaleX, 1024.0 / 1920);
    EXPECT_DOUBLE_EQ(map.scaleY, 576.0 / 1080);
    EXPECT_DOUBLE_EQ(map.left, 0);
    EXPECT_DOUBLE_EQ(map.top, 96);
    // The window's far corner lands on the box's far corner.
    EXPECT_DOUBLE_EQ(map.scaleX * 1920 + map.left, 1024);
    EXPECT_DOUBLE_EQ(map.scaleY * 1080 + map.top, 96 + 576);
}

TEST(FrameView, NearestSamplesStayInsideTheBoxAndCoverIt) {
    for (const auto& [width, height] :
         {std::pair{1920, 1080}, std::pair{565, 317}, std::pair{1080, 1920}, std::pair{3, 2}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const FrameView view = viewOf(width, height);
        const NearestSamples samples = nearestSamplesOf(view);
        ASSERT_EQ(samples.columns.size(), static_cast<std::size_t>(width));
        ASSERT_EQ(samples.rows.size(), static_cast<std::size_t>(height));
        // Samples may repeat or skip frame columns but must not run backwards, or the picture
        // would fold over itself.
        for (std::size_t i = 1; i < samples.columns.size(); ++i) {
            EXPECT_LE(samples.columns[i - 1], samples.columns[i]);
        }
        EXPECT_GE(samples.columns.front(), view.box.left);
        // The box's right edge is exclusive: a box at 296 that is 432 wide ends with column 727.
        EXPECT_LT(samples.columns.back(), view.box.left + view.box.width);
        EXPECT_GE(samples.rows.front(), view.box.top);
        EXPECT_LT(samples.rows.back(), view.box.top + view.box.height);
    }
    // Doubling: window pixels 0 and 1 both show frame pixel 0, 2 and 3 frame pixel 1.
    FrameView doubled{2048, 1536, FrameBox{}};
    const NearestSamples samples = nearestSamplesOf(doubled);
    EXPECT_EQ(samples.columns[0], 0);
    EXPECT_EQ(samples.columns[1], 0);
    EXPECT_EQ(samples.columns[2], 1);
    EXPECT_EQ(samples.columns[2047], 1023);
}

}  // namespace
}  // namespace varnolt
