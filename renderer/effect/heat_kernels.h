// The heat step's kernels: diffusion of one cell's 16 rows of sources, the scalar reference
// in heat.cpp and one kernel per instruction-set level in heat_sse2.cpp and heat_avx2.cpp.
#pragma once

#include <cstdint>

namespace varnolt {

// Source row r of the cell is at src + r plane rows; each source's result is written one row
// up, at dst + (r - 1) rows, and its cooling values are at cool + r * coolStride. Returns bit c
// set where source c gave a positive value in rows 0-14, and bit 16 + c for row 15, which for
// the first cell row lies in the next one.
uint32_t diffuseRowsScalar(const uint8_t* src, uint8_t* dst, const uint8_t* cool, int coolStride);
uint32_t diffuseRowsSse2(const uint8_t* src, uint8_t* dst, const uint8_t* cool, int coolStride);
uint32_t diffuseRowsAvx2(const uint8_t* src, uint8_t* dst, const uint8_t* cool, int coolStride);

}  // namespace varnolt
