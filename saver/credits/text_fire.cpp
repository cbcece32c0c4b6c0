#include "text_fire.h"

#include <new>

#include "form_numbers.h"

namespace varnolt {

namespace {

constexpr int kMaxSide = 32767;

// e - 15 u + 10 formed exactly in double (a float u times 15 needs 28 bits) and rounded once,
// halves to even: the single-precision result without its intermediate roundings.
int withFlicker(int e, float u) {
    return static_cast<int>(roundHalfEven(static_cast<double>(e) - 15.0 * static_cast<double>(u) + 10.0));
}

void paint(TextFire& fire, const CreditPalette& palette, int x, int y, int heat) {
    uint8_t* pixel = fire.colorBuf.data() + static_cast<std::size_t>(fire.height - y) * fire.rowBytes +
                     3 * static_cast<std::size_t>(x);
    const CreditColor& c = palette[heat];
    pixel[0] = c.b;
    pixel[1] = c.g;
    pixel[2] = c.r;
}

}  // namespace

bool createTextFire(TextFire& fire, int width, int height) {
    fire = TextFire{};
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide) {
        return false;
    }
    const std::size_t rowBytes = (3 * static_cast<std::size_t>(width) + 3) & ~static_cast<std::size_t>(3);
    try {
        fire.fireGrid.assign(static_cast<std::size_t>(width) * height, 0);
        fire.colorBuf.assign(rowBytes * height, 0);
    } catch (const std::bad_alloc&) {
        fire = TextFire{};
        return false;
    }
    fire.width = width;
    fire.height = height;
    fire.rowBytes = rowBytes;
    return true;
}

void seedTextFire(TextFire& fire, const CreditPalette& palette, int x, int y) {
    if (x < 0 || x >= fire.width || y < 0 || y >= fire.height) {
        return;
    }
    fire.fireGrid[static_cast<std::size_t>(y) * fire.width + x] = kSeedHeat;
    // Row 0 would be painted at picture row H, one past the top; the printed lines never get
    // there, so such a seed only heats its neighbours.
    if (y > 0) {
        paint(fire, palette, x, y, kSeedHeat);
    }
}

void burnTextFire(TextFire& fire, const CreditPalette& palette, UniformSource& uniform) {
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

}  // namespace varnolt
