// The block converters: SSE2 over whole blocks of pixels, then the scalar twin for the pixels
// left at the end of the row (the 32-bit copy is the C library's). Hosts without SSE2 run the
// twins for the whole row.
#include "row_convert.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varnolt {

// A plain copy: the C library's memcpy measured faster than SSE2 stores (fast string moves
// skip reading the destination lines first), and it is already vectorised wherever it runs.
void convertRow32Rgb(const uint32_t* source, uint8_t* destination, int32_t count)
{
    if (count > 0) {
        std::memcpy(destination, source, static_cast<size_t>(count) * 4);
    }
}

#if defined(__SSE2__)
namespace {

// Unaligned loads and stores throughout: neither the frame row nor the surface row is
// guaranteed to sit on a 16-byte boundary.
__m128i loadPixels(const uint32_t* source)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
}

void storeBytes(uint8_t* destination, __m128i bytes)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination), bytes);
}

// Runs Block over every whole block of the row and the scalar twin over the rest, so that a
// row of any length gets exactly count pixels written.
template <typename Block>
void convertBlocks(const uint32_t* source, uint8_t* destination, int32_t count,
                   RowConverter scalarTwin)
{
    int32_t done = 0;
    for (; done + Block::pixels <= count; done += Block::pixels) {
        Block::convert(source + done, destination + done * Block::bytesPerPixel);
    }
    scalarTwin(source + done, destination + done * Block::bytesPerPixel, count - done);
}

// Four pixels 0x??RRGGBB -> 0x00BBGGRR: the words of each pixel swapped, then green put back.
__m128i swapRedBlue(__m128i pixels)
{
    const __m128i swapped = _mm_shufflehi_epi16(_mm_shufflelo_epi16(pixels, 0xB1), 0xB1);
    return _mm_or_si128(_mm_and_si128(swapped, _mm_set1_epi32(0x00FF00FF)),
                        _mm_and_si128(pixels, _mm_set1_epi32(0x0000FF00)));
}

// Four pixels -> the low three bytes of each, in order, in the low 12 bytes (the top 4 are 0).
__m128i packTriples(__m128i pixels)
{
    const __m128i lowPixel = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
    const __m128i highPixel = _mm_set_epi32(0x0000FFFF, static_cast<int>(0xFF000000), 0x0000FFFF,
                                            static_cast<int>(0xFF000000));
    const __m128i lowHalf = _mm_set_epi32(0, 0, -1, -1);
    // Each 64-bit lane: its two pixels as six bytes at the bottom of the lane.
    const __m128i pairs = _mm_or_si128(_mm_and_si128(pixels, lowPixel),
                                       _mm_and_si128(_mm_srli_epi64(pixels, 8), highPixel));
    // The upper lane's six bytes slide down to follow the lower lane's.
    return _mm_or_si128(_mm_and_si128(pairs, lowHalf),
                        _mm_srli_si128(_mm_andnot_si128(lowHalf, pairs), 2));
}

