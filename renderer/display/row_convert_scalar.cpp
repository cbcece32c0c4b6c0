// The scalar twins of the row converters: one pixel a step, written straight from the layout
// table, so that the block converters have a reference to agree with byte for byte.
#include "row_convert.h"

namespace varnolt {
namespace {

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

// Writes the low bytesPerPixel bytes of each packed value, low byte first, whatever the host's
// byte order; the 24-bit layouts keep the first three bytes of their 32-bit counterparts.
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
