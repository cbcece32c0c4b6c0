// CMYK and YCCK JPEG files as printers' tools write them, Adobe's inverted channels included.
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
        testing::writeFile(folder.file("ink.jpg"), testing::encodeInkJpeg(width, height, ink, c.form));
        PictureFile picture;
        std::string error;
        ASSERT_TRUE(picture.load(folder.file("ink.jpg"), &error)) << error;
        ASSERT_EQ(picture.width(), width);
        ASSERT_EQ(picture.height(), height);
        Bytes got(static_cast<std::size_t>(width) * height * 3);
        picture.copyPixelsTo(got.data());
        for (int x = 0; x < width; ++x) {
            // Away from the squares' edges, where the colour transform rings.
            if (x % 16 < 3 || x % 16 > 12) {
                continue;
            }
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(got[(8 * width + x) * 3 + k], squares[x / 16].light[k], 4)
                    << "x " << x << " channel " << k;
            }
        }
    }
}

}  // namespace
}  // namespace varnolt