// Sixteen pixels as four groups of 12 bytes -> 48 bytes in three stores.
void storeTriples(uint8_t* destination, __m128i a, __m128i b, __m128i c, __m128i d)
{
    storeBytes(destination, _mm_or_si128(a, _mm_slli_si128(b, 12)));
    storeBytes(destination + 16, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
    storeBytes(destination + 32, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
}

struct Block32Bgr {
    static constexpr int pixels = 8;
    static constexpr int bytesPerPixel = 4;
    static void convert(const uint32_t* source, uint8_t* destination)
    {
        storeBytes(destination, swapRedBlue(loadPixels(source)));
        storeBytes(destination + 16, swapRedBlue(loadPixels(source + 4)));
    }
};

struct Block24Rgb {
    static constexpr int pixels = 16;
    static constexpr int bytesPerPixel = 3;
    static void convert(const uint32_t* source, uint8_t* destination)
    {
        storeTriples(destination, packTriples(loadPixels(source)),
                     packTriples(loadPixels(source + 4)), packTriples(loadPixels(source + 8)),
                     packTriples(loadPixels(source + 12)));
    }
};

struct Block24Bgr {
    static constexpr int pixels = 16;
    static constexpr int bytesPerPixel = 3;
    static void convert(const uint32_t* source, uint8_t* destination)
    {
        storeTriples(destination, packTriples(swapRedBlue(loadPixels(source))),
                     packTriples(swapRedBlue(loadPixels(source + 4))),
                     packTriples(swapRedBlue(loadPixels(source + 8))),
                     packTriples(swapRedBlue(loadPixels(source + 12))));
    }
};

// The 16-bit layouts. Each 16-bit word of a pixel masked with 0x00F8 holds the top five bits
// of blue (low word) or red (high word); one multiply-and-add of words moves both into place,
// green is masked into place directly, and one shift right brings the pixel down to 16 bits.
template <int16_t blueFactor, int16_t redFactor, int32_t greenMask, int shift>
__m128i packWords(__m128i pixels)
{
    const __m128i redAndBlue = _mm_and_si128(pixels, _mm_set1_epi16(0x00F8));
    const __m128i moved = _mm_madd_epi16(redAndBlue, _mm_set_epi16(redFactor, blueFactor,
                                                                   redFactor, blueFactor,
                                                                   redFactor, blueFactor,
                                                                   redFactor, blueFactor));
    const __m128i green = _mm_and_si128(pixels, _mm_set1_epi32(greenMask));
    return _mm_srli_epi32(_mm_or_si128(moved, green), shift);
}

// Eight pixels of 5-5-5: every value is below 0x8000, so the signed pack keeps it exactly.
template <int16_t blueFactor, int16_t redFactor>
struct Block555 {
    static constexpr int pixels = 8;
    static constexpr int bytesPerPixel = 2;
    static void convert(const uint32_t* source, uint8_t* destination)
    {
        const __m128i low = packWords<blueFactor, redFactor, 0xF800, 6>(loadPixels(source));
        const __m128i high = packWords<blueFactor, redFactor, 0xF800, 6>(loadPixels(source + 4));
        storeBytes(destination, _mm_packs_epi32(low, high));
    }
};

// Eight pixels of 5-6-5: values reach 0xFFFF, so they are offset by 0x8000 into the signed
// pack's range and the offset is flipped back out of the packed words.
template <int16_t blueFactor, int16_t redFactor>
struct Block565 {
    static constexpr int pixels = 8;
    static constexpr int bytesPerPixel = 2;
    static void convert(const uint32_t* source, uint8_t* destination)
    {
        const __m128i offset = _mm_set1_epi32(0x8000);
        const __m128i low = _mm_sub_epi32(
            packWords<blueFactor, redFactor, 0xFC00, 5>(loadPixels(source)), offset);
        const __m128i high = _mm_sub_epi32(
            packWords<blueFactor, redFactor, 0xFC00, 5>(loadPixels(source + 4)), offset);
        const __m128i flip = _mm_set1_epi16(static_cast<int16_t>(0x8000));
        storeBytes(destination, _mm_xor_si128(_mm_packs_epi32(low, high), flip));
    }
};

// Factors that take the masked blue and red words to their fields: 5-6-5 builds the pixel at
// bit 5, 5-5-5 at bit 6 (blue field low: blue times 4 or 8, red times 0x2000; swapped for BGR).
using Block565Rgb = Block565<4, 0x2000>;
using Block565Bgr = Block565<0x2000, 4>;
using Block555Rgb = Block555<8, 0x2000>;
using Block555Bgr = Block555<0x2000, 8>;

}  // namespace

void convertRow32Bgr(const uint32_t* source, uint8_t* destination, int32_t count)
{
    convertBlocks<Block32Bgr>(source, destination, count, convertRow32BgrScalar);
}

void convertRow24Rgb(const uint32_t* source, uint8_t* destination, int32_t count)
{
    convertBlocks<Block24Rgb>(source, destination, count, convertRow24RgbScalar);
}

void convertRow24Bgr(const uint32_t* source, uint8_t* destination, int32_t count)
{
    convertBlocks<Block24Bgr>(source, destination, count, convertRow24BgrScalar);
}

void convertRow565Rgb(const uint32_t* source, uint8_t* destination, int32_t count)
{
    convertBlocks<Block565Rgb>(source, destination, count, convertRow565RgbScalar);
}

void convertRow565Bgr(const uint32_t* source, uint8_t* destination, int32_t count)
{
    convertBlocks<Block565Bgr>(source, destination, count, convertRow565BgrScalar);
}

void convertRow555Rgb(const uint32_t* source, uint8_t* destination, int32_t count)
{
    convertBlocks<Block555Rgb>(source, destination, count, convertRow555RgbScalar);
}

void convertRow555Bgr(const uint32_t* source, uint8_t* destination, int32_t count)
{
    convertBlocks<Block555Bgr>(source, destination, count, convertRow555BgrScalar);
}

#else

void convertRow32Bgr(const uint32_t* source, uint8_t* destination, int32_t count)
{
    convertRow32BgrScalar(source, destination, count);
}

void convertRow24Rgb(const uint32_t* source, uint8_t* destination, int32_t count)
{
    convertRow24RgbScalar(source, destination, count);
}

void convertRow24Bgr(const uint32_t* source, uint8_t* destination, int32_t count)
{
    convertRow24BgrScalar(source, destination, count);
}

void convertRow565Rgb(const uint32_t* source, uint8_t* destination, int32_t count)
{
    convertRow565RgbScalar(source, destination, count);
}

void convertRow565Bgr(const uint32_t* source, uint8_t* destination, int32_t count)
{
    convertRow565BgrScalar(source, destination, count);
}

void convertRow555Rgb(const uint32_t* source, uint8_t* destination, int32_t count)
{
    convertRow555RgbScalar(source, destination, count);
}

void convertRow555Bgr(const uint32_t* source, uint8_t* destination, int32_t count)
{
    convertRow555BgrScalar(source, destination, count);
}

#endif

}  // namespace varnolt
