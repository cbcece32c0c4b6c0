#include "reference_text_fire.h"

#include "form_numbers.h"

namespace varnolt {

namespace {

// e - 15 u + 10 formed exactly in double (a float u times 15 needs 28 bits) and rounded once,
// halves to even: the single-precision result without its intermediate roundings.
int withFlicker(int e, float u) {
    return static_cast<int>(
        roundHalfEven(static_cast<double>(e) - 15.0 * static_cast<double>(u) + 10.0));
}

void paint(TextFire& fire, const CreditPalette& palette, int x, int y, int heat) {
    uint8_t* pixel = fire.colorBuf.data() +
                     static_cast<std::size_t>(fire.height - y) * fire.rowBytes +
                     3 * static_cast<std::size_t>(x);
    const Rgb& c = palette[heat];
    pixel[0] = c.b;
    pixel[1] = c.g;
    pixel[2] = c.r;
}

}  // namespace

void referenceBurnTextFire(TextFire& fire, const CreditPalette& palette, UniformSource& uniform) {
    const int w = fire.width;
    uint8_t* grid = fire.fireGrid.data();
    for (int y = fire.height - 2; y >= 1; --y) {
        uint8_t* row = grid + static_cast<std::size_t>(y) * w;
        for (int x = 2; x <= w - 2; ++x) {
            // (x - 1, y) and (x, y + 1) already hold this pass's values.
            const int s = row[x + 1] + row[x - 1] + row[x - w] + row[x + w];
            int e = static_cast<int>(roundHalfEven(s / 4.0));
            if (e >= 3) {
                e = withFlicker(e, uniform.nextUniform());
            }
            if (e < 0) {
                e = 0;
            } else if (e > 255) {
                e = 255;
            } else if (e == kSeedHeat) {
                e = kSeedStandIn;
            }
            if (row[x] == kSeedHeat) {
                e = 0;  // a seed keeps its heat and shows black: the letters' own shapes
            } else {
                row[x] = static_cast<uint8_t>(e);
            }
            paint(fire, palette, x, y, e);
        }
    }
}

void seedLikeTheCredits(TextFire& fire, const CreditPalette& palette) {
    struct Line {
        int letters;
        double factor;
    };
    // "Designed", "by", "k-dorun"
    const Line lines[] = {{8, 1 / 5.0}, {2, 2.5 / 5}, {7, 4 / 5.0}};
    const int letterHeight = fire.height * 44 / 228;
    const int letterWidth = letterHeight * 3 / 5;
    const int stroke = letterHeight / 6 + 1;
    for (const Line& line : lines) {
        const int lineWidth = line.letters * (letterWidth + stroke);
        const int left = (fire.width - lineWidth) / 2;
        const int top = static_cast<int>((fire.height - letterHeight) * line.factor);
        for (int letter = 0; letter < line.letters; ++letter) {
            const int x0 = left + letter * (letterWidth + stroke);
            for (int y = top; y < top + letterHeight; ++y) {
                for (int x = x0; x < x0 + letterWidth; ++x) {
                    // An outline with a bar across the middle, and every other letter open on
                    // the right: a few shapes of strokes and holes.
                    const int middle = top + (letterHeight - stroke) / 2;
                    const bool side =
                        x < x0 + stroke || (letter % 2 == 0 && x >= x0 + letterWidth - stroke);
                    const bool bar = y < top + stroke || y >= top + letterHeight - stroke ||
                                     (y >= middle && y < middle + stroke);
                    if (side || bar) {
                        seedTextFire(fire, palette, x, y);
                    }
                }
            }
        }
    }
}

}  // namespace varnolt
