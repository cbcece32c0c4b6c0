// Whole pictures for a reader that scales them: every pixel kept, a JPEG turned upright by its
// Exif orientation and shrunk while decoding no further than asked, and a size bound.
#include <functional>

#include <gtest/gtest.h>

#include "picture_file.h"
#include "test_pictures.h"

namespace varnolt {
namespace {

using testing::Bytes;
using testing::RawPicture;
using testing::ScratchFolder;

// The picture's pixel (x, y) as red, green, blue.
const unsigned char* at(const RawPicture& p, int x, int y) {
    return &p.pixels[(static_cast<std::size_t>(y) * p.width + x) * 3];
}

RawPicture remapped(const RawPicture& p, int width, int height,
                    const std::function<std::pair<int, int>(int, int)>& source) {
    RawPicture out{width, height, 3, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            auto [sx, sy] = source(x, y);
            out.pixels.insert(out.pixels.end(), at(p, sx, sy), at(p, sx, sy) + 3);
        }
    }
    return out;
}

// A quarter turn clockwise: the left column becomes the top row.
RawPicture turnedClockwise(const RawPicture& p) {
    return remapped(p, p.height, p.width, [&](int x, int y) {
        return std::pair{y, p.height - 1 - x};
    });
}

RawPicture mirrored(const RawPicture& p) {
    return remapped(p, p.width, p.height, [&](int x, int y) {
        return std::pair{p.width - 1 - x, y};
    });
}

// What a camera stores for an upright scene under each orientation: the scene turned and
// mirrored the other way round from how the viewer shows the stored pixels.
RawPicture storedFor(const RawPicture& upright, int orientation) {
    const RawPicture& u = upright;
    switch (orientation) {
        case 2:
            return mirrored(u);
        case 3:
            return turnedClockwise(turnedClockwise(u));
        case 4:
            return mirrored(turnedClockwise(turnedClockwise(u)));
        case 5:
            return mirrored(turnedClockwise(u));
        case 6:
            return turnedClockwise(turnedClockwise(turnedClockwise(u)));
        case 7:
            return mirrored(turnedClockwise(turnedClockwise(turnedClockwise(u))));
        case 8:
            return turnedClockwise(u);
        default:
            return u;
    }
}

// Three columns and two rows of flat 16 x 16 squares, six colours: any turn or mirror shows.
RawPicture squares() {
    static const unsigned char colours[6][3] = {{220, 30, 30},  {30, 200, 40},  {30, 40, 220},
                                                {230, 220, 40}, {200, 40, 210}, {40, 210, 220}};
    RawPicture p{48, 32, 3, {}};
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 48; ++x) {
            const unsigned char* c = colours[y / 16 * 3 + x / 16];
            p.pixels.insert(p.pixels.end(), c, c + 3);
        }
    }
    return p;
}

// The centre of each 16 x 16 square, blue-green-red as loaded, against the expected RGB.
void expectSquaresLike(const PictureFile& loaded, const RawPicture& expected) {
    ASSERT_EQ(loaded.width(), expected.width);
    ASSERT_EQ(loaded.height(), expected.height);
    for (int y = 8; y < expected.height; y += 16) {
        for (int x = 8; x < expected.width; x += 16) {
            const unsigned char* got =
                &loaded.pixels()[(static_cast<std::size_t>(y) * loaded.width() + x) * 3];
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(got[2 - c], at(expected, x, y)[c], 8)
                    << "square at " << x << ", " << y << ", channel " << c;
            }
        }
    }
}

TEST(WholePicture, JpegIsTurnedUprightByItsExifOrientation) {
    if (!PictureFile::readsJpeg()) {
        GTEST_SKIP() << "this build reads no JPEG";
    }
    const RawPicture upright = squares();
    ScratchFolder folder;
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        const RawPicture stored = storedFor(upright, orientation);
        testing::writeFile(folder.file("photo.jpg"),
                           testing::withExifOrientation(testing::encodeJpeg(stored), orientation,
                                                        orientation % 2 == 0));
        PictureFile whole;
        std::string error;
        ASSERT_TRUE(whole.loadWhole(folder.file("photo.jpg"), NeededSize(), &error)) << error;
        EXPECT_EQ(whole.orientation(), orientation);
        expectSquaresLike(whole, upright);
        // The saver's top-left region shows the pixels as stored.
        PictureFile region;
        ASSERT_TRUE(region.load(folder.file("photo.jpg"), &error)) << error;
        EXPECT_EQ(region.orientation(), orientation);
        expectSquaresLike(region, stored);
    }
}

TEST(WholePicture, JpegOrientationIsFoundPastAnXmpSegment) {
    if (!PictureFile::readsJpeg()) {
        GTEST_SKIP() << "this build reads no JPEG";
    }
    const RawPicture upright = squares();
    Bytes jpeg = testing::withExifOrientation(testing::encodeJpeg(storedFor(upright, 6)), 6);
    // Editors write their XMP packet, also an APP1 segment, ahead of the camera's Exif one.
    static const char kXmp[] = "http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>";
    const unsigned char length = sizeof kXmp - 1 + 2;
    Bytes segment{0xFF, 0xE1, 0, length};
    segment.insert(segment.end(), kXmp, kXmp + sizeof kXmp - 1);
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    ScratchFolder folder;
    testing::writeFile(folder.file("photo.jpg"), jpeg);
    PictureFile whole;
    std::string error;
    ASSERT_TRUE(whole.loadWhole(folder.file("photo.jpg"), NeededSize(), &error)) << error;
    EXPECT_EQ(whole.orientation(), 6);
    expectSquaresLike(whole, upright);
}

