#include "text_fire.h"

#include <cmath>
#include <cstring>
#include <new>

namespace varnolt {

namespace {

constexpr int kMaxSide = 32767;

// A warm cell's uniform number u moves its heat e to e - 15 u + 10 rounded halves to even,
// that is to e + 10 - r with r the integer nearest to 15 u: a row of the table for each r. One
// float of [0, 1) makes 15 u end in exactly one half, u = 0.5; its row rounds e + 2.5 to the
// even neighbour.
constexpr int kFlickerRows = 16;  // r = 0..15
constexpr int kHalfRow = kFlickerRows;
constexpr int kSeedRow = kHalfRow + 1;  // a seed: keeps 127
constexpr int kHeatRows = kSeedRow + 1;
constexpr int kSums = 1024;  // four neighbours sum to 1020 at most

// The stored heat of a cell by its row and the sum s of its four neighbours: s / 4 rounded
// halves to even, the flicker when that is 3 or more, then the clamps.
struct HeatTable {
    uint8_t heat[kHeatRows][kSums];
};

constexpr HeatTable makeHeatTable() {
    HeatTable table{};
    for (int row = 0; row < kHeatRows; ++row) {
        for (int s = 0; s < kSums; ++s) {
            int e = (s + 1 + ((s >> 2) & 1)) >> 2;  // s / 4, halves to even
            if (row == kSeedRow) {
                e = kSeedHeat;
            } else {
                if (e >= 3) {
                    e = row == kHalfRow ? (e + 3) & ~1 : e + 10 - row;
                }
                e = e < 0 ? 0 : e > 255 ? 255 : e == kSeedHeat ? kSeedStandIn : e;
            }
            table.heat[row][s] = static_cast<uint8_t>(e);
        }
    }
    return table;
}
constexpr HeatTable kHeatTable = makeHeatTable();

// The row of a number of the credits generator, u = bits / 2^24: 15 u = m / 2^24, and m's low
// 24 bits are its fraction, exactly one half only for u = 0.5.
inline int flickerRow(uint32_t bits) {
    const uint32_t m = bits * 15u;
    return m == 0x7800000u ? kHalfRow : static_cast<int>((m + 0x7FFFFFu) >> 24);
}

// The row of any float: 15 u is exact in double (28 bits), and so are its whole part and
// fraction, so this rounds as e - 15 u + 10 formed exactly in double does. A number outside
// [0, 1), which no source should give, counts as 0 rather than index past the table.
inline int flickerRow(float u) {
    if (!(u >= 0.0f && u < 1.0f)) {
        u = 0.0f;
    }
    const double m = 15.0 * static_cast<double>(u);
    const double whole = std::floor(m);
    const double fraction = m - whole;
    return fraction == 0.5 ? kHalfRow : static_cast<int>(whole) + (fraction > 0.5 ? 1 : 0);
}

// x with a x = 1 modulo 2^32, for an odd a: each of Newton's steps doubles the correct low
// bits, from the 3 that a itself has.
constexpr uint32_t inverseModulo2To32(uint32_t a) {
    uint32_t x = a;
    for (int i = 0; i < 4; ++i) {
        x *= 2u - a * x;
    }
    return x;
}

// The credits generator stepped in registers. The row a warm cell would take is worked out
// before the cell knows whether it is warm. Taking the number compiles to a branch, which beats
// masks here: warm and cool cells come in runs, so it is predicted, and a predicted branch
// keeps the generator off the chain from one cell to the next.
class InlineNumbers {
public:
    explicit constexpr InlineNumbers(uint32_t state) : next_(CreditRandom::advance(state)) {}

    // The row for a cell; its number is taken when the cell is warm. A cool cell's value is
    // the same in every flicker row.
    int flickerRowFor(bool warm) {
        const int row = flickerRow(CreditRandom::numberBits(next_));
        if (warm) {
            next_ = CreditRandom::advance(next_);
        }
        return row;
    }
    // The state after the last number taken: one step back from the next one, so that the
    // loop carries one value rather than two (the 32-bit build has few registers).
    constexpr uint32_t state() const { return (next_ - kIncrement) * kInverseMultiplier; }

private:
    static constexpr uint32_t kIncrement = CreditRandom::advance(0);
    static constexpr uint32_t kInverseMultiplier =
        inverseModulo2To32(CreditRandom::advance(1) - kIncrement);

