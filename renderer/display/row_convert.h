// Row converters: one row of 0x00RRGGBB frame pixels into one of the eight display pixel
// layouts the renderer accepts, and the choice of converter from a surface's pixel format.
#pragma once

#include <cstdint>

#include "simd_level.h"

namespace varnolt {

// Converts count pixels from source into destination; writes exactly count destination pixels
// and nothing else. A count of zero or less writes nothing.
using RowConverter = void (*)(const uint32_t* source, uint8_t* destination, int32_t count);

// The converter for a surface with this RGB bit count and these masks at the instruction-set
// level in force (simdLevel(): VARNOLT_SIMD=scalar gives the scalar twins), or nullptr when the
// renderer does not support the format.
RowConverter chooseRowConverter(uint32_t bitCount, uint32_t redMask, uint32_t greenMask,
                                uint32_t blueMask);

// The same at a chosen level, lowered to what this machine supports.
RowConverter chooseRowConverterAt(SimdLevel level, uint32_t bitCount, uint32_t redMask,
                                  uint32_t greenMask, uint32_t blueMask);

// A whole frame of width x height pixels into a surface of bytesPerPixel-byte pixels whose rows
// begin pitch bytes apart, through convertRow, as the presentation draws it. Rows that follow
// one another without a gap are converted as one row.
void convertFrame(RowConverter convertRow, int32_t bytesPerPixel, const uint32_t* frame,
                  int32_t width, int32_t height, uint8_t* surface, int32_t pitch);

// The block converters of the SSE2 level: SIMD over blocks of pixels, the rest of the row pixel
// by pixel (the 32-bit copy is one memcpy, at every level but scalar). On a host without SSE2
// the others run their scalar twins.
void convertRow32Rgb(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow32Bgr(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow24Rgb(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow24Bgr(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow565Rgb(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow565Bgr(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow555Rgb(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow555Bgr(const uint32_t* source, uint8_t* destination, int32_t count);

// The wider converters, where they differ from SSE2's: pshufb for the byte shuffles with SSSE3,
// and every layout but the copy over 32-byte registers with AVX2. Callers check the level.
void convertRow32BgrSsse3(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow24RgbSsse3(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow24BgrSsse3(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow32BgrAvx2(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow24RgbAvx2(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow24BgrAvx2(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow565RgbAvx2(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow565BgrAvx2(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow555RgbAvx2(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow555BgrAvx2(const uint32_t* source, uint8_t* destination, int32_t count);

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
