// The eight layouts as the tests walk them: each block converter with its scalar twin.
#pragma once

#include "row_convert.h"

namespace varnolt {

struct ConverterCase {
    const char* name;
    RowConverter block;
    RowConverter twin;
    int bytesPerPixel;
};

// In layout order, 1 to 8.
inline const ConverterCase converterCases[] = {
    {"32Rgb", convertRow32Rgb, convertRow32RgbScalar, 4},
    {"32Bgr", convertRow32Bgr, convertRow32BgrScalar, 4},
    {"24Rgb", convertRow24Rgb, convertRow24RgbScalar, 3},
    {"24Bgr", convertRow24Bgr, convertRow24BgrScalar, 3},
    {"565Rgb", convertRow565Rgb, convertRow565RgbScalar, 2},
    {"565Bgr", convertRow565Bgr, convertRow565BgrScalar, 2},
    {"555Rgb", convertRow555Rgb, convertRow555RgbScalar, 2},
    {"555Bgr", convertRow555Bgr, convertRow555BgrScalar, 2},
};

}  // namespace varnolt
