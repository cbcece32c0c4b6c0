// The converters with AVX2: the SSSE3 shuffles over eight pixels a register, and the 16-bit
// layouts built by two multiply-adds. Called only where simdLevel() allows AVX2.
#include "row_convert_kernels.h"

#include <immintrin.h>

#include "row_convert.h"
#include "simd_target.h"

namespace varnolt {
namespace {

[[VARNOLT_AVX2]] inline __m256i loadPixels(const uint32_t* source) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source));
}

[[VARNOLT_AVX2]] inline void storeBytes(uint8_t* destination, __m256i bytes) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination), bytes);
}

// pshufb works within each 16-byte half; index -1 writes a zero byte.
[[VARNOLT_AVX2]] inline __m256i swapRedBlueMask() {
    return _mm256_setr_epi8(2, 1, 0, -1, 6, 5, 4, -1, 10, 9, 8, -1, 14, 13, 12, -1,  //
                            2, 1, 0, -1, 6, 5, 4, -1, 10, 9, 8, -1, 14, 13, 12, -1);
}

// Each half's four pixels to three 32-bit words of triples, in words 0-2 and 4-6.
[[VARNOLT_AVX2]] inline __m256i packTriplesMask() {
    return _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                            0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
}
[[VARNOLT_AVX2]] inline __m256i packSwappedTriplesMask() {
    return _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,  //
                            2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
}

[[VARNOLT_AVX2]] inline void convert32Bgr(const uint32_t* source, uint8_t* destination,
                                          int32_t count) {
    const __m256i mask = swapRedBlueMask();
    int32_t done = 0;
    for (; count - done >= 16; done += 16) {
        storeBytes(destination + done * 4, _mm256_shuffle_epi8(loadPixels(source + done), mask));
        storeBytes(destination + done * 4 + 32,
                   _mm256_shuffle_epi8(loadPixels(source + done + 8), mask));
    }
    convertRow32BgrScalar(source + done, destination + done * 4, count - done);
}

// Thirty-two pixels into 96 bytes. Each group of eight shuffles into six words of triples
// (0-2, 4-6), which word permutes and blends lay end to end as three whole 32-byte stores.
[[VARNOLT_AVX2]] inline void convert24(const uint32_t* source, uint8_t* destination, int32_t count,
                                       __m256i mask, RowConverter scalarTwin) {
    const __m256i first = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 0, 1);   // a0-a5, b0-b1
    const __m256i second = _mm256_setr_epi32(2, 4, 5, 6, 0, 1, 2, 4);  // b2-b5, c0-c3
    const __m256i third = _mm256_setr_epi32(5, 6, 0, 1, 2, 4, 5, 6);   // c4-c5, d0-d5
    int32_t done = 0;
    for (; count - done >= 32; done += 32) {
        const uint32_t* in = source + done;
        uint8_t* out = destination + done * 3;
        const __m256i a = _mm256_shuffle_epi8(loadPixels(in), mask);
        const __m256i b = _mm256_shuffle_epi8(loadPixels(in + 8), mask);
        const __m256i c = _mm256_shuffle_epi8(loadPixels(in + 16), mask);
        const __m256i d = _mm256_shuffle_epi8(loadPixels(in + 24), mask);
        storeBytes(out, _mm256_blend_epi32(_mm256_permutevar8x32_epi32(a, first),
                                           _mm256_permutevar8x32_epi32(b, first), 0xC0));
        storeBytes(out + 32, _mm256_blend_epi32(_mm256_permutevar8x32_epi32(b, second),
                                                _mm256_permutevar8x32_epi32(c, second), 0xF0));
        storeBytes(out + 64, _mm256_blend_epi32(_mm256_permutevar8x32_epi32(c, third),
                                                _mm256_permutevar8x32_epi32(d, third), 0xFC));
    }
    scalarTwin(source + done, destination + done * 3, count - done);
}

// Eight pixels with their 16 bits at the bottom of each 32-bit lane, in two multiply-adds. The
// masked blue, green and red bytes are weighed into two words, one of blue and green and one
// of red, and the two words into the pixel shifted up by 3, which the last shift takes off.
// Every product and sum is exact (the words stay below 2^14), and the pixel fits in 16 bits, so
// the unsigned pack that follows keeps it.
template <int8_t blueWeight, int8_t greenWeight, int16_t lowWordWeight, int16_t redWeight,
          int32_t byteMask>
