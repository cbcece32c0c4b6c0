// Compositing's kernels: the frame drawn from the warped heat, the scalar reference in
// composite.cpp and one kernel per instruction-set level in composite_sse2.cpp and
// composite_avx2.cpp, with the tables the SIMD levels share.
#pragma once

#include <array>
#include <cstdint>

#include "composite.h"
#include "effect_geometry.h"
#include "fire_palette.h"

namespace varnolt {

// Every plane pixel with heat drawn as its 2 x 2 block: the flame colour where burnt, the
// carried blend over the desktop where not.
void compositeRowsScalar(const CompositeSources& sources, uint32_t* frame);
void compositeRowsSse2(const CompositeSources& sources, uint32_t* frame);
void compositeRowsAvx2(const CompositeSources& sources, uint32_t* frame);

// One step of the carried blend, floor(float(carried x alpha + desktop x (1 - alpha))) with
// alpha = heat / 255, for each of `count` triples with heat 1..254, worked out as the level's
// compositing works it out.
void blendStepsScalar(const uint8_t* heat, const uint8_t* carried, const uint8_t* desktop, uint8_t* result,
                      int count);
void blendStepsSse2(const uint8_t* heat, const uint8_t* carried, const uint8_t* desktop, uint8_t* result,
                    int count);
void blendStepsAvx2(const uint8_t* heat, const uint8_t* carried, const uint8_t* desktop, uint8_t* result,
                    int count);

inline uint32_t packRgb(int r, int g, int b) { return static_cast<uint32_t>(r << 16 | g << 8 | b); }

// The SIMD paths blend with 16-bit multiplies, with the same result bit for bit:
//
// For heat 1..254, alpha = h / 255 and inv = 1 - alpha are floats in [2^-8, 1), multiples of
// 2^-31, so A = alpha 2^31 and I = inv 2^31 are integers below 2^31 and the double sum
// c alpha + d inv is exactly S / 2^31 with S = c A + d I < 2^39.
//
// With A = Ah 2^16 + Al, Al in [-2^15, 2^15) (likewise I), S = X 2^16 + Y where X = c Ah + d Ih
// and Y = c Al + d Il are each one multiply-add of 16-bit pairs (pmaddwd) and below 2^24 in
// size, so both are exact as floats, and so is Y / 2^16. Their float sum is then S / 2^16
// rounded once to float: the blend's own rounding to float, 2^15 times larger, which the
// truncation and a shift right by 15 take off again.
//
// Heat 255 (alpha 1, inv 0) would need Ah = 2^15, beyond a 16-bit factor; its blend is the
// flame colour in all four pixels, so the SIMD paths draw it as a flame. The tests check every
// (h, c, d) against the double arithmetic.
struct IntegerWeights {
    // Per heat, c's and d's 16-bit factors for X (high) and for Y (low), c's in the low half.
    struct Pair {
        uint32_t high;
        uint32_t low;
    };
    std::array<Pair, 256> byHeat{};
    IntegerWeights();
};
extern const IntegerWeights kIntegerWeights;

// What the SIMD paths look up by heat, side by side: the weights and the flame colour of each
// heat, and the flame colour doubled for a 2-pixel line of a block.
struct BlendTable {
    struct Entry {
        uint32_t high;
        uint32_t low;
        uint32_t colour;
        uint32_t unused;
    };
    static_assert(sizeof(Entry) == 16, "an entry is one 128-bit load, its offset heat x 16");
    std::array<Entry, 256> byHeat;
    std::array<uint64_t, 256> flamePairs;
    explicit BlendTable(const FirePalette& palette) {
        for (int h = 0; h < 256; ++h) {
            const uint32_t colour = packRgb(palette[h].r, palette[h].g, palette[h].b);
            byHeat[h] = {kIntegerWeights.byHeat[h].high, kIntegerWeights.byHeat[h].low, colour, 0};
            flamePairs[h] = colour * 0x100000001ull;
        }
    }
};

// The set bits of every 8-bit mask, lowest first, one index a byte, and how many there are:
// a group's blends are listed by one table look-up instead of one branch a pixel.
struct SetBitTable {
    std::array<uint64_t, 256> indices{};
    std::array<uint8_t, 256> counts{};
    SetBitTable();
};
extern const SetBitTable kSetBits;

// The SIMD paths list their blends and draw them in batches, a list's last few with the next
// row's; the frame's last batch is padded with copies of its last entry, which draw the same
// block again with the same colours.
inline int frameOffset(int planeIndex) {
    // 2 y x 1024 + 2 x for plane index y x 512 + x.
    return 2 * (planeIndex + (planeIndex & ~(kPlaneWidth - 1)));
}

}  // namespace varnolt
