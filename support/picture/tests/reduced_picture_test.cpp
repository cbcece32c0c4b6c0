// A whole picture larger than the loader holds, read row by row and reduced by averaging blocks
// of pixels in linear light, instead of being refused: what --fit contain and cover burn of a
// 10000 x 10000 PNG or a 16000 x 5000 panorama.
#include <csetjmp>
#include <cstdio>

#include <png.h>

#include <gtest/gtest.h>

#include "picture_file.h"
#include "test_pictures.h"

namespace varnolt {
namespace {

using testing::ScratchFolder;

// A grey PNG of identical rows, written a row at a time so that the test never holds the
// picture: each row filtered as the one above it, all zeros, which zlib makes next to nothing.
bool writeTallPng(const std::string& path, int width, int height,
                  const std::vector<unsigned char>& row) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_UP);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

TEST(ReducedPicture, LargerThanHeldIsAveragedInLinearLight) {
    // 16384 x 4097: just over the 64 megapixels held, so halved both ways, and an odd height
    // whose last kept row has only one picture row.
    constexpr int kWidth = 16384;
    constexpr int kHeight = 4097;
    // Pairs of columns: a grey level, or black beside white.
    std::vector<unsigned char> row(kWidth);
    for (int x = 0; x < kWidth; ++x) {
        const int pair = x / 2;
        row[static_cast<std::size_t>(x)] =
            pair % 3 == 2 ? (x % 2 == 0 ? 0 : 255) : static_cast<unsigned char>(pair * 37 % 256);
    }
    ScratchFolder folder;
    ASSERT_TRUE(writeTallPng(folder.file("panorama.png"), kWidth, kHeight, row));

    PictureFile picture;
    std::string error;
    ASSERT_TRUE(picture.loadWhole(folder.file("panorama.png"), NeededSize(), &error)) << error;
    EXPECT_EQ(picture.fullWidth(), kWidth);
    EXPECT_EQ(picture.fullHeight(), kHeight);
    ASSERT_EQ(picture.width(), kWidth / 2);
    ASSERT_EQ(picture.height(), (kHeight + 1) / 2);
    const std::vector<unsigned char>& pixels = picture.pixels();
    for (int y : {0, 1000, picture.height() - 1}) {
        for (int x : {0, 1, 2, 3, 4, 5, 4000, 4001, 4002, picture.width() - 1}) {
            SCOPED_TRACE("kept pixel " + std::to_string(x) + ", " + std::to_string(y));
            const unsigned char* p =
                &pixels[(static_cast<std::size_t>(y) * picture.width() + x) * 3];
            // Half of white's light is level 188, not the 128 that averaging levels gives.
            const int expected = x % 3 == 2 ? 188 : x * 37 % 256;
            EXPECT_NEAR(p[0], expected, x % 3 == 2 ? 1 : 0);
            EXPECT_EQ(p[1], p[0]);
            EXPECT_EQ(p[2], p[0]);
        }
    }
}

}  // namespace
}  // namespace varnolt
