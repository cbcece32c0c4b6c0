// The picture-file loader: what it makes of good files of each format, and that every bad
// file is refused with one line that names it, leaving the picture as it was.
#include "picture_file.h"

#include <filesystem>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "test_pictures.h"

namespace varnolt {
namespace {

using testing::Bytes;
using testing::RawPicture;
using testing::ScratchFolder;

// The loader's output for an RGB or grey picture: blue, green, red per pixel.
Bytes toBlueGreenRed(const RawPicture& picture) {
    Bytes out;
    for (std::size_t i = 0; i < picture.pixels.size(); i += picture.channels) {
        const unsigned char* p = &picture.pixels[i];
        if (picture.channels < 3) {
            out.insert(out.end(), {p[0], p[0], p[0]});
        } else {
            out.insert(out.end(), {p[2], p[1], p[0]});
        }
    }
    return out;
}

const Bytes& loadedPixels(const PictureFile& picture) { return picture.pixels(); }

TEST(PictureFile, DecodesLosslessFormatsExactly) {
    struct Case {
        const char* name;
        RawPicture picture;
        std::function<Bytes(const RawPicture&)> encode;
    };
    const Case cases[] = {
        {"PNG RGB", testing::patternPicture(5, 3), testing::encodePng},
        {"PNG grey", testing::patternPicture(4, 3, 1), testing::encodePng},
        {"BMP RGB (rows stored bottom up)", testing::patternPicture(5, 3), testing::encodeBmp},
        {"PNG 1 x 1", testing::patternPicture(1, 1), testing::encodePng},
        {"BMP 1 x 1", testing::patternPicture(1, 1), testing::encodeBmp},
        {"PNG 16-bit RGB", testing::patternPicture(9, 5),
         [](const RawPicture& p) { return testing::encodePngByHand(p, 16, false); }},
        {"PNG 16-bit grey, interlaced", testing::patternPicture(13, 11, 1),
         [](const RawPicture& p) { return testing::encodePngByHand(p, 16, true); }},
        {"PNG interlaced, passes left empty", testing::patternPicture(3, 2),
         [](const RawPicture& p) { return testing::encodePngByHand(p, 8, true); }},
        {"PNG interlaced 1 x 1", testing::patternPicture(1, 1),
         [](const RawPicture& p) { return testing::encodePngByHand(p, 8, true); }},
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = folder.file("picture");
        testing::writeFile(path, c.encode(c.picture));
        PictureFile loaded;
        std::string error;
        ASSERT_TRUE(loaded.load(path, &error)) << error;
        EXPECT_EQ(loaded.width(), c.picture.width);
        EXPECT_EQ(loaded.height(), c.picture.height);
        EXPECT_EQ(loadedPixels(loaded), toBlueGreenRed(c.picture));
    }
}

TEST(PictureFile, DecodesJpegCloseToTheOriginal) {
    if (!PictureFile::readsJpeg()) {
        GTEST_SKIP() << "this build reads no JPEG";
    }
    // Two flat halves, red and blue, survive compression within a few levels.
    RawPicture picture{32, 16, 3, {}};
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 32; ++x) {
            bool left = x < 16;
            picture.pixels.insert(picture.pixels.end(),
                                  {static_cast<unsigned char>(left ? 220 : 20), 40,
                                   static_cast<unsigned char>(left ? 30 : 200)});
        }
    }
    ScratchFolder folder;
    testing::writeFile(folder.file("a.jpg"), testing::encodeJpeg(picture, 95));
    PictureFile loaded;
    std::string error;
    ASSERT_TRUE(loaded.load(folder.file("a.jpg"), &error)) << error;
    ASSERT_EQ(loaded.width(), 32);
    ASSERT_EQ(loaded.height(), 16);
    Bytes expected = toBlueGreenRed(picture);
    Bytes got = loadedPixels(loaded);
    for (std::size_t i = 0; i < got.size(); ++i) {
        // Away from the edge between the halves, where ringing is expected.
        int x = static_cast<int>(i / 3 % 32);
        if (x < 13 || x > 18) {
            EXPECT_NEAR(got[i], expected[i], 6) << "byte " << i;
        }
    }
}

TEST(PictureFile, ShowsTransparencyOverBlack) {
    RawPicture picture{3, 1, 4, {200, 100, 50, 255, 200, 100, 50, 0, 200, 100, 50, 128}};
    ScratchFolder folder;
    testing::writeFile(folder.file("alpha.png"), testing::encodePng(picture));
    PictureFile loaded;
    std::string error;
    ASSERT_TRUE(loaded.load(folder.file("alpha.png"), &error)) << error;
    EXPECT_EQ(loadedPixels(loaded), (Bytes{50, 100, 200, 0, 0, 0, 25, 50, 100}));
}

