#include "heat.h"

#include <gtest/gtest.h>

#include <cstring>

#include "effect_fixtures.h"

namespace varnolt {
namespace {

using fixtures::randomWhere;

constexpr auto spawns = [](int r) { return r > 18500; };
constexpr auto noSpawn = [](int r) { return r <= 18500; };

struct HeatFixture : ::testing::Test {
    const EffectKernels kernels = chooseEffectKernels();
    SparkPool sparks;
    Plane heat;
    Plane nextHeat;
    CellGrid cells;
    Random random;
    CoolingMap cooling;
    CoolingScroll scroll;

    void step(int32_t ignition = kCentreOffset) {
        updateHeat(sparks, {heat, nextHeat, cells, random}, cooling, scroll, ignition, kernels);
    }
    // A flat cooling map of one value.
    void coolBy(int level, int width = 128, int height = 200) {
        cooling.width = width;
        cooling.height = height;
        cooling.texels.assign(width * height, static_cast<uint32_t>(level) * 65793u);
    }
};

TEST_F(HeatFixture, FirstFrameSparkFliesFromTheBurnFront) {
    Random r;
    r.next();
    r.next();
    r.next();  // the burn front's three draws
    random = r;
    heat[kCentreOffset] = 255;
    step();
    ASSERT_EQ(sparks.count, 1);
    const Spark& spark = sparks.slots[0];
    EXPECT_EQ(spark.x, 256.0f);
    EXPECT_EQ(spark.vx, 0.0f);
    EXPECT_EQ(spark.y, 191.30000305f);
    EXPECT_EQ(spark.vy, -0.69859999f);
    EXPECT_EQ(spark.energy, 249);
}

TEST_F(HeatFixture, SparkLifetimes) {
    struct Case {
        const char* name;
        int vyDraw;  // the draw for vy, >> 11
        int frames;
    };
    const Case cases[] = {{"still spark dies of age", 0, 241}, {"fastest spark leaves the top", 15, 145}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sparks = SparkPool{};
        random = randomWhere({spawns, [](int r) { return (r >> 13) == 2; },
                              [&](int r) { return (r >> 11) == c.vyDraw; }});
        heat.bytes.assign(heat.bytes.size(), 0);
        step();
        int frames = 1;
        while (sparks.count > 0 && frames < 1000) {
            random = randomWhere({noSpawn});
            step();
            ++frames;
        }
        EXPECT_EQ(frames, c.frames);
    }
}

TEST_F(HeatFixture, StillSparkDepositsItsFadingEnergy) {
    random = randomWhere({spawns, [](int r) { return (r >> 13) == 2; },
                          [](int r) { return (r >> 11) == 0; }});
    cells.active.fill(0);  // no diffusion: heat stays where the spark puts it
    step();
    // After the exchange the deposit sits in the other plane.
    EXPECT_EQ(nextHeat[kCentreOffset], 250);
    random = randomWhere({noSpawn});
    cells.active.fill(0);
    step();
    EXPECT_EQ(nextHeat[kCentreOffset], 249);
}

TEST_F(HeatFixture, FullPoolDrawsOnlyTheTest) {
    sparks.count = kMaxSparks;
    for (Spark& s : sparks.slots) {
        s = Spark{100, 100, 0, 0, 200};
    }
    random = randomWhere({spawns});
    const Random before = random;
    step();
    Random expected = before;
    expected.next();
    EXPECT_EQ(random.state, expected.state);
}

TEST_F(HeatFixture, RemovedSparkIsReplacedByTheLastAndThatOneWaits) {
    sparks.count = 3;
    sparks.slots[0] = Spark{100, 100, 0, 0, 10};   // dies of age this frame
    sparks.slots[1] = Spark{200, 100, 0, 0, 100};
    sparks.slots[2] = Spark{300, 100, 0, -1, 100};  // moved into slot 0, not handled
    random = randomWhere({noSpawn});
    step();
    ASSERT_EQ(sparks.count, 2);
    EXPECT_EQ(sparks.slots[0].x, 300.0f);
    EXPECT_EQ(sparks.slots[0].y, 100.0f);
    EXPECT_EQ(sparks.slots[0].energy, 100);
    EXPECT_EQ(sparks.slots[1].energy, 99);
}

TEST_F(HeatFixture, LonePixelRisesAsAThreeByThreeBlockLessCooling) {
    coolBy(0);
    const int x = 200, y = 201;
    heat[y * 512 + x] = 255;
    random = randomWhere({noSpawn});
    step();
    // 31 around (x, y - 1), but 0 at the pixel itself: the one source that writes there,
    // (x, y + 1), does not sample the pixel above it.
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int expected = dx == 0 && dy == 1 ? 0 : 31;
            EXPECT_EQ(heat[(y - 1 + dy) * 512 + x + dx], expected) << dx << "," << dy;
        }
    }
    EXPECT_EQ(heat[(y - 2) * 512 + x - 2], 0);
    EXPECT_EQ(heat[(y + 1) * 512 + x], 0);
}

