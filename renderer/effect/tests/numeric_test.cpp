#include "numeric.h"

#include <gtest/gtest.h>

#include <cmath>

namespace varnolt {
namespace {

struct ConversionCase {
    float value;
    int32_t floor;
    int32_t ceil;
};

TEST(FloatConversion, MatchesTable) {
    const ConversionCase cases[] = {
        {2.5f, 2, 3},        {-2.5f, -3, -2},     {-2.0f, -2, -2},    {-0.5f, -1, 0},
        {-0.75f, -1, 0},     {-0.25f, -1, 0},     {-0.0f, 0, 0},      {0.0f, 0, 0},
        {0.999f, 0, 1},      {0.5f, 0, 1},        {0.25f, 0, 1},      {1e-30f, 0, 1},
        {-1e-30f, -1, 0},    {-1.5f, -2, -1},     {2.0f, 2, 2},       {8388609.0f, 8388609, 8388609},
        {1e-45f, 0, 1},      {-1e-45f, -1, 0},    {2147483520.0f, 2147483520, 2147483520},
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
