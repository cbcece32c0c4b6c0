#include "form_numbers.h"

#include <cmath>

namespace varnolt {

double roundHalfEven(double value) {
    const double below = std::floor(value);
    const double fraction = value - below;
    if (fraction < 0.5) {
        return below;
    }
    if (fraction > 0.5) {
        return below + 1;
    }
    return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

namespace {

template <typename Int>
std::optional<Int> fitRounded(double value, double lowest, double highest) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    const double rounded = roundHalfEven(value);
    if (rounded < lowest || rounded > highest) {
        return std::nullopt;
    }
    return static_cast<Int>(rounded);
}

}  // namespace

std::optional<int16_t> toInt16(double value) {
    return fitRounded<int16_t>(value, INT16_MIN, INT16_MAX);
}

std::optional<int32_t> toInt32(double value) {
    return fitRounded<int32_t>(value, INT32_MIN, INT32_MAX);
}

double twipsPerPixel(int dotsPerInch) {
    // A device that reports no resolution is taken as the standard 96 dots per inch.
    return static_cast<double>(kTwipsPerInch) / (dotsPerInch > 0 ? dotsPerInch : 96);
}

std::optional<int32_t> twipsToPixels(double twips, double twipsPerPixel) {
    return toInt32(twips / twipsPerPixel);
}

}  // namespace varnolt
