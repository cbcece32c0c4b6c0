// The choice of row converter from a surface's pixel format and the instruction-set level, and
// the conversion of a whole frame.
#include "row_convert.h"

#include <cstdint>

namespace varnolt {
namespace {

struct PixelLayout {
    uint32_t bitCount;
    uint32_t redMask;
    uint32_t greenMask;
    uint32_t blueMask;
    RowConverter byLevel[4];  // scalar, SSE2, SSSE3, AVX2
};

// Tried in this order; the 15-bit layouts report a bit count of 16 and differ only in masks.
// clang-format off
constexpr PixelLayout pixelLayouts[] = {
    {32, 0xFF0000, 0xFF00, 0xFF,
     {convertRow32RgbScalar, convertRow32Rgb, convertRow32Rgb, convertRow32Rgb}},
    {32, 0xFF, 0xFF00, 0xFF0000,
     {convertRow32BgrScalar, convertRow32Bgr, convertRow32BgrSsse3, convertRow32BgrAvx2}},
    {24, 0xFF0000, 0xFF00, 0xFF,
     {convertRow24RgbScalar, convertRow24Rgb, convertRow24RgbSsse3, convertRow24RgbAvx2}},
    {24, 0xFF, 0xFF00, 0xFF0000,
     {convertRow24BgrScalar, convertRow24Bgr, convertRow24BgrSsse3, convertRow24BgrAvx2}},
    {16, 0xF800, 0x7E0, 0x1F,
     {convertRow565RgbScalar, convertRow565Rgb, convertRow565Rgb, convertRow565RgbAvx2}},
    {16, 0x1F, 0x7E0, 0xF800,
     {convertRow565BgrScalar, convertRow565Bgr, convertRow565Bgr, convertRow565BgrAvx2}},
    {16, 0x7C00, 0x3E0, 0x1F,
     {convertRow555RgbScalar, convertRow555Rgb, convertRow555Rgb, convertRow555RgbAvx2}},
    {16, 0x1F, 0x3E0, 0x7C00,
     {convertRow555BgrScalar, convertRow555Bgr, convertRow555Bgr, convertRow555BgrAvx2}},
};
// clang-format on

}  // namespace

RowConverter chooseRowConverter(uint32_t bitCount, uint32_t redMask, uint32_t greenMask,
                                uint32_t blueMask) {
    return chooseRowConverterAt(simdLevel(), bitCount, redMask, greenMask, blueMask);
}

RowConverter chooseRowConverterAt(SimdLevel level, uint32_t bitCount, uint32_t redMask,
                                  uint32_t greenMask, uint32_t blueMask) {
    if (level > supportedSimdLevel()) {
        level = supportedSimdLevel();
    }
    for (const PixelLayout& layout : pixelLayouts) {
        if (layout.bitCount == bitCount && layout.redMask == redMask &&
            layout.greenMask == greenMask && layout.blueMask == blueMask) {
            return layout.byLevel[static_cast<int>(level)];
        }
    }
    return nullptr;
}

void convertFrame(RowConverter convertRow, int32_t bytesPerPixel, const uint32_t* frame,
                  int32_t width, int32_t height, uint8_t* surface, int32_t pitch) {
    if (width <= 0 || height <= 0) {
        return;
    }
    // One call pays a converter's start-up and its row-end tail once rather than once a row:
    // for the 32-bit copy, the C library's start-up 768 times came to 5 % of the frame.
    const int64_t pixels = static_cast<int64_t>(width) * height;
    if (static_cast<int64_t>(pitch) == static_cast<int64_t>(width) * bytesPerPixel &&
        pixels <= INT32_MAX) {
        convertRow(frame, surface, static_cast<int32_t>(pixels));
        return;
    }
    for (int32_t y = 0; y < height; ++y) {
        convertRow(frame, surface, width);
        frame += width;
        surface += pitch;
    }
}

}  // namespace varnolt
