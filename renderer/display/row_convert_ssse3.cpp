// The byte-shuffling converters with SSSE3: one pshufb reorders the bytes of four pixels, where
// SSE2 needs shifts, masks and word shuffles. Called only where simdLevel() allows SSSE3.
#include "row_convert_kernels.h"

#include <immintrin.h>

#include "row_convert.h"
#include "simd_target.h"

namespace varnolt {
namespace {

[[VARNOLT_SSSE3]] __m128i loadPixels(const uint32_t* source) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
}

[[VARNOLT_SSSE3]] void storeBytes(uint8_t* destination, __m128i bytes) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination), bytes);
}

// Index -1 (top bit set) makes pshufb write a zero byte.
[[VARNOLT_SSSE3]] __m128i swapRedBlueMask() {
    return _mm_setr_epi8(2, 1, 0, -1, 6, 5, 4, -1, 10, 9, 8, -1, 14, 13, 12, -1);
}

// The low three bytes of each of four pixels, packed into the low 12 bytes.
[[VARNOLT_SSSE3]] __m128i packTriplesMask() {
    return _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
}
[[VARNOLT_SSSE3]] __m128i packSwappedTriplesMask() {
    return _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
}

// Eight pixels a step in whole 16-byte stores: a block writes only its own pixels, so the scalar
// twin's remainder is all the row end needs.
[[VARNOLT_SSSE3]] void convert32Bgr(const uint32_t* source, uint8_t* destination, int32_t count) {
    const __m128i mask = swapRedBlueMask();
    int32_t done = 0;
    for (; count - done >= 8; done += 8) {
        storeBytes(destination + done * 4, _mm_shuffle_epi8(loadPixels(source + done), mask));
        storeBytes(destination + done * 4 + 16,
                   _mm_shuffle_epi8(loadPixels(source + done + 4), mask));
    }
    convertRow32BgrScalar(source + done, destination + done * 4, count - done);
}

// Four groups of four pixels, each shuffled into 12 bytes, then laid end to end in 48 bytes.
[[VARNOLT_SSSE3]] void convert24(const uint32_t* source, uint8_t* destination, int32_t count,
                                 __m128i mask, RowConverter scalarTwin) {
    int32_t done = 0;
    for (; count - done >= 16; done += 16) {
        const uint32_t* in = source + done;
        uint8_t* out = destination + done * 3;
        const __m128i a = _mm_shuffle_epi8(loadPixels(in), mask);
        const __m128i b = _mm_shuffle_epi8(loadPixels(in + 4), mask);
        const __m128i c = _mm_shuffle_epi8(loadPixels(in + 8), mask);
        const __m128i d = _mm_shuffle_epi8(loadPixels(in + 12), mask);
        storeBytes(out, _mm_or_si128(a, _mm_slli_si128(b, 12)));
        storeBytes(out + 16, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
        storeBytes(out + 32, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
    }
    scalarTwin(source + done, destination + done * 3, count - done);
}

}  // namespace

[[VARNOLT_SSSE3]] void convertRow32BgrSsse3(const uint32_t* source, uint8_t* destination,
                                            int32_t count) {
    convert32Bgr(source, destination, count);
}

[[VARNOLT_SSSE3]] void convertRow24RgbSsse3(const uint32_t* source, uint8_t* destination,
                                            int32_t count) {
    convert24(source, destination, count, packTriplesMask(), convertRow24RgbScalar);
}

[[VARNOLT_SSSE3]] void convertRow24BgrSsse3(const uint32_t* source, uint8_t* destination,
                                            int32_t count) {
    convert24(source, destination, count, packSwappedTriplesMask(), convertRow24BgrScalar);
}

}  // namespace varnolt