TEST_F(HeatFixture, CoolingTakesOnlyFromValuesAboveIt) {
    struct Case {
        int source;  // a flat region's heat: v equals it
        int cool;
        int written;
    };
    const Case cases[] = {{3, 5, 3}, {7, 5, 2}, {5, 5, 5}, {200, 8, 192}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.source << " cooled by " << c.cool);
        coolBy(c.cool);
        scroll = CoolingScroll{};
        sparks = SparkPool{};
        cells.active.fill(1);
        std::memset(heat.data(), c.source, kPlaneSize);
        random = randomWhere({noSpawn});
        step();
        EXPECT_EQ(heat[100 * 512 + 100], c.written);
    }
}

TEST_F(HeatFixture, CoolingScrollsOneMapRowAFrame) {
    coolBy(0);
    for (int frame = 0; frame < 200; ++frame) {
        EXPECT_EQ(scroll.offset, frame * 128);
        random = randomWhere({noSpawn});
        step();
    }
    EXPECT_EQ(scroll.offset, 0);
    EXPECT_EQ(scroll.size, 25600);
}

TEST_F(HeatFixture, CoolingTexelFollowsTheSourcePixel) {
    // A single hot texel: source (x, y) in frame n reads texel 128 * (y + n) + x.
    coolBy(0);
    const int x = 300, y = 100, frame = 3;
    cooling.texels[(128 * (y + frame) + x) % 25600] = 5;
    for (int n = 0; n < frame; ++n) {
        random = randomWhere({noSpawn});
        step();
    }
    std::memset(heat.data(), 100, kPlaneSize);
    cells.active.fill(1);
    random = randomWhere({noSpawn});
    step();
    EXPECT_EQ(heat[(y - 1) * 512 + x], 95);
    EXPECT_EQ(heat[(y - 1) * 512 + x + 1], 100);
}

TEST_F(HeatFixture, EmptyCoolingMapCoolsByNothing) {
    std::memset(heat.data(), 40, kPlaneSize);
    random = randomWhere({noSpawn});
    step();
    EXPECT_EQ(heat[100 * 512 + 100], 40);
    EXPECT_EQ(scroll.offset, 0);
}

TEST_F(HeatFixture, CellsDropOutAndWakeLaterCellsInTheSamePass) {
    coolBy(0);
    random = randomWhere({noSpawn});
    step();  // a cold plane: every cell drops out
    for (uint8_t flag : cells.active) {
        EXPECT_EQ(flag, 0);
    }
    // Heat at the top-left of cell (5, 5): only that cell is active; the source (80, 80)
    // is in cell (5, 5) and (81, 80)'s neighbourhood wakes (4..6, 4..6).
    heat[80 * 512 + 80] = 255;
    cells.active[5 * 24 + 5] = 1;
    random = randomWhere({noSpawn});
    step();
    // Cell (5, 5) diffused and woke its neighbours. Those later in the scan were diffused in
    // the same pass, found no heat and dropped out again; those earlier wait for next frame.
    EXPECT_EQ(cells.active[5 * 24 + 5], 1);
    EXPECT_EQ(cells.active[4 * 24 + 4], 1);
    EXPECT_EQ(cells.active[4 * 24 + 5], 1);
    EXPECT_EQ(cells.active[6 * 24 + 5], 0);
    EXPECT_EQ(cells.active[6 * 24 + 6], 0);
    EXPECT_EQ(heat[79 * 512 + 80], 31);
    // Source (79, 80) lies in the waiting cell (4, 5): its pixel was not written.
    EXPECT_EQ(heat[79 * 512 + 79], 0);
}

