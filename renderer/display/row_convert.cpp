// The choice of row converter from a surface's pixel format and the instruction-set level, the
// conversion of a whole frame, and the scalar twins of the converters: one pixel a step,
// written straight from the layout table, so that the block converters have a reference to
// agree with byte for byte.
#include "row_convert.h"

#include <cstddef>
#include <cstdint>

#include "row_convert_kernels.h"

namespace varnolt {
namespace {

struct PixelLayout {
    uint32_t bitCount;
    uint32_t redMask;
    uint32_t greenMask;
    uint32_t blueMask;
};

constexpr std::size_t kLayoutCount = 8;

// Tried in this order; the 15-bit layouts report a bit count of 16 and differ only in masks.
constexpr PixelLayout pixelLayouts[] = {
    {32, 0xFF0000, 0xFF00, 0xFF},  // 32Rgb
    {32, 0xFF, 0xFF00, 0xFF0000},  // 32Bgr
    {24, 0xFF0000, 0xFF00, 0xFF},  // 24Rgb
    {24, 0xFF, 0xFF00, 0xFF0000},  // 24Bgr
    {16, 0xF800, 0x7E0, 0x1F},     // 565Rgb
    {16, 0x1F, 0x7E0, 0xF800},     // 565Bgr
    {16, 0x7C00, 0x3E0, 0x1F},     // 555Rgb
    {16, 0x1F, 0x3E0, 0x7C00},     // 555Bgr
};
static_assert(sizeof pixelLayouts / sizeof pixelLayouts[0] == kLayoutCount, "eight layouts");

// By level: scalar, SSE2, SSSE3, AVX2; each row in the order of pixelLayouts. SSSE3 has
// converters of its own for the byte shuffles only, AVX2 for every layout but the copy.
constexpr RowConverter convertersByLevel[][kLayoutCount] = {
    {convertRow32RgbScalar, convertRow32BgrScalar, convertRow24RgbScalar, convertRow24BgrScalar,
     convertRow565RgbScalar, convertRow565BgrScalar, convertRow555RgbScalar,
     convertRow555BgrScalar},
#if VARNOLT_X86
    {convertRow32RgbSse2, convertRow32BgrSse2, convertRow24RgbSse2, convertRow24BgrSse2,
     convertRow565RgbSse2, convertRow565BgrSse2, convertRow555RgbSse2, convertRow555BgrSse2},
    {convertRow32RgbSse2, convertRow32BgrSsse3, convertRow24RgbSsse3, convertRow24BgrSsse3,
     convertRow565RgbSse2, convertRow565BgrSse2, convertRow555RgbSse2, convertRow555BgrSse2},
    {convertRow32RgbSse2, convertRow32BgrAvx2, convertRow24RgbAvx2, convertRow24BgrAvx2,
     convertRow565RgbAvx2, convertRow565BgrAvx2, convertRow555RgbAvx2, convertRow555BgrAvx2},
#endif
};

uint32_t red(uint32_t pixel) { return (pixel >> 16) & 0xFF; }
uint32_t green(uint32_t pixel) { return (pixel >> 8) & 0xFF; }
uint32_t blue(uint32_t pixel) { return pixel & 0xFF; }

uint32_t pack32Rgb(uint32_t pixel) { return pixel; }
uint32_t pack32Bgr(uint32_t pixel) {
    return (blue(pixel) << 16) | (green(pixel) << 8) | red(pixel);
}
uint32_t pack565Rgb(uint32_t pixel) {
    return ((red(pixel) >> 3) << 11) | ((green(pixel) >> 2) << 5) | (blue(pixel) >> 3);
}
uint32_t pack565Bgr(uint32_t pixel) {
    return ((blue(pixel) >> 3) << 11) | ((green(pixel) >> 2) << 5) | (red(pixel) >> 3);
}
uint32_t pack555Rgb(uint32_t pixel) {
    return ((red(pixel) >> 3) << 10) | ((green(pixel) >> 3) << 5) | (blue(pixel) >> 3);
}
uint32_t pack555Bgr(uint32_t pixel) {
    return ((blue(pixel) >> 3) << 10) | ((green(pixel) >> 3) << 5) | (red(pixel) >> 3);
}

// Writes the low bytesPerPixel bytes of each packed value, low byte first, whatever the
// processor's byte order; the 24-bit layouts keep the first three bytes of their 32-bit
// counterparts.
template <int bytesPerPixel, uint32_t (*pack)(uint32_t)>
void convertEachPixel(const uint32_t* source, uint8_t* destination, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t value = pack(source[i]);
        for (int byte = 0; byte < bytesPerPixel; ++byte) {
            destination[byte] = static_cast<uint8_t>(value >> (8 * byte));
        }
        destination += bytesPerPixel;
    }
}

}  // namespace

RowConverter chooseRowConverter(uint32_t bitCount, uint32_t redMask, uint32_t greenMask,
                                uint32_t blueMask) {
    return chooseRowConverterAt(simdLevel(), bitCount, redMask, greenMask, blueMask);
}

RowConverter chooseRowConverterAt(SimdLevel level, uint32_t bitCount, uint32_t redMask,
                                  uint32_t greenMask, uint32_t blueMask) {
    for (std::size_t i = 0; i < kLayoutCount; ++i) {
        const PixelLayout& layout = pixelLayouts[i];
        if (layout.bitCount == bitCount && layout.redMask == redMask &&
            layout.greenMask == greenMask && layout.blueMask == blueMask) {
            return simdLevelRow(convertersByLevel, level)[i];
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

void convertRow32RgbScalar(const uint32_t* source, uint8_t* destination, int32_t count) {
    convertEachPixel<4, pack32Rgb>(source, destination, count);
}

void convertRow32BgrScalar(const uint32_t* source, uint8_t* destination, int32_t count) {
    convertEachPixel<4, pack32Bgr>(source, destination, count);
}

void convertRow24RgbScalar(const uint32_t* source, uint8_t* destination, int32_t count) {
    convertEachPixel<3, pack32Rgb>(source, destination, count);
}

void convertRow24BgrScalar(const uint32_t* source, uint8_t* destination, int32_t count) {
    convertEachPixel<3, pack32Bgr>(source, destination, count);
}

void convertRow565RgbScalar(const uint32_t* source, uint8_t* destination, int32_t count) {
    convertEachPixel<2, pack565Rgb>(source, destination, count);
}

void convertRow565BgrScalar(const uint32_t* source, uint8_t* destination, int32_t count) {
    convertEachPixel<2, pack565Bgr>(source, destination, count);
}

void convertRow555RgbScalar(const uint32_t* source, uint8_t* destination, int32_t count) {
    convertEachPixel<2, pack555Rgb>(source, destination, count);
}

void convertRow555BgrScalar(const uint32_t* source, uint8_t* destination, int32_t count) {
    convertEachPixel<2, pack555Bgr>(source, destination, count);
}

}  // namespace varnolt
