// The eight layouts as the tests walk them: each surface format with its scalar twin, and the
// converter chooseRowConverter hands out for it at the level in force (ctest runs the tests
// once per VARNOLT_SIMD level).
#pragma once

#include "row_convert.h"
#include "row_convert_kernels.h"

namespace varnolt {

struct ConverterCase {
    const char* name;
    uint32_t bitCount;
    uint32_t redMask;
    uint32_t greenMask;
    uint32_t blueMask;
    RowConverter twin;
    int bytesPerPixel;

    RowConverter chosen() const {
        return chooseRowConverter(bitCount, redMask, greenMask, blueMask);
    }
};

// In layout order, 1 to 8.
inline const ConverterCase converterCases[] = {
    {"32Rgb", 32, 0xFF0000, 0xFF00, 0xFF, convertRow32RgbScalar, 4},
    {"32Bgr", 32, 0xFF, 0xFF00, 0xFF0000, convertRow32BgrScalar, 4},
    {"24Rgb", 24, 0xFF0000, 0xFF00, 0xFF, convertRow24RgbScalar, 3},
    {"24Bgr", 24, 0xFF, 0xFF00, 0xFF0000, convertRow24BgrScalar, 3},
    {"565Rgb", 16, 0xF800, 0x7E0, 0x1F, convertRow565RgbScalar, 2},
    {"565Bgr", 16, 0x1F, 0x7E0, 0xF800, convertRow565BgrScalar, 2},
    {"555Rgb", 16, 0x7C00, 0x3E0, 0x1F, convertRow555RgbScalar, 2},
    {"555Bgr", 16, 0x1F, 0x3E0, 0x7C00, convertRow555BgrScalar, 2},
};

}  // namespace varnolt