TEST_F(HeatFixture, EdgeSourcesReadZeroBelowThePlane) {
    coolBy(0);
    std::memset(heat.data() + 383 * 512, 255, 512);
    random = randomWhere({noSpawn});
    step();
    // Source (x, 383) sees row 383 three times and zeros below the plane: 3 x 255 / 8.
    EXPECT_EQ(heat[382 * 512 + 100], 95);
    // Row 383 of the new heat is never written by diffusion: it keeps what nextHeat held, 0.
    EXPECT_EQ(heat[383 * 512 + 100], 0);
    EXPECT_EQ(heat.bytes[kPlaneSize], 0);
}

// The diffusion rules read literally: every active cell in scan order, its sources one by one,
// the eight samples, the cooling texel by its flat index, the wakes as each source goes.
void diffuseAsTheRulesSay(const Plane& heat, Plane& nextHeat, CellGrid& cells, const CoolingMap& cooling,
                          int offset) {
    const int size = cooling.width * cooling.height;
    for (int cy = 0; cy < 24; ++cy) {
        for (int cx = 0; cx < 32; ++cx) {
            if (cells.active[cx * 24 + cy] == 0) {
                continue;
            }
            cells.deactivate(16 * cx, 16 * cy);
            const int x0 = cx == 0 ? 1 : 16 * cx;
            const int y0 = cy == 0 ? 1 : 16 * cy;
            for (int y = y0; y < y0 + 16; ++y) {
                for (int x = x0; x < x0 + 16; ++x) {
                    const int at = y * 512 + x;
                    const int sum = heat[at + 1] + heat[at - 1] + heat[at + 512] + heat[at] + heat[at + 511] +
                                    heat[at + 513] + heat[at - 511] + heat[at - 513];
                    int v = sum >> 3;
                    if (v > 0) {
                        cells.activateAround(x, y);
                        const int c = size > 0 ? cooling.texels[(cooling.width * y + x + offset) % size] & 0xFF : 0;
                        if (v > c) {
                            v -= c;
                        }
                    }
                    nextHeat[at - 512] = static_cast<uint8_t>(v);
                }
            }
        }
    }
}

// Random heat in a random patchwork of cold, sparse and hot cells, random flags and cooling
// maps of every shape, over a few frames: the step gives the rules' planes and flags exactly.
TEST_F(HeatFixture, DiffusionFollowsTheRulesOnAnyPlaneAndMap) {
    struct Case {
        const char* name;
        int width, height;
    };
    const Case cases[] = {
        {"map of the usual size", 128, 200}, {"map smaller than a row", 37, 3},
        {"one texel", 1, 1},                 {"map wider than the plane", 700, 2},
        {"no map", 0, 0},
    };
    fixtures::TestNoise noise(88172645u);
    const auto next = [&noise]() { return noise.next(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cooling.width = c.width;
        cooling.height = c.height;
        cooling.texels.resize(c.width * c.height);
        for (uint32_t& texel : cooling.texels) {
            texel = next();
        }
        scroll = CoolingScroll{};
        for (int frame = 0; frame < 3; ++frame) {
            for (int cell = 0; cell < 32 * 24; ++cell) {
                const uint32_t kind = next() % 3;  // cold, sparse or hot
                const int x0 = cell % 32 * 16, y0 = cell / 32 * 16;
                for (int y = y0; y < y0 + 16; ++y) {
                    for (int x = x0; x < x0 + 16; ++x) {
                        const uint32_t r = next();
                        heat[y * 512 + x] = kind == 0 ? 0 : kind == 1 ? (r % 16 == 0 ? r >> 24 : 0) : r >> 24;
                        nextHeat[y * 512 + x] = static_cast<uint8_t>(r >> 8);
                    }
                }
                cells.active[cell] = next() % 2;
            }
            Plane expected = nextHeat;
            CellGrid expectedCells = cells;
            diffuseAsTheRulesSay(heat, expected, expectedCells, cooling, scroll.offset);
            random = randomWhere({noSpawn});
            step();
            EXPECT_TRUE(heat.bytes == expected.bytes) << "frame " << frame;
            EXPECT_TRUE(cells.active == expectedCells.active) << "frame " << frame;
        }
    }
}

}  // namespace
}  // namespace varnolt
