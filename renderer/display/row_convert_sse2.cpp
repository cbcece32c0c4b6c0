// The block converters of the SSE2 level: SSE2 over whole blocks of pixels, then the scalar
// twin for the pixels left at the end of the row (the 32-bit copy is the C library's).
#include "row_convert_kernels.h"

#include <emmintrin.h>

#include <cstddef>
#include <cstring>

#include "row_convert.h"

namespace varnolt {

// A plain copy: the C library's memcpy measured faster than SSE2 stores (fast string moves
// skip reading the destination lines first), and it is already vectorised wherever it runs.
void convertRow32RgbSse2(const uint32_t* source, uint8_t* destination, int32_t count) {
    if (count > 0) {
        std::memcpy(destination, source, static_cast<size_t>(count) * 4);
    }
}

namespace {

// Unaligned loads and stores throughout: neither the frame row nor the surface row is
// guaranteed to sit on a 16-byte boundary.
__m128i loadPixels(const uint32_t* source) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
}

void storeBytes(uint8_t* destination, __m128i bytes) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination), bytes);
}

// Runs Block over every whole block of the row and the scalar twin over the rest, so that a
// row of any length gets exactly count pixels written. A block that spills writes a few bytes
// past its end, so it runs only where another pixel follows to overwrite them.
template <typename Block>
void convertBlocks(const uint32_t* source, uint8_t* destination, int32_t count,
                   RowConverter scalarTwin) {
    const int32_t reach = Block::pixels + (Block::spills ? 1 : 0);
    int32_t done = 0;
    for (; count - done >= reach; done += Block::pixels) {
        Block::convert(source + done, destination + done * Block::bytesPerPixel);
    }
    scalarTwin(source + done, destination + done * Block::bytesPerPixel, count - done);
}

// Four pixels 0x??RRGGBB -> 0x00BBGGRR: the words of each pixel swapped, then green put back.
__m128i swapRedBlue(__m128i pixels) {
    const __m128i swapped = _mm_shufflehi_epi16(_mm_shufflelo_epi16(pixels, 0xB1), 0xB1);
    return _mm_or_si128(_mm_and_si128(swapped, _mm_set1_epi32(0x00FF00FF)),
                        _mm_and_si128(pixels, _mm_set1_epi32(0x0000FF00)));
}

// Four pixels -> 12 bytes, the low three bytes of each pixel in order. Each 64-bit lane packs
// its two pixels into its low six bytes and goes out in one 8-byte store; the two zero bytes
// after each lane are overwritten by the next lane, or by the pixel after the block.
void storeTriples(uint8_t* destination, __m128i pixels) {
    const __m128i lowPixel = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
    const __m128i highPixel = _mm_set_epi32(0x0000FFFF, static_cast<int>(0xFF000000), 0x0000FFFF,
                                            static_cast<int>(0xFF000000));
    const __m128i pairs = _mm_or_si128(_mm_and_si128(pixels, lowPixel),
                                       _mm_and_si128(_mm_srli_epi64(pixels, 8), highPixel));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(destination), pairs);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(destination + 6), _mm_unpackhi_epi64(pairs, pairs));
}

struct Block32Bgr {
    static constexpr int pixels = 8;
    static constexpr int bytesPerPixel = 4;
    static constexpr bool spills = false;
    static void convert(const uint32_t* source, uint8_t* destination) {
        storeBytes(destination, swapRedBlue(loadPixels(source)));
        storeBytes(destination + 16, swapRedBlue(loadPixels(source + 4)));
    }
};

struct Block24Rgb {
    static constexpr int pixels = 8;
    static constexpr int bytesPerPixel = 3;
    static constexpr bool spills = true;
    static void convert(const uint32_t* source, uint8_t* destination) {
        storeTriples(destination, loadPixels(source));
        storeTriples(destination + 12, loadPixels(source + 4));
    }
};

struct Block24Bgr {
    static constexpr int pixels = 8;
    static constexpr int bytesPerPixel = 3;
    static constexpr bool spills = true;
    static void convert(const uint32_t* source, uint8_t* destination) {
        storeTriples(destination, swapRedBlue(loadPixels(source)));
        storeTriples(destination + 12, swapRedBlue(loadPixels(source + 4)));
    }
};

