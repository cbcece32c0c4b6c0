// JPEG files that libjpeg writes and stb cannot: CMYK and YCCK as printers' tools write them,
// Adobe's inverted channels included, and progressive ones.
#include <gtest/gtest.h>

#include "picture_file.h"
#include "test_pictures.h"

namespace varnolt {
namespace {

using testing::Bytes;
using testing::InkForm;

TEST(InkJpeg, ShowsInkAsLight) {
    // Four flat 16 x 16 squares side by side, each with its ink (cyan, magenta, yellow, black)
    // and the light expected (blue, green, red).
    struct Square {
        unsigned char ink[4];
        unsigned char light[3];
    };
    const Square squares[4] = {
        {{0, 0, 0, 0}, {255, 255, 255}},
        {{255, 0, 0, 0}, {255, 255, 0}},
        {{0, 0, 0, 128}, {127, 127, 127}},
        {{0, 200, 255, 0}, {0, 55, 255}},
    };
    const int width = 64;
    const int height = 16;
    Bytes ink;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned char* amount = squares[x / 16].ink;
            ink.insert(ink.end(), amount, amount + 4);
        }
    }
    const struct {
        const char* name;
        InkForm form;
    } cases[] = {
        {"Adobe CMYK", InkForm::AdobeCmyk},
        {"Adobe YCCK", InkForm::AdobeYcck},
        {"plain CMYK", InkForm::PlainCmyk},
    };
    testing::ScratchFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::writeFile(folder.file("ink.jpg"),
                           testing::encodeInkJpeg(width, height, ink, c.form));
        PictureFile picture;
        std::string error;
        ASSERT_TRUE(picture.load(folder.file("ink.jpg"), &error)) << error;
        ASSERT_EQ(picture.width(), width);
        ASSERT_EQ(picture.height(), height);
        const Bytes& got = picture.pixels();
        for (int x = 0; x < width; ++x) {
            // Away from the squares' edges, where the colour transform rings.
            if (x % 16 < 3 || x % 16 > 12) {
                continue;
            }
            const int square = x / 16;
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(got[(8 * width + x) * 3 + k], squares[square].light[k], 4)
                    << "x " << x << " channel " << k;
            }
        }
    }
}

std::size_t findFrameHeader(const Bytes& jpeg) {
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC2) {
            return i;
        }
    }
    ADD_FAILURE() << "no progressive frame header";
    return 0;
}

// A progressive file is held whole while it is read; one that claims a huge size is refused
// before that memory is taken, with its size in the message, and a small one reads as usual.
TEST(InkJpeg, ProgressiveJpegNeedsBoundedMemory) {
    const testing::RawPicture small = testing::patternPicture(40, 24);
    Bytes claimsHuge = testing::encodeProgressiveJpeg(small);
    const std::size_t sof = findFrameHeader(claimsHuge);
    claimsHuge[sof + 5] = 0x3E;  // height 0x3E80 = 16000
    claimsHuge[sof + 6] = 0x80;
    claimsHuge[sof + 7] = 0x3E;  // width 16000
    claimsHuge[sof + 8] = 0x80;
    testing::ScratchFolder folder;
    testing::writeFile(folder.file("small.jpg"), testing::encodeProgressiveJpeg(small));
    testing::writeFile(folder.file("huge.jpg"), claimsHuge);
    PictureFile picture;
    std::string error;
    ASSERT_TRUE(picture.load(folder.file("small.jpg"), &error)) << error;
    EXPECT_EQ(picture.width(), 40);
    EXPECT_EQ(picture.height(), 24);
    EXPECT_FALSE(picture.load(folder.file("huge.jpg"), &error));
    EXPECT_EQ(error, "'" + folder.file("huge.jpg") +
                         "' is a 16000 x 16000 JPEG stored in several scans, which needs more "
                         "than 256 MB to decode");
}

}  // namespace
}  // namespace varnolt