RawPicture topLeft(const RawPicture& picture, int width, int height) {
    RawPicture out{width, height, picture.channels, {}};
    const std::size_t rowBytes = static_cast<std::size_t>(width) * picture.channels;
    for (int y = 0; y < height; ++y) {
        auto row = picture.pixels.begin() +
                   static_cast<std::ptrdiff_t>(y) * picture.width * picture.channels;
        out.pixels.insert(out.pixels.end(), row, row + static_cast<std::ptrdiff_t>(rowBytes));
    }
    return out;
}

// Only the top-left 1024 x 768 pixels are shown, so only they are kept; every reader keeps the
// same ones, whichever way its rows are stored.
TEST(PictureFile, KeepsOnlyTheTopLeftRegionTheEffectShows) {
    struct Case {
        const char* name;
        RawPicture picture;
        std::function<Bytes(const RawPicture&)> encode;
        int keptWidth;
        int keptHeight;
    };
    const Case cases[] = {
        {"PNG wider and taller", testing::patternPicture(1100, 800), testing::encodePng, 1024, 768},
        {"PNG 16-bit interlaced", testing::patternPicture(1030, 777),
         [](const RawPicture& p) { return testing::encodePngByHand(p, 16, true); }, 1024, 768},
        {"BMP bottom up, taller only", testing::patternPicture(300, 900), testing::encodeBmp, 300,
         768},
        {"BMP top down, wider only", testing::patternPicture(1500, 20),
         [](const RawPicture& p) {
             testing::BmpForm form;
             form.topDown = true;
             return testing::encodeBmpForm(p, form);
         },
         1024, 20},
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::writeFile(folder.file("large"), c.encode(c.picture));
        PictureFile loaded;
        std::string error;
        ASSERT_TRUE(loaded.load(folder.file("large"), &error)) << error;
        ASSERT_EQ(loaded.width(), c.keptWidth);
        ASSERT_EQ(loaded.height(), c.keptHeight);
        EXPECT_EQ(loadedPixels(loaded),
                  toBlueGreenRed(topLeft(c.picture, c.keptWidth, c.keptHeight)));
    }
}

TEST(PictureFile, EmptyPictureHoldsNothing) {
    PictureFile empty;
    EXPECT_EQ(empty.width(), 0);
    EXPECT_EQ(empty.height(), 0);
    EXPECT_TRUE(empty.pixels().empty());
}

Bytes cut(Bytes bytes, std::size_t keep) {
    bytes.resize(keep);
    return bytes;
}

void setLe32(Bytes* bytes, std::size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        (*bytes)[at + i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

// A BMP made with a 40-byte info header, that header cut to its first `size` bytes.
Bytes withInfoHeaderOf(Bytes bmp, uint32_t size) {
    bmp.erase(bmp.begin() + 14 + size, bmp.begin() + 14 + 40);
    setLe32(&bmp, 2, static_cast<uint32_t>(bmp.size()));
    setLe32(&bmp, 10, 14 + size);
    setLe32(&bmp, 14, size);
    return bmp;
}

std::size_t findMarker(const Bytes& bytes, unsigned char marker) {
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == marker) {
            return i;
        }
    }
    ADD_FAILURE() << "no marker " << int(marker);
    return 0;
}

