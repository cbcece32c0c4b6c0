// The credits text fire: a byte grid of heat seeded from the printed letters, averaged with its
// four neighbours pass after pass and painted through the credits palette into a 24-bit picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "credit_palette.h"
#include "credit_random.h"

namespace varnolt {

constexpr uint8_t kSeedHeat = 127;
// A computed heat of exactly kSeedHeat would pass for a seed, so it is stored as this instead.
constexpr uint8_t kSeedStandIn = 123;

struct TextFire {
    int width = 0;
    int height = 0;
    // One colorBuf row: 3 bytes a pixel, padded to a multiple of 4 as a 24-bit DIB's rows are.
    std::size_t rowBytes = 0;
    // Heat of cell (x, y) at y * width + x, y counted from the top.
    std::vector<uint8_t> fireGrid;
    // The picture in blue, green, red, bottom-up: row 0 is the picture's bottom row.
    std::vector<uint8_t> colorBuf;
};

// Makes a zero grid and a zero picture of width x height; false, with fire left empty, when a
// side is not 1..32767 (the picture area's 16-bit size) or the memory is not there.
bool createTextFire(TextFire& fire, int width, int height);

// Marks cell (x, y) as a seed and paints it; a cell of row 0 has no picture row and is not
// painted. Cells outside the grid are ignored.
void seedTextFire(TextFire& fire, const CreditPalette& palette, int x, int y);

// One pass over the grid, in place: rows height-2 up to 1, columns 2 to width-2 left to right.
// The credits generator is stepped inline; any other source gives the same cells from the same
// numbers, taken one call at a time.
void burnTextFire(TextFire& fire, const CreditPalette& palette, CreditRandom& random);
void burnTextFire(TextFire& fire, const CreditPalette& palette, UniformSource& uniform);

}  // namespace varnolt
