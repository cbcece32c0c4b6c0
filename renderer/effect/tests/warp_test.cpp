#include "warp.h"

#include <gtest/gtest.h>

#include "mesh.h"

namespace varnolt {
namespace {

struct WarpFixture : ::testing::Test {
    Mesh mesh;
    Plane heat, burnt, heatOut, burntOut;

    void SetUp() override {
        for (int j = 0; j < 33; ++j) {
            for (int i = 0; i < 25; ++i) {
                mesh.at(j, i).x = j == 32 ? 511.0f : 16.0f * j;
                mesh.at(j, i).y = i == 24 ? 383.0f : 16.0f * i;
            }
        }
        // Each source pixel names its own column and row.
        for (int y = 0; y < 384; ++y) {
            for (int x = 0; x < 512; ++x) {
                heat[y * 512 + x] = static_cast<uint8_t>(x);
                burnt[y * 512 + x] = static_cast<uint8_t>(y);
            }
        }
    }
    void warp() { warpThroughMesh(mesh, {heat, burnt, heatOut, burntOut}); }
};

TEST_F(WarpFixture, GridMeshIsIdentityButForTheLastCellColumnAndRow) {
    warp();
    for (int y = 0; y < 384; ++y) {
        for (int x = 0; x < 512; ++x) {
            // The last cell walks 15 pixels in 16 steps of 15/16.
            const int sx = x < 496 ? x : 496 + (15 * (x - 496)) / 16;
            const int sy = y < 368 ? y : 368 + (15 * (y - 368)) / 16;
            ASSERT_EQ(heatOut[y * 512 + x], sx & 0xFF) << x << "," << y;
            ASSERT_EQ(burntOut[y * 512 + x], sy & 0xFF) << x << "," << y;
        }
    }
    EXPECT_EQ(heatOut[10 * 512 + 497], 496 & 0xFF);
    EXPECT_EQ(heatOut[10 * 512 + 511], 510 & 0xFF);
}

TEST_F(WarpFixture, CoincidentCornersFillTheCellFromOnePixel) {
    for (int j = 3; j <= 4; ++j) {
        for (int i = 2; i <= 3; ++i) {
            mesh.at(j, i).x = 100.5f;
            mesh.at(j, i).y = 70.25f;
        }
    }
    warp();
    for (int y = 32; y < 48; ++y) {
        for (int x = 48; x < 64; ++x) {
            EXPECT_EQ(heatOut[y * 512 + x], 100);
            EXPECT_EQ(burntOut[y * 512 + x], 70);
        }
    }
}

TEST_F(WarpFixture, TruncatesHeatAndFloorsTheBurntMapAndStaysInsideThePlane) {
    // A node pulled off the plane: samples clamp to the edge instead of reading outside.
    mesh.at(1, 1).x = -40.5f;
    mesh.at(1, 1).y = -30.75f;
    mesh.at(31, 23).x = 900.0f;
    mesh.at(31, 23).y = 700.0f;
    const Plane heatBefore = heat, burntBefore = burnt;
    warp();
    EXPECT_EQ(heatOut[16 * 512 + 16], 0);
    EXPECT_EQ(burntOut[16 * 512 + 16], 0);
    EXPECT_EQ(heat.bytes, heatBefore.bytes);
    EXPECT_EQ(burnt.bytes, burntBefore.bytes);
}

}  // namespace
}  // namespace varnolt
