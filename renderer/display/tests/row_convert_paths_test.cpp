// The converter chosen at the level in force, and the scalar twin, against pixel-by-pixel
// conversion over random rows of every length up to a few blocks and of the display width, at
// every misalignment, with guard bytes around the destination row.
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter_cases.h"

namespace varnolt {
namespace {

constexpr int guardBytes = 32;
constexpr uint8_t guardByte = 0xA5;

struct Destination {
    std::vector<uint8_t> bytes;
    int offset;  // where the row starts, after the front guard and the misalignment

    Destination(int32_t count, int bytesPerPixel, int misalignment)
        : bytes(guardBytes + misalignment + std::max(count, 0) * bytesPerPixel + guardBytes,
                guardByte),
          offset(guardBytes + misalignment) {}
    uint8_t* row() { return bytes.data() + offset; }
};

// Empty when the destination matches expected and every byte around the row is still a guard.
std::string compareRow(const Destination& got, const std::vector<uint8_t>& expected,
                       int bytesPerPixel) {
    for (int i = 0; i < static_cast<int>(got.bytes.size()); ++i) {
        const int inRow = i - got.offset;
        const bool isGuard = inRow < 0 || inRow >= static_cast<int>(expected.size());
        const uint8_t want = isGuard ? guardByte : expected[inRow];
        if (got.bytes[i] != want) {
            return isGuard
                       ? "guard byte " + std::to_string(inRow) +
                             " relative to the row start"
                             " was written"
                       : "byte " + std::to_string(inRow % bytesPerPixel) + " of pixel " +
                             std::to_string(inRow / bytesPerPixel) + " is " +
                             std::to_string(got.bytes[i]) + ", expected " + std::to_string(want);
        }
    }
    return {};
}

// Each pixel converted on its own: the result a whole row must reproduce.
std::vector<uint8_t> convertPixelByPixel(const ConverterCase& converter, const uint32_t* source,
                                         int32_t count) {
    std::vector<uint8_t> bytes(std::max(count, 0) * converter.bytesPerPixel);
    for (int32_t i = 0; i < count; ++i) {
        converter.twin(source + i, bytes.data() + i * converter.bytesPerPixel, 1);
    }
    return bytes;
}

std::vector<int32_t> testedCounts() {
    std::vector<int32_t> counts = {-1};
    for (int32_t count = 0; count <= 70; ++count) {
        counts.push_back(count);
    }
    counts.push_back(1024);
    return counts;
}

TEST(RowConverterPaths, ChosenAndScalarMatchPixelByPixelWithinTheirRow) {
    std::mt19937 generator(20240611);
    for (const ConverterCase& converter : converterCases) {
        for (const int32_t count : testedCounts()) {
            // Source misaligned by whole pixels against a 16-byte boundary; the frame buffer
            // holds 32-bit pixels, so it is never misaligned within a pixel.
            for (int sourceShift = 0; sourceShift < 4; ++sourceShift) {
                // Sized exactly, so that a read past the row's end is caught by the sanitizer.
                std::vector<uint32_t> source(sourceShift + std::max(count, 0));
                for (uint32_t& pixel : source) {
                    pixel = generator();  // top bytes random too: all but 32Rgb must ignore them
                }
                const uint32_t* row = source.data() + sourceShift;
                const std::vector<uint8_t> expected = convertPixelByPixel(converter, row, count);
                for (int misalignment = 0; misalignment < 16; ++misalignment) {
                    for (const bool chosen : {true, false}) {
                        Destination destination(count, converter.bytesPerPixel, misalignment);
                        (chosen ? converter.chosen() : converter.twin)(row, destination.row(),
                                                                       count);
                        const std::string fault =
                            compareRow(destination, expected, converter.bytesPerPixel);
                        ASSERT_EQ("", fault)
                            << converter.name
                            << (chosen ? std::string(" chosen at ") + simdLevelName(simdLevel())
                                       : std::string(" scalar twin"))
                            << ", count " << count << ", source shifted " << sourceShift
                            << " pixels, destination misaligned " << misalignment << " bytes";
                    }
                }
            }
        }
    }
}

// A whole frame: each row where its pitch puts it and nothing in the gaps between rows, for a
// surface whose rows follow one another (converted as one row) and for one with a gap.
TEST(RowConverterPaths, FrameRowsLandAtTheirPitch) {
    constexpr int32_t width = 37;
    constexpr int32_t height = 5;
    std::mt19937 generator(20261220);
    std::vector<uint32_t> frame(width * height);
    for (uint32_t& pixel : frame) {
        pixel = generator();
    }
    for (const ConverterCase& converter : converterCases) {
        const int32_t rowBytes = width * converter.bytesPerPixel;
        for (const int32_t pitch : {rowBytes, rowBytes + 13}) {
            std::vector<uint8_t> expected(static_cast<size_t>(pitch) * height, guardByte);
            for (int32_t y = 0; y < height; ++y) {
                const std::vector<uint8_t> row =
                    convertPixelByPixel(converter, frame.data() + y * width, width);
                std::copy(row.begin(), row.end(), expected.begin() + y * pitch);
            }
            std::vector<uint8_t> surface(expected.size(), guardByte);
            convertFrame(converter.chosen(), converter.bytesPerPixel, frame.data(), width, height,
                         surface.data(), pitch);
            EXPECT_EQ(surface, expected) << converter.name << ", pitch " << pitch;
            // An empty frame writes nothing.
            std::vector<uint8_t> untouched(expected.size(), guardByte);
            convertFrame(converter.chosen(), converter.bytesPerPixel, frame.data(), 0, height,
                         untouched.data(), pitch);
            convertFrame(converter.chosen(), converter.bytesPerPixel, frame.data(), width, 0,
                         untouched.data(), pitch);
            EXPECT_EQ(untouched, std::vector<uint8_t>(expected.size(), guardByte))
                << converter.name;
        }
    }
}

}  // namespace
}  // namespace varnolt