    uint32_t next_;
};
static_assert(InlineNumbers(0x9E3779B9u).state() == 0x9E3779B9u);

// Any uniform source, asked only for the warm cells' numbers.
class SourceNumbers {
public:
    explicit SourceNumbers(UniformSource& source) : source_(&source) {}

    int flickerRowFor(bool warm) { return warm ? flickerRow(source_->nextUniform()) : 0; }

private:
    UniformSource* source_;
};

// The colour each stored heat is painted with, blue, green, red in the low three bytes. Only
// a seed holds 127 (a computed 127 is stored as 123), and a seed shows entry 0.
void buildShownColours(const CreditPalette& palette, uint32_t (&shown)[256]) {
    for (int i = 0; i < 256; ++i) {
        const Rgb& c = palette[i == kSeedHeat ? 0 : i];
        shown[i] = c.b | static_cast<uint32_t>(c.g) << 8 | static_cast<uint32_t>(c.r) << 16;
    }
}

// The numbers are taken by value and handed back, so that their state stays in registers.
template <typename Numbers>
Numbers burnRows(TextFire& fire, const CreditPalette& palette, Numbers numbers) {
    const int w = fire.width;
    const int h = fire.height;
    if (w < 4 || h < 3) {
        return numbers;
    }
    uint32_t shown[256];
    buildShownColours(palette, shown);
    uint8_t* const grid = fire.fireGrid.data();
    uint8_t* const picture = fire.colorBuf.data();
    for (int y = h - 2; y >= 1; --y) {
        uint8_t* const row = grid + static_cast<std::size_t>(y) * w;
        const uint8_t* const above = row - w;
        const uint8_t* const below = row + w;  // already this pass's values
        uint8_t* pixel = picture + static_cast<std::size_t>(h - y) * fire.rowBytes + 3 * 2;
        int left = row[1];  // this pass's value of (x - 1, y)
        // The new heat of (x, y), stored, and kept as the next cell's left neighbour.
        const auto burn = [&](int x) {
            const int s = left + row[x + 1] + above[x] + below[x];
            const int flicker = numbers.flickerRowFor(s >= 11);  // s / 4 rounds to 3 or more
            left = kHeatTable.heat[row[x] == kSeedHeat ? kSeedRow : flicker][s];
            row[x] = static_cast<uint8_t>(left);
            return left;
        };
        // Four bytes a pixel, the fourth overwritten by the next pixel; the last cell's pixel
        // takes three, as the column right of it is not painted.
        const int last = w - 2;
        for (int x = 2; x < last; ++x, pixel += 3) {
            std::memcpy(pixel, &shown[burn(x)], 4);
        }
        std::memcpy(pixel, &shown[burn(last)], 3);
    }
    return numbers;
}

}  // namespace

bool createTextFire(TextFire& fire, int width, int height) {
    fire = TextFire{};
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide) {
        return false;
    }
    const std::size_t rowBytes =
        (3 * static_cast<std::size_t>(width) + 3) & ~static_cast<std::size_t>(3);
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
        uint8_t* pixel = fire.colorBuf.data() +
                         static_cast<std::size_t>(fire.height - y) * fire.rowBytes +
                         3 * static_cast<std::size_t>(x);
        const Rgb& c = palette[kSeedHeat];
        pixel[0] = c.b;
        pixel[1] = c.g;
        pixel[2] = c.r;
    }
}

void burnTextFire(TextFire& fire, const CreditPalette& palette, CreditRandom& random) {
    random.setState(burnRows(fire, palette, InlineNumbers(random.state())).state());
}

void burnTextFire(TextFire& fire, const CreditPalette& palette, UniformSource& uniform) {
    burnRows(fire, palette, SourceNumbers(uniform));
}

}  // namespace varnolt