[[VARNOLT_AVX2]] inline __m256i eightPixels(const uint32_t* source) {
    const __m256i bytes = _mm256_and_si256(loadPixels(source), _mm256_set1_epi32(byteMask));
    const __m256i byteWeights = _mm256_set1_epi32(static_cast<int32_t>(
        static_cast<uint32_t>(static_cast<uint8_t>(blueWeight)) |
        static_cast<uint32_t>(static_cast<uint8_t>(greenWeight)) << 8 | 1u << 16));
    const __m256i wordWeights = _mm256_set1_epi32(
        static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(lowWordWeight)) |
                             static_cast<uint32_t>(static_cast<uint16_t>(redWeight)) << 16));
    return _mm256_srli_epi32(
        _mm256_madd_epi16(_mm256_maddubs_epi16(bytes, byteWeights), wordWeights), 3);
}

// Thirty-two pixels a step. The pack works per 16-byte half, giving pixels 0-3, 8-11, 4-7,
// 12-15; one permute of 64-bit quarters puts them back in order.
template <__m256i (*eight)(const uint32_t*)>
[[VARNOLT_AVX2]] inline void convert16(const uint32_t* source, uint8_t* destination, int32_t count,
                                       RowConverter scalarTwin) {
    int32_t done = 0;
    for (; count - done >= 32; done += 32) {
        const uint32_t* in = source + done;
        uint8_t* out = destination + done * 2;
        const __m256i low = _mm256_packus_epi32(eight(in), eight(in + 8));
        const __m256i high = _mm256_packus_epi32(eight(in + 16), eight(in + 24));
        storeBytes(out, _mm256_permute4x64_epi64(low, 0xD8));
        storeBytes(out + 32, _mm256_permute4x64_epi64(high, 0xD8));
    }
    scalarTwin(source + done, destination + done * 2, count - done);
}

}  // namespace

[[VARNOLT_AVX2]] void convertRow32BgrAvx2(const uint32_t* source, uint8_t* destination,
                                          int32_t count) {
    convert32Bgr(source, destination, count);
}

[[VARNOLT_AVX2]] void convertRow24RgbAvx2(const uint32_t* source, uint8_t* destination,
                                          int32_t count) {
    convert24(source, destination, count, packTriplesMask(), convertRow24RgbScalar);
}

[[VARNOLT_AVX2]] void convertRow24BgrAvx2(const uint32_t* source, uint8_t* destination,
                                          int32_t count) {
    convert24(source, destination, count, packSwappedTriplesMask(), convertRow24BgrScalar);
}

// The weights per layout: the masked fields shifted up by 3 are blue + 64 green + 2048 red for
// 5-6-5 (1 + 64 x 1, 1 x 2048), 64 (32 blue + green) + red with blue and red swapped, and 32
// in place of 64 and 1024 in place of 2048 for 5-5-5.
constexpr int32_t kMask565 = 0x00F8FCF8;
constexpr int32_t kMask555 = 0x00F8F8F8;

[[VARNOLT_AVX2]] void convertRow565RgbAvx2(const uint32_t* source, uint8_t* destination,
                                           int32_t count) {
    convert16<eightPixels<1, 64, 1, 2048, kMask565>>(source, destination, count,
                                                     convertRow565RgbScalar);
}

[[VARNOLT_AVX2]] void convertRow565BgrAvx2(const uint32_t* source, uint8_t* destination,
                                           int32_t count) {
    convert16<eightPixels<32, 1, 64, 1, kMask565>>(source, destination, count,
                                                   convertRow565BgrScalar);
}

[[VARNOLT_AVX2]] void convertRow555RgbAvx2(const uint32_t* source, uint8_t* destination,
                                           int32_t count) {
    convert16<eightPixels<1, 32, 1, 1024, kMask555>>(source, destination, count,
                                                     convertRow555RgbScalar);
}

[[VARNOLT_AVX2]] void convertRow555BgrAvx2(const uint32_t* source, uint8_t* destination,
                                           int32_t count) {
    convert16<eightPixels<32, 1, 32, 1, kMask555>>(source, destination, count,
                                                   convertRow555BgrScalar);
}

}  // namespace varnolt