TEST(WholePicture, JpegShrinksWhileDecodingNoFurtherThanNeeded) {
    if (!PictureFile::readsJpeg()) {
        GTEST_SKIP() << "this build reads no JPEG";
    }
    const RawPicture picture = testing::patternPicture(64, 48);
    const struct {
        const char* name;
        int orientation;
        std::pair<int, int> needed;  // upright
        int width;                   // upright, as read
        int height;
    } cases[] = {
        {"a quarter of each side", 1, {16, 12}, 16, 12},
        {"one pixel more than a quarter", 1, {17, 12}, 24, 18},
        {"an eighth, the most libjpeg shrinks", 1, {2, 2}, 8, 6},
        {"the full size", 1, {64, 48}, 64, 48},
        {"more than the picture has", 1, {100, 100}, 64, 48},
        {"turned a quarter", 6, {12, 16}, 12, 16},
        {"turned a quarter, height decides", 8, {6, 17}, 18, 24},
    };
    ScratchFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::writeFile(folder.file("p.jpg"), testing::withExifOrientation(
                                                     testing::encodeJpeg(picture), c.orientation));
        std::pair<int, int> asked{0, 0};
        const NeededSize needed = [&](int w, int h) {
            asked = {w, h};
            return c.needed;
        };
        PictureFile loaded;
        std::string error;
        ASSERT_TRUE(loaded.loadWhole(folder.file("p.jpg"), needed, &error)) << error;
        const std::pair<int, int> upright =
            c.orientation == 1 ? std::pair{64, 48} : std::pair{48, 64};
        EXPECT_EQ(asked, upright);
        EXPECT_EQ(loaded.width(), c.width);
        EXPECT_EQ(loaded.height(), c.height);
        EXPECT_EQ(loaded.pixels().size(), static_cast<std::size_t>(c.width) * c.height * 3);
    }
}

TEST(WholePicture, KeepsEveryPixelOfOtherFormats) {
    const RawPicture large = testing::patternPicture(1100, 800);
    ScratchFolder folder;
    for (const auto& [name, file] : {std::pair{"PNG", testing::encodePng(large)},
                                     std::pair{"BMP", testing::encodeBmp(large)}}) {
        SCOPED_TRACE(name);
        testing::writeFile(folder.file("p"), file);
        PictureFile loaded;
        std::string error;
        // Only JPEG shrinks while decoding; the others come whole whatever is needed.
        const auto tenByTen = [](int, int) { return std::pair{10, 10}; };
        ASSERT_TRUE(loaded.loadWhole(folder.file("p"), tenByTen, &error)) << error;
        ASSERT_EQ(loaded.width(), 1100);
        ASSERT_EQ(loaded.height(), 800);
        Bytes expected;
        for (std::size_t i = 0; i < large.pixels.size(); i += 3) {
            expected.insert(expected.end(),
                            {large.pixels[i + 2], large.pixels[i + 1], large.pixels[i]});
        }
        EXPECT_TRUE(loaded.pixels() == expected);
    }
}

// A small interlaced PNG whose header claims another size.
Bytes interlacedPngClaiming(uint32_t width, uint32_t height) {
    Bytes png = testing::encodePngByHand(testing::patternPicture(8, 8), 8, true);
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<unsigned char>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<unsigned char>(height >> (24 - 8 * i));
    }
    const uint32_t crc = testing::crc32(&png[12], 17);
    for (int i = 0; i < 4; ++i) {
        png[29 + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
    }
    return png;
}

TEST(WholePicture, RefusesMoreThanItHoldsBeforeTakingTheMemory) {
    // A small file that claims 8193 x 8193 pixels, 67.1 million, in a form only read whole
    // (the Windows build's own PNG decoder refuses such a size before).
    ScratchFolder folder;
    PictureFile picture;
    std::string error;
    if (PictureFile::checksPngData()) {
        testing::writeFile(folder.file("huge.png"), interlacedPngClaiming(8193, 8193));
        EXPECT_FALSE(picture.loadWhole(folder.file("huge.png"), NeededSize(), &error));
        EXPECT_EQ(error, "'" + folder.file("huge.png") +
                             "' is 8193 x 8193 pixels, more than the 64 megapixels that are read "
                             "whole");
    }
    // Rows read in order are reduced as they come, so the same claim in a plain BMP takes no
    // more than the cap, and ends where its data does.
    testing::writeFile(folder.file("huge.bmp"),
                       testing::bmpAround(8193, 8193, 24, 0, {}, Bytes(100, 0x55)));
    EXPECT_FALSE(picture.loadWhole(folder.file("huge.bmp"), NeededSize(), &error));
    EXPECT_NE(error.find("is truncated"), std::string::npos) << error;
}

}  // namespace
}  // namespace varnolt
