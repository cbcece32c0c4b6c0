// Known pixels through every layout: field positions, dropped low bits, the top byte, and the
// converter chosen at the level in force and the scalar twin of each layout.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter_cases.h"

namespace varnolt {
namespace {

struct ExamplePixel {
    const char* name;
    uint32_t pixel;
    uint32_t expected[8];  // layouts 1..8, each stored low byte first in 4, 3 or 2 bytes
};

// clang-format off
const ExamplePixel examplePixels[] = {
    // expected: 32Rgb, 32Bgr, 24Rgb, 24Bgr, then 565Rgb, 565Bgr, 555Rgb, 555Bgr
    {"mixed", 0x00123456, {0x00123456, 0x00563412, 0x123456, 0x563412,
                           0x11AA, 0x51A2, 0x08CA, 0x28C2}},
    {"mixed, top byte set", 0xAB123456, {0xAB123456, 0x00563412, 0x123456, 0x563412,
                                         0x11AA, 0x51A2, 0x08CA, 0x28C2}},
    {"white", 0x00FFFFFF, {0x00FFFFFF, 0x00FFFFFF, 0xFFFFFF, 0xFFFFFF,
                           0xFFFF, 0xFFFF, 0x7FFF, 0x7FFF}},
    {"white, top byte set", 0xFFFFFFFF, {0xFFFFFFFF, 0x00FFFFFF, 0xFFFFFF, 0xFFFFFF,
                                         0xFFFF, 0xFFFF, 0x7FFF, 0x7FFF}},
    {"black, top byte set", 0xFF000000, {0xFF000000, 0, 0, 0, 0, 0, 0, 0}},
    {"red", 0x00FF0000, {0x00FF0000, 0x000000FF, 0xFF0000, 0x0000FF,
                         0xF800, 0x001F, 0x7C00, 0x001F}},
    {"green", 0x0000FF00, {0x0000FF00, 0x0000FF00, 0x00FF00, 0x00FF00,
                           0x07E0, 0x07E0, 0x03E0, 0x03E0}},
    {"blue", 0x000000FF, {0x000000FF, 0x00FF0000, 0x0000FF, 0xFF0000,
                          0x001F, 0xF800, 0x001F, 0x7C00}},
    // Below every 5-bit step; green 4 is one 6-bit step but no 5-bit step.
    {"low bits", 0x00070407, {0x00070407, 0x00070407, 0x070407, 0x070407,
                              0x0020, 0x0020, 0x0000, 0x0000}},
};
// clang-format on

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
    return text;
}

uint32_t readPixel(const uint8_t* bytes, int bytesPerPixel) {
    uint32_t value = 0;
    for (int byte = 0; byte < bytesPerPixel; ++byte) {
        value |= static_cast<uint32_t>(bytes[byte]) << (8 * byte);
    }
    return value;
}

// Long enough for two blocks of the widest block size (32 pixels) and a tail after them.
constexpr int32_t rowLength = 69;

TEST(RowConverterLayout, ExamplePixelsInEveryLayoutAndPath) {
    for (const ExamplePixel& example : examplePixels) {
        for (int layout = 0; layout < 8; ++layout) {
            const ConverterCase& converter = converterCases[layout];
            for (const bool chosen : {true, false}) {
                SCOPED_TRACE(std::string(example.name) + " " + hex(example.pixel) + " in " +
                             converter.name +
                             (chosen ? std::string(", chosen at ") + simdLevelName(simdLevel())
                                     : std::string(", scalar twin")));
                const std::vector<uint32_t> row(rowLength, example.pixel);
                std::vector<uint8_t> out(rowLength * converter.bytesPerPixel, 0xA5);
                (chosen ? converter.chosen() : converter.twin)(row.data(), out.data(), rowLength);
                for (int32_t i = 0; i < rowLength; ++i) {
                    const uint32_t got =
                        readPixel(&out[i * converter.bytesPerPixel], converter.bytesPerPixel);
                    ASSERT_EQ(hex(example.expected[layout]), hex(got)) << "destination pixel " << i;
                }
            }
        }
    }
}

}  // namespace
}  // namespace varnolt
