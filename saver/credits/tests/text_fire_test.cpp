#include "text_fire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "reference_text_fire.h"

namespace varnolt {
namespace {

// Hands out a fixed list of numbers and counts how many the pass took.
class ListedUniform : public UniformSource {
public:
    explicit ListedUniform(std::vector<float> values) : values_(std::move(values)) {}
    float nextUniform() override {
        if (taken_ >= values_.size()) {
            ADD_FAILURE() << "the pass took more uniform numbers than listed";
            return 0.0f;
        }
        return values_[taken_++];
    }
    std::size_t taken() const { return taken_; }

private:
    std::vector<float> values_;
    std::size_t taken_ = 0;
};

// Always the same number; 2/3 makes the flicker 10 - 15 u vanish (up to 3e-7).
class ConstantUniform : public UniformSource {
public:
    explicit ConstantUniform(float u) : u_(u) {}
    float nextUniform() override {
        ++taken;
        return u_;
    }
    int taken = 0;

private:
    float u_;
};
const float kNoFlicker = 2.0f / 3.0f;

CreditPalette palette() {
    CreditPalette p;
    buildCreditPalette(p);
    return p;
}

uint8_t& cell(TextFire& fire, int x, int y) {
    return fire.fireGrid[static_cast<std::size_t>(y) * fire.width + x];
}

// Blue, green, red of the picture pixel that shows cell (x, y).
std::vector<int> paintedAt(const TextFire& fire, int x, int y) {
    const uint8_t* p = fire.colorBuf.data() + (fire.height - y) * fire.rowBytes + 3 * x;
    return {p[0], p[1], p[2]};
}
std::vector<int> entry(int heat) {
    const Rgb c = palette()[heat];
    return {c.b, c.g, c.r};
}

TEST(TextFire, CreatesPaddedPictureRowsForAnyWidth) {
    struct Case {
        int width, height;
        bool made;
        std::size_t rowBytes;
    };
    const Case cases[] = {
        {400, 228, true, 1200},  // 96 dpi
        {500, 285, true, 1500},  // 120 dpi
        {401, 10, true, 1204},   {402, 10, true, 1208}, {403, 10, true, 1212}, {1, 1, true, 4},
        {32767, 1, true, 98304}, {0, 5, false, 0},      {5, 0, false, 0},      {-1, 3, false, 0},
        {32768, 1, false, 0},    {1, 32768, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        TextFire fire;
        ASSERT_EQ(createTextFire(fire, c.width, c.height), c.made);
        EXPECT_EQ(fire.rowBytes, c.rowBytes);
        EXPECT_EQ(fire.colorBuf.size(), c.rowBytes * (c.made ? c.height : 0));
        EXPECT_EQ(fire.fireGrid.size(), c.made ? static_cast<std::size_t>(c.width) * c.height : 0u);
        EXPECT_TRUE(std::all_of(fire.fireGrid.begin(), fire.fireGrid.end(),
                                [](uint8_t v) { return v == 0; }));
    }
}

// On a 4 x 3 grid the pass updates only cell (2, 1), from its four border neighbours.
TEST(TextFire, OneCellAveragesRoundsFlickersAndClamps) {
    struct Case {
        const char* name;
        int sum;
        uint8_t start;
        std::vector<float> uniforms;
        int stored;
        int painted;
    };
    const float belowHalf = std::nextafter(0.5f, 0.0f);
    const float belowOne = std::nextafter(1.0f, 0.0f);
    const Case cases[] = {
        {"cold stays cold", 0, 0, {}, 0, 0},
        {"sum 10: 2.5 to 2, too cool to flicker", 10, 0, {}, 2, 2},
        {"sum 6: 1.5 to 2", 6, 0, {}, 2, 2},
        {"sum 14: 3.5 to 4, then flicker", 14, 0, {kNoFlicker}, 4, 4},
        {"sum 12: 3 flickers", 12, 0, {0.5f}, 6, 6},                 // 5.5 to 6
        {"flicker half to even, down", 16, 0, {0.5f}, 6, 6},         // 6.5
        {"flicker half to even, up", 20, 0, {0.5f}, 8, 8},           // 7.5
        {"flicker formed exactly", 1000, 0, {belowHalf}, 253, 253},  // 252.5 + 4.5e-7
        {"260 clamps to 255", 1000, 0, {0.0f}, 255, 255},
        {"largest flicker down", 1020, 0, {belowOne}, 250, 250},
        {"-1.25 clamps to 0", 12, 0, {0.95f}, 0, 0},
        {"127 is stored as 123", 508, 0, {kNoFlicker}, 123, 123},
        {"117 + 10 is stored as 123", 468, 0, {0.0f}, 123, 123},
        {"a seed keeps 127 and shows black", 1000, kSeedHeat, {0.0f}, 127, 0},
        {"a cool seed too", 0, kSeedHeat, {}, 127, 0},
        {"126 is no seed", 1000, 126, {0.0f}, 255, 255},
        // A source that breaks its promise of [0, 1) flickers as 0 would, inside the table.
        {"a number of 1.0 counts as 0", 400, 0, {1.0f}, 110, 110},
        {"a number of 2.0 too", 400, 0, {2.0f}, 110, 110},
        {"a negative number too", 400, 0, {-1.0f}, 110, 110},
        {"not a number too", 400, 0, {std::nanf("")}, 110, 110},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextFire fire;
        ASSERT_TRUE(createTextFire(fire, 4, 3));
        int rest = c.sum;
        for (auto [x, y] : {std::pair{3, 1}, {1, 1}, {2, 0}, {2, 2}}) {
            cell(fire, x, y) = static_cast<uint8_t>(std::min(rest, 255));
            rest -= cell(fire, x, y);
        }
        cell(fire, 2, 1) = c.start;
        ListedUniform uniform(c.uniforms);
        burnTextFire(fire, palette(), uniform);
        EXPECT_EQ(cell(fire, 2, 1), c.stored);
        EXPECT_EQ(paintedAt(fire, 2, 1), entry(c.painted));
        EXPECT_EQ(uniform.taken(), c.uniforms.size());
    }
}

// A 5 x 4 grid, bottom border holding 40 under column 2. Rows go bottom-up and columns left to
// right, so a cell sees this pass's values on its left and below and the last pass's on its right
// and above; a copy-then-update pass would give 12, 5, 5, 2.
TEST(TextFire, UpdatesInPlaceFromTheBottomLeft) {
    TextFire fire;
    ASSERT_TRUE(createTextFire(fire, 5, 4));
    std::fill(fire.colorBuf.begin(), fire.colorBuf.end(), 0xAB);
    cell(fire, 2, 3) = 40;
    cell(fire, 3, 2) = 8;
    cell(fire, 3, 1) = 20;
    const std::vector<uint8_t> before = fire.fireGrid;
    ConstantUniform uniform(kNoFlicker);
    burnTextFire(fire, palette(), uniform);

    struct Updated {
        int x, y, heat;
    };
    const Updated updated[] = {{2, 2, 12}, {3, 2, 8}, {2, 1, 8}, {3, 1, 4}};
    std::vector<uint8_t> expectedGrid = before;
    std::vector<uint8_t> expectedPicture(fire.colorBuf.size(), 0xAB);
    for (const Updated& u : updated) {
        SCOPED_TRACE(testing::Message() << "cell " << u.x << ", " << u.y);
        EXPECT_EQ(cell(fire, u.x, u.y), u.heat);
        EXPECT_EQ(paintedAt(fire, u.x, u.y), entry(u.heat));
        expectedGrid[u.y * 5 + u.x] = static_cast<uint8_t>(u.heat);
        const Rgb c = palette()[u.heat];
        uint8_t* p = expectedPicture.data() + (4 - u.y) * fire.rowBytes + 3 * u.x;
        p[0] = c.b, p[1] = c.g, p[2] = c.r;
    }
    EXPECT_EQ(uniform.taken, 4);
    // Borders keep their values; nothing else of the picture is touched, row padding included.
    EXPECT_EQ(fire.fireGrid, expectedGrid);
    EXPECT_EQ(fire.colorBuf, expectedPicture);
}

// Letters seeded from a mask, then burnt for a while with the real generator.
TEST(TextFire, SeedsStayAndTheGlowSpreadsInsideTheBorder) {
    const int w = 21, h = 11;  // 3 w = 63: padded rows
    TextFire fire;
    ASSERT_TRUE(createTextFire(fire, w, h));
    std::vector<bool> lit(w * h, false);
    for (int x = 6; x <= 14; ++x) {
        lit[5 * w + x] = lit[6 * w + x] = true;
    }
    lit[0 * w + 3] = true;    // row 0: seeds but has no picture row
    lit[10 * w + 20] = true;  // bottom-right corner of the border
    const CreditPalette p = palette();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (lit[y * w + x]) {
                seedTextFire(fire, p, x, y);
            }
        }
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            SCOPED_TRACE(testing::Message() << "cell " << x << ", " << y);
            ASSERT_EQ(cell(fire, x, y), lit[y * w + x] ? kSeedHeat : 0);
            if (y > 0) {
                ASSERT_EQ(paintedAt(fire, x, y), lit[y * w + x] ? entry(kSeedHeat) : entry(0));
            }
        }
    }
    EXPECT_TRUE(std::all_of(fire.colorBuf.begin(), fire.colorBuf.begin() + fire.rowBytes,
                            [](uint8_t v) { return v == 0; }));

