// Row converters: one row of 0x00RRGGBB frame pixels into one of the eight display pixel
// layouts the renderer accepts, and the choice of converter from a surface's pixel format.
#pragma once

#include <cstdint>

namespace varnolt {

// Converts count pixels from source into destination; writes exactly count destination pixels
// and nothing else. A count of zero or less writes nothing.
using RowConverter = void (*)(const uint32_t* source, uint8_t* destination, int32_t count);

// The converter for a surface with this RGB bit count and these masks, or nullptr when the
// renderer does not support the format. Hands out the scalar twins while they are forced.
RowConverter chooseRowConverter(uint32_t bitCount, uint32_t redMask, uint32_t greenMask,
                                uint32_t blueMask);

// Makes chooseRowConverter hand out the scalar twins (true) or the block converters (false).
// Until the first call of this or chooseRowConverter, VARNOLT_SCALAR_CONVERTERS=1 in the
// environment starts the process with the twins forced.
void setScalarRowConverters(bool forced);
bool scalarRowConvertersForced();

// The block converters: SIMD over blocks of pixels, the rest of the row pixel by pixel (the
// 32-bit copy is one memcpy). On a host without SSE2 the others run their scalar twins.
void convertRow32Rgb(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow32Bgr(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow24Rgb(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow24Bgr(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow565Rgb(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow565Bgr(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow555Rgb(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow555Bgr(const uint32_t* source, uint8_t* destination, int32_t count);

// The scalar twins: one pixel a step, byte for byte the same results as the block converters.
void convertRow32RgbScalar(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow32BgrScalar(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow24RgbScalar(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow24BgrScalar(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow565RgbScalar(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow565BgrScalar(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow555RgbScalar(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow555BgrScalar(const uint32_t* source, uint8_t* destination, int32_t count);

}  // namespace varnolt
