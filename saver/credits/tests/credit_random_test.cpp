#include "credit_random.h"

#include <gtest/gtest.h>

namespace varnolt {
namespace {

TEST(CreditRandom, UniformInUnitIntervalAndRepeatableFromASeed) {
    CreditRandom a;
    CreditRandom b;
    a.reseed(43200.5f);
    b.reseed(43200.5f);
    double sum = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        const float u = a.nextUniform();
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
        ASSERT_EQ(u, b.nextUniform());
        sum += u;
    }
    EXPECT_NEAR(sum / n, 0.5, 0.01);

    a.reseed(43200.5f);
    b.reseed(43200.5f + 1.0f / 64);
    int same = 0;
    for (int i = 0; i < 100; ++i) {
        same += a.nextUniform() == b.nextUniform();
    }
    EXPECT_LT(same, 5) << "seeds one clock tick apart give the same numbers";
}

}  // namespace
}  // namespace varnolt
