// Row converters: one row of 0x00RRGGBB frame pixels into one of the eight display pixel
// layouts the renderer accepts, and the choice of converter from a surface's pixel format.
// The converters themselves, one per layout and level, are in row_convert_kernels.h.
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

}  // namespace varnolt