    const std::vector<uint8_t> seeded = fire.fireGrid;
    CreditRandom random;
    for (int pass = 0; pass < 200; ++pass) {
        random.reseed(1000.0f + static_cast<float>(pass) / 64.0f);
        burnTextFire(fire, p, random);
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            SCOPED_TRACE(testing::Message() << "cell " << x << ", " << y);
            const bool border = x <= 1 || x == w - 1 || y == 0 || y == h - 1;
            if (lit[y * w + x] || border) {
                EXPECT_EQ(cell(fire, x, y), seeded[y * w + x]);
            } else {
                EXPECT_NE(cell(fire, x, y), kSeedHeat);
            }
            if (lit[y * w + x] && y > 0 && !border) {
                EXPECT_EQ(paintedAt(fire, x, y), entry(0));
            }
        }
    }
    EXPECT_GT(cell(fire, 10, 4), 0);  // above the letters
    EXPECT_GT(cell(fire, 10, 7), 0);  // below them
}

TEST(TextFire, GridsTooSmallToHaveInnerCellsAreLeftAlone) {
    for (auto [w, h] : {std::pair{1, 1}, {3, 9}, {9, 2}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        TextFire fire;
        ASSERT_TRUE(createTextFire(fire, w, h));
        std::fill(fire.fireGrid.begin(), fire.fireGrid.end(), 200);
        ListedUniform none({});
        burnTextFire(fire, palette(), none);
        EXPECT_TRUE(std::all_of(fire.fireGrid.begin(), fire.fireGrid.end(),
                                [](uint8_t v) { return v == 200; }));
        seedTextFire(fire, palette(), w, 0);  // outside: ignored
        seedTextFire(fire, palette(), -1, 0);
    }
}

// Any uniform source that is not the credits generator itself: the pass then asks for each
// number, here the generator's own.
class ForwardedUniform : public UniformSource {
public:
    explicit ForwardedUniform(CreditRandom& random) : random_(random) {}
    float nextUniform() override { return random_.nextUniform(); }

private:
    CreditRandom& random_;
};

// Both passes side by side on grids seeded like the credits, the grid, the picture and the
// generator compared after every pass, from the first or after a warm-up by the new pass alone:
// 458 x 261 is the picture area at 110 dpi, whose rows need padding.
TEST(TextFire, BurnsAsTheFirstPassDid) {
    struct Case {
        const char* name;
        int width, height;
        int warmUp, compared;
        bool anySource;
        bool reachesTheCap;
    };
    const Case cases[] = {
        {"96 dpi, the generator inline", 400, 228, 0, 300, false, true},
        {"110 dpi, the generator inline", 458, 261, 300, 100, false, true},
        {"110 dpi, any source", 458, 261, 300, 30, true, true},
        {"small, seeds on the borders", 23, 9, 0, 300, false, false},
    };
    const CreditPalette p = palette();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextFire fire;
        ASSERT_TRUE(createTextFire(fire, c.width, c.height));
        seedLikeTheCredits(fire, p);
        if (!c.reachesTheCap) {
            for (int x = 0; x < c.width; x += 3) {
                seedTextFire(fire, p, x, (x / 3) % c.height);
            }
        }
        CreditRandom random;
        for (int pass = 0; pass < c.warmUp; ++pass) {
            random.reseed(43200.0f - static_cast<float>(pass) / 60.0f);
            burnTextFire(fire, p, random);
        }
        TextFire reference = fire;
        CreditRandom referenceRandom;
        ForwardedUniform forwarded(random);
        for (int pass = 0; pass < c.compared; ++pass) {
            SCOPED_TRACE(testing::Message() << "pass " << pass);
            const float clock = 43200.0f + static_cast<float>(pass) / 60.0f;
            random.reseed(clock);
            referenceRandom.reseed(clock);
            if (c.anySource) {
                burnTextFire(fire, p, forwarded);
            } else {
                burnTextFire(fire, p, random);
            }
            referenceBurnTextFire(reference, p, referenceRandom);
            ASSERT_EQ(fire.fireGrid, reference.fireGrid);
            ASSERT_EQ(fire.colorBuf, reference.colorBuf);
            ASSERT_EQ(random.state(), referenceRandom.state())
                << "a different count of numbers taken";
        }
        if (c.reachesTheCap) {
            EXPECT_GT(std::count(fire.fireGrid.begin(), fire.fireGrid.end(), 255), 0)
                << "the glow never reached the cap";
        }
    }
}

