// The row converters of each layout at each instruction-set level: the scalar twins in
// row_convert.cpp, written straight from the layout table, and the block converters in
// row_convert_sse2.cpp, row_convert_ssse3.cpp and row_convert_avx2.cpp, which give the twins'
// bytes. Each is a RowConverter; chooseRowConverter hands them out by level.
#pragma once

#include <cstdint>

namespace varnolt {

// One pixel a step.
void convertRow32RgbScalar(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow32BgrScalar(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow24RgbScalar(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow24BgrScalar(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow565RgbScalar(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow565BgrScalar(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow555RgbScalar(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow555BgrScalar(const uint32_t* source, uint8_t* destination, int32_t count);

// SSE2 over blocks of pixels, the rest of the row by the scalar twin; the 32-bit copy is one
// memcpy, at every level but scalar.
void convertRow32RgbSse2(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow32BgrSse2(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow24RgbSse2(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow24BgrSse2(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow565RgbSse2(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow565BgrSse2(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow555RgbSse2(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow555BgrSse2(const uint32_t* source, uint8_t* destination, int32_t count);

// pshufb for the byte shuffles; the other layouts keep SSE2's at this level.
void convertRow32BgrSsse3(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow24RgbSsse3(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow24BgrSsse3(const uint32_t* source, uint8_t* destination, int32_t count);

// Every layout but the copy over 32-byte registers.
void convertRow32BgrAvx2(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow24RgbAvx2(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow24BgrAvx2(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow565RgbAvx2(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow565BgrAvx2(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow555RgbAvx2(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRow555BgrAvx2(const uint32_t* source, uint8_t* destination, int32_t count);

}  // namespace varnolt
