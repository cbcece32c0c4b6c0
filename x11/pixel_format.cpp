// Reading X image pixels by their masks, and the window's converter.
#include "pixel_format.h"

#include <cstring>

namespace varnolt {
namespace {

// An empty mask gives 32, which Channel takes as "no such channel"; a uint32_t must not be shifted
// that far.
int lowestBit(uint32_t mask) {
    int shift = 0;
    while (shift < 32 && (mask & (1u << shift)) == 0) {
        ++shift;
    }
    return shift;
}

// One channel: its bits shifted down and widened to 0-255, rounded to nearest.
struct Channel {
    explicit Channel(uint32_t mask)
        : shift(lowestBit(mask)), most(shift < 32 ? mask >> shift : 0) {}
    uint8_t of(uint32_t pixel) const {
        // A channel without a mask reads as 0; this return also keeps the shift by 32 and the
        // division by zero below from being reached.
        if (most == 0) {
            return 0;
        }
        const uint32_t value = (pixel >> shift) & most;
        // Adding half of most before dividing rounds to nearest. With the mask 0xf800, shift is 11
        // and most 31: a value of 16 gives (4080 + 15) / 31 = 132, and 31 gives 255.
        return static_cast<uint8_t>((value * 255 + most / 2) / most);
    }
    int shift;
    uint32_t most;
};

}  // namespace

bool readPixelsAsBgr(const uint8_t* data, int bytesPerLine, int width, int height,
                     const PixelFormat& format, uint8_t* bgr) {
    const int bytes = format.bitsPerPixel / 8;
    // Refused before anything is written, so bgr is untouched when this returns false.
    if (format.bitsPerPixel % 8 != 0 || bytes < 2 || bytes > 4) {
        return false;
    }
    const Channel red(format.redMask);
    const Channel green(format.greenMask);
    const Channel blue(format.blueMask);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = data + static_cast<std::size_t>(y) * bytesPerLine;
        uint8_t* out = bgr + static_cast<std::size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            const uint8_t* at = row + static_cast<std::size_t>(x) * bytes;
            uint32_t pixel = 0;
            for (int b = 0; b < bytes; ++b) {
                // Putting the pixel together byte by byte makes the result independent of the
                // host's byte order and of alignment. In a 3-byte pixel with msbFirst, the first
                // byte gets place 2 and is shifted by 16.
                const int place = format.msbFirst ? bytes - 1 - b : b;
                pixel |= static_cast<uint32_t>(at[b]) << (8 * place);
            }
            out[3 * x] = blue.of(pixel);
            out[3 * x + 1] = green.of(pixel);
            out[3 * x + 2] = red.of(pixel);
        }
    }
    return true;
}

void convertRow32Opaque(const uint32_t* source, uint8_t* destination, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t pixel = source[i] | 0xff000000u;
        // memcpy, because a byte pointer need not be aligned for a 32-bit store.
        std::memcpy(destination + static_cast<std::size_t>(i) * 4, &pixel, 4);
    }
}

RowConverter chooseWindowConverter(const PixelFormat& format) {
    if (format.depth < 15 || format.msbFirst) {
        return nullptr;
    }
    // Settled before the general choice, since chooseRowConverter is given the bits and masks but
    // not the depth, and so cannot tell a depth-32 window from a depth-24 one with the same masks.
    if (format.depth == 32 && format.bitsPerPixel == 32 && format.redMask == 0xff0000 &&
        format.greenMask == 0xff00 && format.blueMask == 0xff) {
        return convertRow32Opaque;
    }
    return chooseRowConverter(static_cast<uint32_t>(format.bitsPerPixel), format.redMask,
                              format.greenMask, format.blueMask);
}

}  // namespace varnolt
