// The fit into a box of the frame: where the picture lands, black elsewhere, and a picture
// that needs no scaling kept to the byte.
#include "picture_fit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace varnolt {
namespace {

std::vector<unsigned char> pattern(int width, int height) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<unsigned char>(i * 7 + i / 3);
    }
    return bytes;
}

const unsigned char* at(const Pixels& frame, int x, int y) {
    return frame.bytes.data() + (static_cast<std::size_t>(y) * kFrameWidth + x) * 3;
}

TEST(PictureFit, APictureOfTheBoxsSizeIsCopiedAsItIs) {
    const FrameBox box{0, 84, 1024, 600};
    const std::vector<unsigned char> picture = pattern(1024, 600);
    for (Fit fit : {Fit::Contain, Fit::Cover}) {
        const Pixels frame = fitPixels(picture.data(), 1024, 600, 1024, 600, fit, box);
        for (int y = 0; y < 600; ++y) {
            ASSERT_EQ(0, std::memcmp(at(frame, 0, 84 + y), picture.data() + y * 1024 * 3, 1024 * 3))
                << "row " << y;
        }
        EXPECT_EQ(at(frame, 512, 83)[0], 0);
        EXPECT_EQ(at(frame, 512, 684)[2], 0);
    }
}

TEST(PictureFit, FitsInsideOrFillsTheBoxAndLeavesTheRestBlack) {
    const std::vector<unsigned char> grey(static_cast<std::size_t>(200) * 100 * 3, 200);
    const FrameBox band{0, 96, 1024, 576};
    // Contain: 2:1 inside 16:9 is 1024 x 512, centred in the band.
    const Pixels contained = fitPixels(grey.data(), 200, 100, 200, 100, Fit::Contain, band);
    EXPECT_EQ(containedBox(200, 100, band), (FrameBox{0, 128, 1024, 512}));
    EXPECT_EQ(at(contained, 512, 127)[1], 0);
    EXPECT_EQ(at(contained, 512, 128)[1], 200);
    EXPECT_EQ(at(contained, 1023, 639)[1], 200);
    EXPECT_EQ(at(contained, 512, 640)[1], 0);
    // Cover: the band filled, nothing outside it.
    const Pixels covered = fitPixels(grey.data(), 200, 100, 200, 100, Fit::Cover, band);
    EXPECT_EQ(at(covered, 0, 96)[1], 200);
    EXPECT_EQ(at(covered, 1023, 671)[1], 200);
    EXPECT_EQ(at(covered, 0, 95)[1], 0);
    EXPECT_EQ(at(covered, 0, 672)[1], 0);
}

}  // namespace
}  // namespace varnolt
