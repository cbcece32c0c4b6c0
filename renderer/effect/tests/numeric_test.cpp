#include "numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "effect_fixtures.h"
#include "level_kernels.h"

namespace varnolt {
namespace {

struct ConversionCase {
    float value;
    int32_t floor;
    int32_t ceil;
};

TEST(FloatConversion, MatchesTable) {
    const ConversionCase cases[] = {
        {2.5f, 2, 3},
        {-2.5f, -3, -2},
        {-2.0f, -2, -2},
        {-0.5f, -1, 0},
        {-0.75f, -1, 0},
        {-0.25f, -1, 0},
        {-0.0f, 0, 0},
        {0.0f, 0, 0},
        {0.999f, 0, 1},
        {0.5f, 0, 1},
        {0.25f, 0, 1},
        {1e-30f, 0, 1},
        {-1e-30f, -1, 0},
        {-1.5f, -2, -1},
        {2.0f, 2, 2},
        {8388609.0f, 8388609, 8388609},
        {1e-45f, 0, 1},
        {-1e-45f, -1, 0},
        {2147483520.0f, 2147483520, 2147483520},
        {-2147483520.0f, -2147483520, -2147483520},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(floorToInt(c.value), c.floor);
        EXPECT_EQ(ceilToInt(c.value), c.ceil);
    }
}

// Every 997th bit pattern below 2^31 in magnitude, both signs, against the library.
TEST(FloatConversion, AgreesWithLibraryAcrossTheDomain) {
    const uint32_t limit = floatBits(2147483648.0f);
    int mismatches = 0;
    for (uint32_t b = 0; b < limit; b += 997) {
        for (uint32_t sign : {0u, 0x80000000u}) {
            const float f = floatFromBits(b | sign);
            if (floorToInt(f) != static_cast<int32_t>(std::floor(f)) ||
                ceilToInt(f) != static_cast<int32_t>(std::ceil(f))) {
                if (++mismatches < 5) {
                    ADD_FAILURE() << "at " << f;
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(FastLength, GivesExactSquaresAndNearlyRoundedRoots) {
    EXPECT_EQ(fastLength(0.0f), 0.0f);
    EXPECT_EQ(fastLength(256.0f), 16.0f);
    EXPECT_EQ(fastLength(4.0f), 2.0f);
    EXPECT_EQ(fastLength(512.0f), 22.6274166f);
    int offByMoreThanOneBit = 0;
    for (float s = 1e-3f; s < 1e6f; s *= 1.0137f) {
        const float exact = std::sqrt(s);
        const int32_t ulps = static_cast<int32_t>(floatBits(fastLength(s)) - floatBits(exact));
        offByMoreThanOneBit += ulps > 1 || ulps < -1;
    }
    EXPECT_EQ(offByMoreThanOneBit, 0);
}

// Feeds squares to fastLengths in batches of an odd size, so that the tails after the last
// full register are tried too, and compares every result with fastLength's bits.
class BatchCheck {
public:
    ~BatchCheck() { flush(); }

    void add(float s) {
        squares_.push_back(s);
        if (squares_.size() == kBatch) {
            flush();
        }
    }
    void addBits(uint32_t first, uint32_t end) {
        for (uint32_t b = first; b != end; ++b) {
            add(floatFromBits(b));
        }
    }
    // How many went through fastLength itself.
    int exactTaken() {
        flush();
        return exactTaken_;
    }

private:
    static constexpr std::size_t kBatch = 4099;

    void flush() {
        if (squares_.empty()) {
            return;
        }
        std::vector<float> lengths(squares_.size());
        exactTaken_ +=
            fastLengths_(squares_.data(), lengths.data(), static_cast<int>(squares_.size()));
        ExtendedPrecision extended;
        for (std::size_t i = 0; i < squares_.size(); ++i) {
            const uint32_t expected = floatBits(fastLength(squares_[i]));
            if (floatBits(lengths[i]) != expected && ++mismatches_ <= 5) {
                ADD_FAILURE() << "square bits " << std::hex << floatBits(squares_[i]) << ": got "
                              << floatBits(lengths[i]) << ", fastLength gives " << expected;
            }
        }
        squares_.clear();
    }

    // The level in force; ctest runs these tests at each level.
    const fixtures::FastLengths fastLengths_ =
        simdLevelRow(fixtures::fastLengthsByLevel, simdLevel());
    std::vector<float> squares_;
    int exactTaken_ = 0;
    int mismatches_ = 0;
};

// Every float of [1, 4) (which stands for every exponent: the steps scale exactly by 4), and
// the lowest and highest binades, where the halved exponent and the range checks bite.
TEST(FastLengths, MatchFastLengthOverWholeBinades) {
    BatchCheck check;
    check.addBits(floatBits(1.0f), floatBits(4.0f));
    check.addBits(0x00800000u, 0x01800000u);  // [2^-126, 2^-124)
    check.addBits(0x7E800000u, 0x7F800000u);  // [2^126, infinity)
}

TEST(FastLengths, MatchFastLengthOnRandomAndSpecialSquares) {
    BatchCheck check;
    for (float s : {0.0f, -0.0f, 1e-45f, 1.1754942e-38f, 1.17549435e-38f, 256.0f, 512.0f,
                    3.4028235e38f, INFINITY, -INFINITY, NAN, -1.0f}) {
        check.add(s);
    }
    // Every bit pattern is fair: the exact path must catch what the double steps cannot serve.
    fixtures::TestNoise noise(12345);
    for (int i = 0; i < 2000000; ++i) {
        check.add(floatFromBits(noise.next()));
    }
}

// Squares whose extended result s * fastInvSqrt(s) lies within 2^-41 (relative) of a midpoint
// between two floats, where rounding the double steps' result instead might give the other
// float: the batch must hand each to fastLength. [1, 4) holds a few hundred of them.
TEST(FastLengths, TakeTheExactPathNearFloatMidpoints) {
    BatchCheck check;
    int nearMidpoint = 0;
    ExtendedPrecision extended;
    for (uint32_t b = floatBits(1.0f); b != floatBits(4.0f); ++b) {
        const float s = floatFromBits(b);
        const long double x = static_cast<long double>(s) * fastInvSqrt(s);
        const float f = static_cast<float>(x);
        const long double below = (static_cast<long double>(f) + std::nextafter(f, 0.0f)) / 2;
        const long double above = (static_cast<long double>(f) + std::nextafter(f, 4.0f)) / 2;
        const long double distance = std::fmin(std::fabs(x - below), std::fabs(x - above));
        if (distance < std::ldexp(x, -41)) {
            check.add(s);
            ++nearMidpoint;
        }
    }
    EXPECT_GT(nearMidpoint, 100);
    EXPECT_EQ(check.exactTaken(), nearMidpoint);
}

TEST(FastInvSqrt, StartsFromTheBitGuessAndConverges) {
    // The guess for 1 is 0x3F775A84 = 0.96622491; three steps land within 3e-11.
    EXPECT_NEAR(static_cast<double>(fastInvSqrt(1.0f)), 0.99999999997, 1e-11);
    EXPECT_LT(static_cast<double>(fastInvSqrt(1.0f)), 1.0);
    EXPECT_NEAR(static_cast<double>(fastInvSqrt(0.25f)), 2.0, 1e-9);
}

TEST(FloatSinCos, KeepExtendedPrecision) {
    ExtendedPrecision extended;
    const long double s = floatSin(1.0f);
    EXPECT_NEAR(static_cast<double>(s), std::sin(1.0), 1e-15);
    EXPECT_NE(static_cast<long double>(static_cast<double>(s)), s) << "rounded to double";
    EXPECT_NEAR(static_cast<double>(floatCos(100.0f)), std::cos(100.0), 1e-15);
}

}  // namespace
}  // namespace varnolt
