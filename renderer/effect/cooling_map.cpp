// Reads the cooling texture from the bytes of an 8-bit BMP, the form the renderer carries it in.
#include "cooling_map.h"

namespace varnolt {
namespace {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;
// Larger texture files than this are refused: the cooling texture is 128 x 200.
constexpr uint32_t kMaxSide = 4096;
constexpr uint32_t kMaxTexels = 1u << 22;

uint32_t readU16(const unsigned char* p) { return p[0] | (static_cast<uint32_t>(p[1]) << 8); }

uint32_t readU32(const unsigned char* p) { return readU16(p) | (readU16(p + 2) << 16); }

// The later header versions (V2 to V5) begin with the same 40 bytes; only their size differs.
bool isInfoHeaderSize(uint32_t size) {
    return size == kInfoHeaderBytes || size == 52 || size == 56 || size == 108 || size == 124;
}

}  // namespace

CoolingMap readCoolingBmp(const unsigned char* data, std::size_t size) {
    if (!data || size < kFileHeaderBytes + kInfoHeaderBytes) {
        return {};
    }
    if (data[0] != 'B' || data[1] != 'M') {
        return {};
    }
    // The file-size field is left unchecked: writers often get it wrong, and every read below
    // is bounded by the real size instead.
    const uint32_t pixelOffset = readU32(data + 10);

    const unsigned char* info = data + kFileHeaderBytes;
    const uint32_t infoSize = readU32(info);
    if (!isInfoHeaderSize(infoSize) || infoSize > size - kFileHeaderBytes) {
        return {};
    }
    const int32_t width = static_cast<int32_t>(readU32(info + 4));
    const int32_t signedHeight = static_cast<int32_t>(readU32(info + 8));
    const uint32_t planes = readU16(info + 12);
    const uint32_t bitsPerPixel = readU16(info + 14);
    const uint32_t compression = readU32(info + 16);
    const uint32_t coloursUsed = readU32(info + 32);
    if (planes != 1 || bitsPerPixel != 8 || compression != 0) {
        return {};
    }

    // A negative height marks rows stored top-down; INT32_MIN has no positive twin.
    if (width <= 0 || signedHeight == 0 || signedHeight == INT32_MIN) {
        return {};
    }
    const bool bottomUp = signedHeight > 0;
    const uint32_t w = static_cast<uint32_t>(width);
    const uint32_t h = static_cast<uint32_t>(bottomUp ? signedHeight : -signedHeight);
    if (w > kMaxSide || h > kMaxSide || w * h > kMaxTexels) {
        return {};
    }

    // Zero colours used means the full table of 256 for 8 bits a pixel.
    const uint32_t colourCount = coloursUsed == 0 ? 256 : coloursUsed;
    if (colourCount > 256) {
        return {};
    }
    const std::size_t tableOffset = kFileHeaderBytes + infoSize;
    const std::size_t tableEnd = tableOffset + colourCount * 4;
    if (pixelOffset < tableEnd) {
        return {};
    }

    const std::size_t stride = (static_cast<std::size_t>(w) + 3) & ~static_cast<std::size_t>(3);
    // Each row carries its padding, the last one included, as Windows itself writes them.
    if (pixelOffset > size || stride * h > size - pixelOffset) {
        return {};
    }

    uint32_t colours[256];
    for (uint32_t i = 0; i < colourCount; ++i) {
        const unsigned char* quad = data + tableOffset + 4 * i;  // blue, green, red, reserved
        colours[i] = quad[2] | (static_cast<uint32_t>(quad[1]) << 8) |
                     (static_cast<uint32_t>(quad[0]) << 16);
    }

    CoolingMap map;
    map.texels.resize(static_cast<std::size_t>(w) * h);
    for (uint32_t y = 0; y < h; ++y) {
        const uint32_t storedRow = bottomUp ? h - 1 - y : y;
        const unsigned char* row = data + pixelOffset + stride * storedRow;
        for (uint32_t x = 0; x < w; ++x) {
            // An index past the colour table has no colour: the file is damaged.
            if (row[x] >= colourCount) {
                return {};
            }
            map.texels[static_cast<std::size_t>(y) * w + x] = colours[row[x]];
        }
    }
    map.width = width;
    map.height = static_cast<int>(h);
    return map;
}

}  // namespace varnolt