TEST(PictureFile, RefusesBadFilesWithOneLineNamingThem) {
    // Noise does not compress, so every cut below lands inside the picture data.
    const RawPicture noise = testing::patternPicture(61, 47);
    const Bytes png = testing::encodePng(noise);
    const Bytes jpeg = testing::encodeJpeg(noise);
    const Bytes bmp = testing::encodeBmp(noise);

    Bytes corruptHuffman = jpeg;
    std::size_t dht = findMarker(jpeg, 0xC4);
    for (std::size_t i = dht + 5; i < dht + 21; ++i) {
        corruptHuffman[i] = 0xFF;  // code counts that no Huffman table can have
    }
    Bytes corruptDeflate = png;
    for (std::size_t i = 60; i < 80; ++i) {
        corruptDeflate[i] ^= 0x5A;  // inside the first IDAT chunk's compressed data
    }
    Bytes tooWidePng = testing::encodePng(testing::patternPicture(2, 2));
    tooWidePng[18] = 0x4E;  // IHDR width 0x00004E20 = 20000
    tooWidePng[19] = 0x20;
    testing::refreshPngCrcs(&tooWidePng);
    // One flipped byte in the image data's stored blocks, which only the checksums can see:
    // the chunk's CRC and, with the CRC made to match, the compressed stream's Adler-32. The
    // IDAT chunk follows the 33 bytes of signature and IHDR.
    const Bytes flat = testing::encodePngByHand(testing::patternPicture(8, 8), 8, false);
    const std::size_t idatSize = flat[33] << 24 | flat[34] << 16 | flat[35] << 8 | flat[36];
    Bytes badCrc = flat;
    badCrc[33 + 8 + idatSize] ^= 0x01;
    Bytes badAdler = flat;
    badAdler[33 + 8 + 20] ^= 0x01;
    testing::refreshPngCrcs(&badAdler);
    // 154 bytes that claim 16384 x 16384 pixels of 24 bits.
    Bytes hugeBmp = testing::bmpAround(16384, 16384, 24, 0, {}, Bytes(100, 0x55));
    Bytes topDownRle = testing::bmpAround(2, -2, 8, 1, Bytes(8, 0), {2, 0, 0, 0, 2, 0, 0, 1});
    Bytes rle16 = testing::bmpAround(2, 2, 16, 1, {}, Bytes(8, 0));
    Bytes tooTallJpeg = jpeg;
    std::size_t sof = findMarker(jpeg, 0xC0);
    tooTallJpeg[sof + 5] = 0x40;  // frame height 0x4001 = 16385
    tooTallJpeg[sof + 6] = 0x01;
    Bytes tooTallBmp = testing::encodeBmp(testing::patternPicture(2, 2));
    tooTallBmp[22] = 0x01;  // height 0x00004001 = 16385
    tooTallBmp[23] = 0x40;
    // A palette of 257 colours would run past the 256 entries the reader holds.
    Bytes bigPalette = testing::bmpAround(2, 2, 8, 0, Bytes(257 * 4, 0), Bytes(8, 0));
    // 2 x 2 pixels of 24 bits whose pixel data is said to start one byte before the headers end.
    const Bytes small = testing::bmpAround(2, 2, 24, 0, {}, Bytes(16, 0x55));
    Bytes offsetInHeaders = small;
    setLe32(&offsetInHeaders, 10, 14 + 40 - 1);

    struct Case {
        const char* name;
        const char* fileName;
        std::function<void(const std::string&)> make;  // nullptr: nothing at that path
        const char* expected;
        bool needsPngChecks = false;
    };
    const Case cases[] = {
        {"missing", "missing.png", nullptr, "cannot open"},
        {"folder", "folder.png", [](const std::string& p) { std::filesystem::create_directory(p); },
         "is a folder"},
        {"empty", "empty.png", [](const std::string& p) { testing::writeFile(p, Bytes{}); },
         "is empty"},
        {"text", "notes.png",
         [](const std::string& p) { testing::writeFile(p, std::string("just some words\n")); },
         "is not a PNG, JPEG or BMP picture"},
        {"GIF", "still.gif",
         [](const std::string& p) {
             testing::writeFile(p, Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0});
         },
         "is not a PNG, JPEG or BMP picture"},
        {"PNG signature only", "sig.png",
         [&](const std::string& p) { testing::writeFile(p, cut(png, 8)); }, "truncated"},
        {"PNG cut in the middle", "half.png",
         [&](const std::string& p) { testing::writeFile(p, cut(png, png.size() / 2)); },
         "truncated"},
        {"PNG without its end chunk", "noend.png",
         [&](const std::string& p) { testing::writeFile(p, cut(png, png.size() - 12)); },
         "truncated"},
        {"JPEG cut in the middle", "half.jpg",
         [&](const std::string& p) { testing::writeFile(p, cut(jpeg, jpeg.size() / 2)); },
         "truncated"},
        {"JPEG without its end marker", "noend.jpg",
         [&](const std::string& p) { testing::writeFile(p, cut(jpeg, jpeg.size() - 2)); },
         "truncated"},
        {"BMP cut in the middle", "half.bmp",
         [&](const std::string& p) { testing::writeFile(p, cut(bmp, bmp.size() / 2)); },
         "truncated"},
        {"BMP missing its last byte", "short.bmp",
         [&](const std::string& p) { testing::writeFile(p, cut(bmp, bmp.size() - 1)); },
         "truncated"},
        {"JPEG with a corrupt Huffman table", "huffman.jpg",
         [&](const std::string& p) { testing::writeFile(p, corruptHuffman); },
         "is not a valid JPEG picture"},
        {"PNG with corrupt compressed data", "deflate.png",
         [&](const std::string& p) { testing::writeFile(p, corruptDeflate); },
         "is not a valid PNG picture"},
        {"PNG wider than the limit", "wide.png",
         [&](const std::string& p) { testing::writeFile(p, tooWidePng); },
         "is 20000 x 2 pixels; at most 16384 on a side"},
        {"JPEG taller than the limit", "tall.jpg",
         [&](const std::string& p) { testing::writeFile(p, tooTallJpeg); },
         "is 61 x 16385 pixels; at most 16384 on a side"},
        {"BMP taller than the limit", "tall.bmp",
         [&](const std::string& p) { testing::writeFile(p, tooTallBmp); },
         "is 2 x 16385 pixels; at most 16384 on a side"},
        {"PNG whose image data's CRC is off", "crc.png",
         [&](const std::string& p) { testing::writeFile(p, badCrc); },
         "is not a valid PNG picture (IDAT: CRC error)", true},
        {"PNG whose image data's Adler-32 is off", "adler.png",
         [&](const std::string& p) { testing::writeFile(p, badAdler); },
         "is not a valid PNG picture (IDAT: incorrect data check)", true},
        {"BMP of 154 bytes claiming 16384 x 16384", "huge.bmp",
         [&](const std::string& p) { testing::writeFile(p, hugeBmp); }, "truncated"},
        {"BMP top down and RLE-compressed", "rle-top-down.bmp",
         [&](const std::string& p) { testing::writeFile(p, topDownRle); },
         "is not a valid BMP picture (compressed rows must be stored bottom up)"},
        {"BMP of 16 bits and RLE8", "rle16.bmp",
         [&](const std::string& p) { testing::writeFile(p, rle16); },
         "is not a valid BMP picture (16 bits a pixel with compression 1 is not supported)"},
        {"BMP with a palette of 257 colours", "palette.bmp",
         [&](const std::string& p) { testing::writeFile(p, bigPalette); },
         "is not a valid BMP picture (a palette of 257 colours)"},
        // Each holds the size, depth and compression of the picture, enough to decode it from.
        {"BMP with a 16-byte info header", "info16.bmp",
         [&](const std::string& p) { testing::writeFile(p, withInfoHeaderOf(small, 16)); },
         "is not a valid BMP picture (header of 16 bytes)"},
        {"BMP with a 20-byte info header", "info20.bmp",
         [&](const std::string& p) { testing::writeFile(p, withInfoHeaderOf(small, 20)); },
         "is not a valid BMP picture (header of 20 bytes)"},
        {"BMP with a 24-byte info header", "info24.bmp",
         [&](const std::string& p) { testing::writeFile(p, withInfoHeaderOf(small, 24)); },
         "is not a valid BMP picture (header of 24 bytes)"},
        {"BMP whose pixel data starts inside its headers", "offset.bmp",
         [&](const std::string& p) { testing::writeFile(p, offsetInHeaders); },
         "is not a valid BMP picture (its pixel data would start inside its headers)"},
    };

    ScratchFolder folder;
    const Bytes earlier = testing::encodePng(testing::patternPicture(2, 1));
    testing::writeFile(folder.file("earlier.png"), earlier);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = folder.file(c.fileName);
        bool jpegFile = path.size() > 4 && path.compare(path.size() - 4, 4, ".jpg") == 0;
        std::string expected = c.expected;
        if (jpegFile && !PictureFile::readsJpeg()) {
            expected = "is a JPEG picture, which this build cannot read";
        }
        if (c.needsPngChecks && !PictureFile::checksPngData()) {
            continue;
        }
        if (c.make) {
            c.make(path);
        }
        PictureFile picture;
        std::string error;
        ASSERT_TRUE(picture.load(folder.file("earlier.png"), &error)) << error;
        EXPECT_FALSE(picture.load(path, &error));
        EXPECT_NE(error.find(expected), std::string::npos) << error;
        EXPECT_NE(error.find("'" + path + "'"), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        // A refused file leaves the picture that was there.
        EXPECT_EQ(picture.width(), 2);
        EXPECT_EQ(picture.height(), 1);
    }
}

// A device that never ends is refused from its first bytes instead of being read.
TEST(PictureFile, RefusesAnEndlessDeviceAtOnce) {
    if (!std::filesystem::exists("/dev/zero")) {
        GTEST_SKIP() << "no /dev/zero here";
    }
    PictureFile picture;
    std::string error;
    EXPECT_FALSE(picture.load("/dev/zero", &error));
    EXPECT_EQ(error, "'/dev/zero' is not a PNG, JPEG or BMP picture");
}

}  // namespace
}  // namespace varnolt
