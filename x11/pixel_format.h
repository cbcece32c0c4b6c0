// The pixels of X images: reading a screenshot or a wallpaper of any true-colour format into
// the picture loader's blue-green-red bytes, and the converter that writes frames into a
// window's format.
#pragma once

#include <cstdint>

#include "row_convert.h"

namespace varnolt {

struct PixelFormat {
    int depth = 24;
    int bitsPerPixel = 32;
    uint32_t redMask = 0xff0000;
    uint32_t greenMask = 0xff00;
    uint32_t blueMask = 0xff;
    bool msbFirst = false;  // the image's byte order
};

// Reads width x height pixels of the format, rows bytesPerLine apart, into bgr (3 bytes a
// pixel, rows without gaps). Channels narrower than 8 bits are widened to the full 0-255.
// Formats of 16, 24 and 32 bits a pixel are read; false for any other.
bool readPixelsAsBgr(const uint8_t* data, int bytesPerLine, int width, int height,
                     const PixelFormat& format, uint8_t* bgr);

// The converter of the 0x00RRGGBB frame into a window of this format, at the instruction-set
// level in force, or nullptr when there is none (a depth of 8, a pseudo-colour visual). A
// depth-32 window keeps its top byte as alpha, which is set opaque.
RowConverter chooseWindowConverter(const PixelFormat& format);

// The frame pixels with their top byte set opaque.
void convertRow32Opaque(const uint32_t* source, uint8_t* destination, int32_t count);

}  // namespace varnolt
