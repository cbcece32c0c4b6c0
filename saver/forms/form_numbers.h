// The host's number rules: real to integer rounds halves to even, a value that does not fit
// its integer field fails instead of wrapping, and geometry is kept in twips.
#pragma once

#include <cstdint>
#include <optional>

namespace varnolt {

// The nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
double roundHalfEven(double value);

// value rounded halves to even, or nothing when that does not fit the field (or is not a number).
std::optional<int16_t> toInt16(double value);
std::optional<int32_t> toInt32(double value);

constexpr int kTwipsPerInch = 1440;

// Twips per pixel at a screen's dots per inch: 15 at 96, 12 at 120, 7.5 at 192.
double twipsPerPixel(int dotsPerInch);

// A length in twips as whole pixels, or nothing when it does not fit 32 bits.
std::optional<int32_t> twipsToPixels(double twips, double twipsPerPixel);

}  // namespace varnolt
