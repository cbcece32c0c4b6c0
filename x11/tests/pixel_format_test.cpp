// X images read by their masks, and the converter chosen for a window's format.
#include "pixel_format.h"

#include <gtest/gtest.h>

#include <vector>

namespace varnolt {
namespace {

// Checks pixel conversion in both directions. readPixelsAsBgr turns the stored rows of an X image
// into three bytes a pixel, blue first, and chooseWindowConverter returns a function that turns a
// row of frame pixels into a window's bytes. A PixelFormat steers both, and both refuse 8 bits a
// pixel, one with false and the other with a null pointer.
TEST(PixelFormat, ReadsTrueColourImagesIntoBlueGreenRed) {
    struct Case {
        const char* name;
        // Filled in the order depth, bits per pixel, red, green and blue mask, and whether the
        // most significant byte comes first.
        PixelFormat format;
        std::vector<uint8_t> pixel;  // one pixel as stored
        std::vector<uint8_t> bgr;
    };
    // For the mid green the bytes 00 04 make 0x0400, which under the mask 0x7e0 is 32 of 63 and
    // widens to 130 of 255.
    const Case cases[] = {
        {"32-bit, least significant byte first",
         {24, 32, 0xff0000, 0xff00, 0xff, false},
         {0x30, 0x20, 0x10, 0x00},
         {0x30, 0x20, 0x10}},
        {"32-bit, most significant byte first",
         {24, 32, 0xff0000, 0xff00, 0xff, true},
         {0x00, 0x10, 0x20, 0x30},
         {0x30, 0x20, 0x10}},
        {"32-bit, blue high",
         {24, 32, 0xff, 0xff00, 0xff0000, false},
         {0x30, 0x20, 0x10, 0x00},
         {0x10, 0x20, 0x30}},
        {"24-bit packed",
         {24, 24, 0xff0000, 0xff00, 0xff, false},
         {0x30, 0x20, 0x10},
         {0x30, 0x20, 0x10}},
        {"565 white", {16, 16, 0xf800, 0x7e0, 0x1f, false}, {0xff, 0xff}, {255, 255, 255}},
        {"565 pure red", {16, 16, 0xf800, 0x7e0, 0x1f, false}, {0x00, 0xf8}, {0, 0, 255}},
        {"565 mid green, widened", {16, 16, 0xf800, 0x7e0, 0x1f, false}, {0x00, 0x04}, {0, 130, 0}},
        {"555 blue", {15, 16, 0x7c00, 0x3e0, 0x1f, false}, {0x1f, 0x00}, {255, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two rows of one pixel, the second after a gap, read into two rows without one.
        std::vector<uint8_t> image(2 * (c.pixel.size() + 5), 0xee);
        // The rows lie the pixel's size plus 5 bytes apart, 9 for a 32-bit pixel. Reading the
        // second row without that stride would pick up the 0xee filler.
        std::copy(c.pixel.begin(), c.pixel.end(), image.begin());
        std::copy(c.pixel.begin(), c.pixel.end(), image.begin() + c.pixel.size() + 5);
        std::vector<uint8_t> bgr(6, 0);
        ASSERT_TRUE(readPixelsAsBgr(image.data(), static_cast<int>(c.pixel.size()) + 5, 1, 2,
                                    c.format, bgr.data()));
        EXPECT_EQ(std::vector<uint8_t>(bgr.begin(), bgr.begin() + 3), c.bgr);
        EXPECT_EQ(std::vector<uint8_t>(bgr.begin() + 3, bgr.end()), c.bgr);
    }
    uint8_t out[3];
    const uint8_t in[1] = {0};
    EXPECT_FALSE(readPixelsAsBgr(in, 1, 1, 1, {8, 8, 0, 0, 0, false}, out)) << "8 bits";
}

TEST(PixelFormat, ChoosesTheWindowsConverter) {
    // Red is 0x12, green 0x34 and blue 0x56 in the first pixel, with the top byte unused.
    const uint32_t frame[2] = {0x00123456, 0x00abcdef};
    struct Case {
        const char* name;
        PixelFormat format;
        std::vector<uint8_t> bytes;  // the two pixels as the window takes them
    };
    // In 565 the first pixel becomes 2, 13 and 10, that is 0x1000 + 0x01a0 + 0x000a = 0x11aa,
    // stored as aa 11. Depth 32 differs from depth 24 in its top byte, which must be 0xff to be
    // opaque.
    const Case cases[] = {
        {"depth 24 in 32 bits: the frame as it is",
         {24, 32, 0xff0000, 0xff00, 0xff, false},
         {0x56, 0x34, 0x12, 0x00, 0xef, 0xcd, 0xab, 0x00}},
        {"depth 32: opaque",
         {32, 32, 0xff0000, 0xff00, 0xff, false},
         {0x56, 0x34, 0x12, 0xff, 0xef, 0xcd, 0xab, 0xff}},
        {"24-bit packed",
         {24, 24, 0xff0000, 0xff00, 0xff, false},
         {0x56, 0x34, 0x12, 0xef, 0xcd, 0xab}},
        {"565", {16, 16, 0xf800, 0x7e0, 0x1f, false}, {0xaa, 0x11, 0x7d, 0xae}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RowConverter convert = chooseWindowConverter(c.format);
        // Has to stop the test on null, because the pointer is called just below.
        ASSERT_NE(convert, nullptr);
        // One byte more than the row needs, as a guard that shows a converter running over its
        // end.
        std::vector<uint8_t> out(c.bytes.size() + 1, 0x77);
        convert(frame, out.data(), 2);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end() - 1), c.bytes);
        EXPECT_EQ(out.back(), 0x77) << "wrote past the row";
    }
    EXPECT_EQ(chooseWindowConverter({8, 8, 0, 0, 0, false}), nullptr);
    // Most significant byte first can be read from an image, as the test above shows, but has no
    // converter for drawing.
    EXPECT_EQ(chooseWindowConverter({24, 32, 0xff0000, 0xff00, 0xff, true}), nullptr);
}

}  // namespace
}  // namespace varnolt
