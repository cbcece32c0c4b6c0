// The BMP reader over the forms writers produce: each header, row order, depth and mask layout,
// the two run-length encodings, and alpha.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "picture_file.h"
#include "test_pictures.h"

namespace varnolt {
namespace {

using testing::BmpForm;
using testing::Bytes;
using testing::RawPicture;
using testing::ScratchFolder;

Bytes loadBmp(const Bytes& file, int* width = nullptr, int* height = nullptr) {
    ScratchFolder folder;
    testing::writeFile(folder.file("p.bmp"), file);
    PictureFile picture;
    std::string error;
    EXPECT_TRUE(picture.load(folder.file("p.bmp"), &error)) << error;
    if (width != nullptr) {
        *width = picture.width();
        *height = picture.height();
    }
    return picture.pixels();
}

// RGB input as the loader gives it: blue, green, red.
Bytes asBlueGreenRed(const RawPicture& picture) {
    Bytes out;
    for (std::size_t i = 0; i < picture.pixels.size(); i += 3) {
        out.insert(out.end(), {picture.pixels[i + 2], picture.pixels[i + 1], picture.pixels[i]});
    }
    return out;
}

// Few colours, placed so that a swapped channel, a flipped row or a shifted column shows.
RawPicture fewColours(int width, int height, int colours, bool extremes) {
    RawPicture picture{width, height, 3, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int k = (x + 3 * y) % colours;
            for (int c = 0; c < 3; ++c) {
                const int bit = (k >> c) & 1;
                picture.pixels.push_back(static_cast<unsigned char>(
                    extremes ? bit * 255 : (k * 37 + c * 71 + 11) % 256));
            }
        }
    }
    return picture;
}

// The levels 0..max of each channel, scaled to 8 bits and rounded, one a pixel: the levels
// between 0 and the maximum are where a scale that truncates goes wrong (5-bit 3 is 25, not 24).
RawPicture channelLevels(int width, int height, int maxRed, int maxGreen, int maxBlue) {
    RawPicture picture{width, height, 3, {}};
    const int maxes[3] = {maxRed, maxGreen, maxBlue};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                const int level = (x + width * y + 5 * c) % (maxes[c] + 1);
                picture.pixels.push_back(
                    static_cast<unsigned char>(std::lround(level * 255.0 / maxes[c])));
            }
        }
    }
    return picture;
}

BmpForm form(int bits, int headerSize = 40, bool topDown = false, bool bitfields = false,
             uint32_t red = 0, uint32_t green = 0, uint32_t blue = 0, uint32_t alpha = 0) {
    BmpForm f;
    f.bits = bits;
    f.headerSize = headerSize;
    f.topDown = topDown;
    f.bitfields = bitfields;
    f.masks[0] = red, f.masks[1] = green, f.masks[2] = blue, f.masks[3] = alpha;
    return f;
}