// The inline generator's numbers where rounding 15 u is closest to a tie: every neighbour sum of
// the one inner cell of a 4 x 3 grid, from generator states whose next number makes 15 u end in
// a chosen fraction.
TEST(TextFire, InlineNumbersRoundAsTheFirstPassDid) {
    constexpr uint32_t kMultiplier = 1664525u;
    constexpr uint32_t kIncrement = 1013904223u;
    uint32_t inverse = kMultiplier;  // of the multiplier, mod 2^32, by Newton's steps
    for (int i = 0; i < 5; ++i) {
        inverse *= 2u - kMultiplier * inverse;
    }
    uint32_t inverseOf15 = 15u;  // mod 2^24
    for (int i = 0; i < 5; ++i) {
        inverseOf15 *= 2u - 15u * inverseOf15;
    }
    std::vector<uint32_t> bitsList = {0u, 0xFFFFFFu, 0x800000u};
    for (uint32_t fraction : {0u, 1u, 0x7FFFFFu, 0x800000u, 0x800001u, 0xFFFFFFu}) {
        bitsList.push_back((fraction * inverseOf15) & 0xFFFFFFu);  // 15 bits = fraction mod 2^24
    }
    const CreditPalette p = palette();
    for (uint32_t bits : bitsList) {
        SCOPED_TRACE(testing::Message() << "number " << bits << " / 2^24");
        // The state before the step that gives bits.
        const uint32_t state = ((bits << 8 | 0x5Au) - kIncrement) * inverse;
        for (int sum = 0; sum <= 1020; ++sum) {
            SCOPED_TRACE(testing::Message() << "sum " << sum);
            TextFire fire;
            ASSERT_TRUE(createTextFire(fire, 4, 3));
            int rest = sum;
            for (auto [x, y] : {std::pair{3, 1}, {1, 1}, {2, 0}, {2, 2}}) {
                cell(fire, x, y) = static_cast<uint8_t>(std::min(rest, 255));
                rest -= cell(fire, x, y);
            }
            TextFire reference = fire;
            CreditRandom random;
            random.setState(state);
            CreditRandom referenceRandom = random;
            burnTextFire(fire, p, random);
            referenceBurnTextFire(reference, p, referenceRandom);
            ASSERT_EQ(cell(fire, 2, 1), cell(reference, 2, 1));
            ASSERT_EQ(fire.colorBuf, reference.colorBuf);
            ASSERT_EQ(random.state(), referenceRandom.state());
        }
    }
}

}  // namespace
}  // namespace varnolt
