// The choice of row converter from a surface's pixel format, and the switch that makes the
// choice hand out the scalar twins.
#include "row_convert.h"

#include <cstdlib>
#include <cstring>

namespace varnolt {
namespace {

struct PixelLayout {
    uint32_t bitCount;
    uint32_t redMask;
    uint32_t greenMask;
    uint32_t blueMask;
    RowConverter blockConverter;
    RowConverter scalarTwin;
};

// Tried in this order; the 15-bit layouts report a bit count of 16 and differ only in masks.
constexpr PixelLayout pixelLayouts[] = {
    {32, 0xFF0000, 0xFF00, 0xFF, convertRow32Rgb, convertRow32RgbScalar},
    {32, 0xFF, 0xFF00, 0xFF0000, convertRow32Bgr, convertRow32BgrScalar},
    {24, 0xFF0000, 0xFF00, 0xFF, convertRow24Rgb, convertRow24RgbScalar},
    {24, 0xFF, 0xFF00, 0xFF0000, convertRow24Bgr, convertRow24BgrScalar},
    {16, 0xF800, 0x7E0, 0x1F, convertRow565Rgb, convertRow565RgbScalar},
    {16, 0x1F, 0x7E0, 0xF800, convertRow565Bgr, convertRow565BgrScalar},
    {16, 0x7C00, 0x3E0, 0x1F, convertRow555Rgb, convertRow555RgbScalar},
    {16, 0x1F, 0x3E0, 0x7C00, convertRow555Bgr, convertRow555BgrScalar},
};

// Any value but empty or "0" forces the twins, so VARNOLT_SCALAR_CONVERTERS=0 reads as off.
bool scalarForcedByEnvironment() {
    const char* value = std::getenv("VARNOLT_SCALAR_CONVERTERS");
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

// Read from the environment once, at the first use of the switch or of the choice.
bool& scalarForced() {
    static bool forced = scalarForcedByEnvironment();
    return forced;
}

}  // namespace

RowConverter chooseRowConverter(uint32_t bitCount, uint32_t redMask, uint32_t greenMask,
                                uint32_t blueMask) {
    for (const PixelLayout& layout : pixelLayouts) {
        if (layout.bitCount == bitCount && layout.redMask == redMask &&
            layout.greenMask == greenMask && layout.blueMask == blueMask) {
            return scalarForced() ? layout.scalarTwin : layout.blockConverter;
        }
    }
    return nullptr;
}

void setScalarRowConverters(bool forced) { scalarForced() = forced; }

bool scalarRowConvertersForced() { return scalarForced(); }

}  // namespace varnolt