TEST(BmpForms, DecodesEveryDepthAndLayoutExactly) {
    struct Case {
        const char* name;
        RawPicture picture;
        BmpForm form;
    };
    const Case cases[] = {
        // Odd widths leave the rows padded, and a 1-bit row of 13 pixels spans two bytes.
        {"1 bit", fewColours(13, 5, 2, false), form(1)},
        {"4 bits", fewColours(7, 4, 16, false), form(4)},
        {"8 bits", fewColours(9, 3, 200, false), form(8)},
        {"8 bits, OS/2 header", fewColours(9, 3, 50, false), form(8, 12)},
        {"24 bits, OS/2 header", testing::patternPicture(5, 3), form(24, 12)},
        {"24 bits top down", testing::patternPicture(5, 3), form(24, 40, true)},
        {"8 bits top down", fewColours(6, 4, 7, false), form(8, 40, true)},
        {"16 bits, 5-5-5", fewColours(5, 4, 8, true), form(16)},
        {"16 bits, 5-6-5 masks", fewColours(5, 4, 8, true),
         form(16, 40, false, true, 0xF800, 0x07E0, 0x001F)},
        // 8 x 8 pixels show every level of a 6-bit channel, and of a 5-bit one twice.
        {"16 bits, 5-5-5, every level", channelLevels(8, 8, 31, 31, 31), form(16)},
        {"16 bits, 5-6-5 masks, every level", channelLevels(8, 8, 31, 63, 31),
         form(16, 40, false, true, 0xF800, 0x07E0, 0x001F)},
        {"16 bits, 4-4-4 masks in the header", fewColours(5, 4, 8, true),
         form(16, 124, true, true, 0x0F00, 0x00F0, 0x000F)},
        {"32 bits", testing::patternPicture(5, 3), form(32)},
        {"32 bits, channels swapped by masks", testing::patternPicture(5, 3),
         form(32, 40, false, true, 0xFF, 0xFF00, 0xFF0000)},
        {"32 bits, 10-bit masks", fewColours(5, 3, 8, true),
         form(32, 124, false, true, 0x3FF00000, 0x000FFC00, 0x000003FF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int width = 0;
        int height = 0;
        Bytes got = loadBmp(testing::encodeBmpForm(c.picture, c.form), &width, &height);
        EXPECT_EQ(width, c.picture.width);
        EXPECT_EQ(height, c.picture.height);
        EXPECT_EQ(got, asBlueGreenRed(c.picture));
    }
}

// A palette of four: black, red, green, blue (stored blue, green, red, 0).
const Bytes kPalette = {0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};
constexpr unsigned char K[3] = {0, 0, 0}, R[3] = {0, 0, 255}, G[3] = {0, 255, 0},
                        B[3] = {255, 0, 0};

Bytes pixelsOf(std::initializer_list<const unsigned char*> pixels) {
    Bytes out;
    for (const unsigned char* p : pixels) {
        out.insert(out.end(), p, p + 3);
    }
    return out;
}

Bytes repeated(const unsigned char* pixel, int count) {
    Bytes out;
    for (int i = 0; i < count; ++i) {
        out.insert(out.end(), pixel, pixel + 3);
    }
    return out;
}

// RLE8 or RLE4 data for rows of `width` pixels, each red up to column 1024 and blue after it.
Bytes redThenBlueRows(int width, int height, bool four) {
    Bytes out;
    const auto runs = [&out, four](int count, unsigned char index) {
        for (; count > 0; count -= 255) {
            out.push_back(static_cast<unsigned char>(count < 255 ? count : 255));
            out.push_back(four ? static_cast<unsigned char>(index << 4 | index) : index);
        }
    };
    for (int y = 0; y < height; ++y) {
        runs(1024, 1);
        runs(width - 1024, 3);
        out.insert(out.end(), {0, 0});
    }
    out.insert(out.end(), {0, 1});
    return out;
}

TEST(BmpForms, DecodesRunLengthRows) {
    struct Case {
        const char* name;
        int width;
        int height;
        int bits;
        uint32_t compression;
        Bytes data;
        Bytes expected;  // rows top first
    };
    // clang-format off
    const Case cases[] = {
        {"RLE8: runs, a padded literal, jumps and the end", 5, 4, 8, 1,
         {3, 1, 1, 2, 1, 3, 0, 0,  // bottom row: R R R G B
          0, 3, 3, 2, 1, 0,        // literal B G R and its padding byte
          0, 2, 1, 1,              // jump right 1 and up 1, to x = 4 of the third row
          1, 3, 0, 0,              // B there, and the end of that row
          0, 2, 1, 0, 4, 2,        // jump right 1 on the top row, then G G G G
          0, 1},
         pixelsOf({K, G, G, G, G, K, K, K, K, B, B, G, R, K, K, R, R, R, G, B})},
        {"RLE4: alternating runs and literals clipped at the right edge", 6, 2, 4, 2,
         {5, 0x12, 0, 3, 0x31, 0x20, 0, 0,  // bottom: R G R G R, then B (the rest is cut off)
          0, 4, 0x01, 0x23, 0, 1},          // top: K R G B, the rest undrawn; then the end
         pixelsOf({K, R, G, B, K, K, R, G, R, G, R, B})},
        {"RLE8 ending after its last row without an end code", 2, 1, 8, 1, {2, 3, 0, 0},
         pixelsOf({B, B})},
        {"RLE8 jumping past the top", 2, 2, 8, 1, {2, 1, 0, 2, 0, 5}, pixelsOf({K, K, R, R})},
        {"RLE8 index past the palette", 1, 1, 8, 1, {1, 200, 0, 1}, pixelsOf({K})},
        // Only the first 1024 columns are kept: the rest of a row must not run into the next.
        {"RLE8 wider than the kept region", 1030, 2, 8, 1, redThenBlueRows(1030, 2, false),
         repeated(R, 2 * 1024)},
        {"RLE4 wider than the kept region", 1300, 2, 4, 2, redThenBlueRows(1300, 2, true),
         repeated(R, 2 * 1024)},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int width = 0;
        int height = 0;
        Bytes got =
            loadBmp(testing::bmpAround(c.width, c.height, c.bits, c.compression, kPalette, c.data),
                    &width, &height);
        EXPECT_EQ(width, std::min(c.width, 1024));
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(got, c.expected);
    }
}

TEST(BmpForms, CutRunLengthDataIsTruncated) {
    ScratchFolder folder;
    testing::writeFile(folder.file("cut.bmp"),
                       testing::bmpAround(4, 2, 8, 1, kPalette, {4, 1, 0, 0, 0, 5, 1, 2}));
    PictureFile picture;
    std::string error;
    EXPECT_FALSE(picture.load(folder.file("cut.bmp"), &error));
    EXPECT_NE(error.find("is truncated"), std::string::npos) << error;
}

TEST(BmpForms, ShowsMaskedAlphaOverBlackUnlessNoPixelHasAny) {
    const BmpForm withAlpha = form(32, 124, false, true, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    RawPicture half{3, 1, 4, {200, 100, 50, 255, 200, 100, 50, 0, 200, 100, 50, 128}};
    EXPECT_EQ(loadBmp(testing::encodeBmpForm(half, withAlpha)),
              (Bytes{50, 100, 200, 0, 0, 0, 25, 50, 100}));
    // Writers that fill the fourth byte with zeros mean no transparency.
    RawPicture none{2, 1, 4, {200, 100, 50, 0, 10, 20, 30, 0}};
    EXPECT_EQ(loadBmp(testing::encodeBmpForm(none, withAlpha)), (Bytes{50, 100, 200, 30, 20, 10}));
}

}  // namespace
}  // namespace varnolt
