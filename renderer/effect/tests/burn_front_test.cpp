#include "burn_front.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "effect_fixtures.h"

namespace varnolt {
namespace {

using fixtures::randomWhere;

constexpr auto noIgnition = [](int r) { return r <= 32350; };
constexpr auto ignites = [](int r) { return r > 32350; };
constexpr auto spreads = [](int r) { return r > 29950; };
constexpr auto keepsBurning = [](int r) { return r <= 29950; };

struct BurnFrontFixture : ::testing::Test {
    BurnFrontList front;
    Plane heat;
    Plane burntMap;
    CellGrid cells;
    Random random;
    Spark firstSpark;

    int32_t step(int32_t ignition = kCentreOffset) {
        return advanceBurnFront(front, {heat, burntMap, cells, random}, firstSpark, ignition);
    }
    std::vector<int32_t> offsets() const {
        std::vector<int32_t> out;
        for (const BurnNode* n = front.head; n != nullptr; n = n->next) {
            out.push_back(n->offset);
        }
        return out;
    }
    int burntCount() const {
        return std::accumulate(burntMap.bytes.begin(), burntMap.bytes.begin() + kPlaneSize, 0);
    }
};

TEST_F(BurnFrontFixture, FirstStepBurnsBorderAndCentre) {
    EXPECT_EQ(step(), kCentreOffset);
    EXPECT_EQ(burntCount(), 1789);
    EXPECT_EQ(heat[kCentreOffset], 255);
    EXPECT_EQ(offsets(), std::vector<int32_t>{kCentreOffset});
    EXPECT_EQ(random.state, [] { Random r; r.next(); r.next(); r.next(); return r.state; }());
    // Row 383 stays unburnt between the side borders; row 382 closes the bottom.
    EXPECT_EQ(burntMap[383 * 512 + 1], 0);
    EXPECT_EQ(burntMap[382 * 512 + 200], 1);
    EXPECT_EQ(burntMap[383 * 512], 1);
}

TEST_F(BurnFrontFixture, SpreadingLoneNodeVisitsItsRightNeighbourInTheSameStep) {
    random = randomWhere({noIgnition, noIgnition, spreads, keepsBurning});
    step();
    const int32_t c = kCentreOffset;
    EXPECT_EQ(offsets(), (std::vector<int32_t>{c + 1, c - 1, c - 512, c + 512}));
    EXPECT_EQ(heat[c + 1], 255);
    EXPECT_EQ(burntMap[c + 1], 1);
    EXPECT_EQ(burntMap[c - 1], 0);
    EXPECT_EQ(front.walkEnd, front.tail);
}

TEST_F(BurnFrontFixture, NodeWithBurntNeighboursLeavesAndTheNextStepStartsAfresh) {
    step();
    std::fill(burntMap.bytes.begin(), burntMap.bytes.begin() + kPlaneSize, 1);
    heat[kCentreOffset] = 0;
    random = randomWhere({noIgnition, noIgnition, spreads, noIgnition, noIgnition, keepsBurning});
    EXPECT_EQ(step(), kCentreOffset);
    EXPECT_EQ(front.head, nullptr);
    EXPECT_EQ(front.tail, nullptr);
    EXPECT_EQ(step(), kCentreOffset);
    EXPECT_EQ(burntCount(), 1789);
}

TEST_F(BurnFrontFixture, NeighbourAlreadyListedIsAppendedAgain) {
    // Two burning pixels side by side around an unvisited one at c + 1: both spread.
    const int32_t c = kCentreOffset;
    step();
    front.appendBurnNode(c + 2);
    front.walkEnd = front.tail;
    burntMap[c + 2] = 1;
    random = randomWhere({noIgnition, noIgnition, keepsBurning, spreads});
    step();
    const std::vector<int32_t> list = offsets();
    EXPECT_EQ(std::count(list.begin(), list.end(), c + 1), 1);
    random = randomWhere({noIgnition, noIgnition, spreads, keepsBurning, keepsBurning,
                          keepsBurning, keepsBurning, keepsBurning});
    step();
    const std::vector<int32_t> again = offsets();
    EXPECT_EQ(std::count(again.begin(), again.end(), c + 1), 2);
}

TEST_F(BurnFrontFixture, CornerIgnitionIsVisitedFirstAndWakesItsCells) {
    step();
    cells.active.fill(0);
    // Both ignitions fire; k = 2 picks (3, 381).
    random = randomWhere({ignites, ignites, [](int r) { return (r >> 13) == 2; }, keepsBurning,
                          keepsBurning, keepsBurning});
    firstSpark.x = 100.5f;
    firstSpark.y = 50.25f;
    step();
    EXPECT_EQ(offsets(), (std::vector<int32_t>{195075, 50 * 512 + 100, kCentreOffset}));
    EXPECT_EQ(heat[195075], 255);
    EXPECT_EQ(heat[50 * 512 + 100], 255);
    int activeCount = 0;
    for (int cx = 0; cx < 32; ++cx) {
        for (int cy = 0; cy < 24; ++cy) {
            const bool expected = cx <= 1 && cy >= 22;
            EXPECT_EQ(cells.active[cx * 24 + cy], expected ? 1 : 0) << cx << "," << cy;
            activeCount += cells.active[cx * 24 + cy];
        }
    }
    EXPECT_EQ(activeCount, 4);
}

TEST(SparkIgnition, StaysInsideThePlane) {
    struct Case {
        float x, y;
        int32_t offset;
    };
    const Case cases[] = {
        {100.5f, 50.25f, 50 * 512 + 100},  // an ordinary spark position
        {0.5f, 20.0f, 20 * 512},           // column 0 is inside the plane
        {200.0f, 0.5f, 512 + 200},         // row 0 moves to row 1
        {200.0f, -0.4f, 512 + 200},        // above the plane
        {-0.25f, 2.0f, 2 * 512},           // left of the plane
        {200.0f, 381.0f, 381 * 512 + 200}, // a spark with no upward speed stays in row 381
        {200.0f, 383.5f, 381 * 512 + 200}, // below row 381 moves up into it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        Spark spark;
        spark.x = c.x;
        spark.y = c.y;
        EXPECT_EQ(sparkIgnitionOffset(spark), c.offset);
    }
}

TEST_F(BurnFrontFixture, BurnsEverythingButRowThreeEightyThreeThenRestarts) {
    int steps = 0;
    do {
        step(kCentreOffset);
        ++steps;
    } while (front.head != nullptr && steps < 200000);
    ASSERT_EQ(front.head, nullptr);
    EXPECT_EQ(burntCount(), 196098);
    for (int x = 1; x < 511; ++x) {
        EXPECT_EQ(burntMap[383 * 512 + x], 0);
    }
    step();
    EXPECT_EQ(burntCount(), 1789);
}

}  // namespace
}  // namespace varnolt