// The 16-bit layouts. Each 16-bit word of a pixel masked with 0x00F8 holds the top five bits
// of blue (low word) or red (high word); one multiply-and-add of words moves both into place
// and green is masked into place directly, leaving the pixel's 16 bits at bit 5 or 6.
template <int16_t blueFactor, int16_t redFactor, int32_t greenMask>
__m128i gatherFields(__m128i pixels) {
    const __m128i redAndBlue = _mm_and_si128(pixels, _mm_set1_epi16(0x00F8));
    const __m128i moved =
        _mm_madd_epi16(redAndBlue, _mm_set_epi16(redFactor, blueFactor, redFactor, blueFactor,
                                                 redFactor, blueFactor, redFactor, blueFactor));
    return _mm_or_si128(moved, _mm_and_si128(pixels, _mm_set1_epi32(greenMask)));
}

// Eight pixels of 5-5-5, built at bit 6: every value is below 0x8000, so the signed pack keeps
// it exactly once shifted down.
template <int16_t blueFactor, int16_t redFactor>
struct Block555 {
    static constexpr int pixels = 8;
    static constexpr int bytesPerPixel = 2;
    static constexpr bool spills = false;
    static __m128i convertFour(const uint32_t* source) {
        return _mm_srli_epi32(gatherFields<blueFactor, redFactor, 0xF800>(loadPixels(source)), 6);
    }
    static void convert(const uint32_t* source, uint8_t* destination) {
        storeBytes(destination, _mm_packs_epi32(convertFour(source), convertFour(source + 4)));
    }
};

// Eight pixels of 5-6-5, built at bit 5: values reach 0xFFFF, so each is moved to the top half
// and shifted down with its sign, which the signed pack then keeps bit for bit.
template <int16_t blueFactor, int16_t redFactor>
struct Block565 {
    static constexpr int pixels = 8;
    static constexpr int bytesPerPixel = 2;
    static constexpr bool spills = false;
    static __m128i convertFour(const uint32_t* source) {
        const __m128i fields = gatherFields<blueFactor, redFactor, 0xFC00>(loadPixels(source));
        return _mm_srai_epi32(_mm_slli_epi32(fields, 11), 16);
    }
    static void convert(const uint32_t* source, uint8_t* destination) {
        storeBytes(destination, _mm_packs_epi32(convertFour(source), convertFour(source + 4)));
    }
};

// Factors that take the masked blue and red words to their fields: 5-6-5 builds the pixel at
// bit 5, 5-5-5 at bit 6 (blue field low: blue times 4 or 8, red times 0x2000; swapped for BGR).
using Block565Rgb = Block565<4, 0x2000>;
using Block565Bgr = Block565<0x2000, 4>;
using Block555Rgb = Block555<8, 0x2000>;
using Block555Bgr = Block555<0x2000, 8>;

}  // namespace

void convertRow32BgrSse2(const uint32_t* source, uint8_t* destination, int32_t count) {
    convertBlocks<Block32Bgr>(source, destination, count, convertRow32BgrScalar);
}

void convertRow24RgbSse2(const uint32_t* source, uint8_t* destination, int32_t count) {
    convertBlocks<Block24Rgb>(source, destination, count, convertRow24RgbScalar);
}

void convertRow24BgrSse2(const uint32_t* source, uint8_t* destination, int32_t count) {
    convertBlocks<Block24Bgr>(source, destination, count, convertRow24BgrScalar);
}

void convertRow565RgbSse2(const uint32_t* source, uint8_t* destination, int32_t count) {
    convertBlocks<Block565Rgb>(source, destination, count, convertRow565RgbScalar);
}

void convertRow565BgrSse2(const uint32_t* source, uint8_t* destination, int32_t count) {
    convertBlocks<Block565Bgr>(source, destination, count, convertRow565BgrScalar);
}

void convertRow555RgbSse2(const uint32_t* source, uint8_t* destination, int32_t count) {
    convertBlocks<Block555Rgb>(source, destination, count, convertRow555RgbScalar);
}

void convertRow555BgrSse2(const uint32_t* source, uint8_t* destination, int32_t count) {
    convertBlocks<Block555Bgr>(source, destination, count, convertRow555BgrScalar);
}

}  // namespace varnolt
