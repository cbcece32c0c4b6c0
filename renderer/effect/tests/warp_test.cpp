#include "warp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>

#include "mesh.h"
#include "numeric.h"

namespace varnolt {
namespace {

struct WarpFixture : ::testing::Test {
    const EffectKernels kernels = chooseEffectKernels();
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
    void warp() { warpThroughMesh(mesh, {heat, burnt, heatOut, burntOut}, kernels); }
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

// Between -1 and 0 truncation gives column or row 0 and floor gives -1: the burnt map must
// take the edge pixel of the same row or column, not the byte before it (the previous row's
// last pixel, or memory before the plane). A point exactly on the right or bottom edge must
// take column 511 or row 383, not column 0 of the next row or the gutter below the plane.
TEST_F(WarpFixture, PointsOnOrJustOffThePlaneEdgesSampleTheEdgePixel) {
    const struct {
        const char* name;
        float x, y;
        int heat, burnt;  // heat names the source column, the burnt map the source row
    } cases[] = {
        {"left of column 0", -0.5f, 70.25f, 0, 70},
        {"above row 0", 100.5f, -0.25f, 100, 0},
        {"off the corner", -0.75f, -0.75f, 0, 0},
        {"just off the left edge", -0.0001f, 200.0f, 0, 200},
        {"on the right edge", 512.0f, 70.25f, 511 & 0xFF, 70},
        {"on the bottom edge", 100.5f, 384.0f, 100, 383 & 0xFF},
        {"on the bottom-right corner", 512.0f, 384.0f, 511 & 0xFF, 383 & 0xFF},
    };
    const Mesh grid = mesh;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mesh = grid;
        // Cell (3, 2) with its four corners on the point: all 256 samples take it.
        for (int j = 3; j <= 4; ++j) {
            for (int i = 2; i <= 3; ++i) {
                mesh.at(j, i).x = c.x;
                mesh.at(j, i).y = c.y;
            }
        }
        warp();
        for (int y = 32; y < 48; ++y) {
            for (int x = 48; x < 64; ++x) {
                ASSERT_EQ(heatOut[y * 512 + x], c.heat) << x << "," << y;
                ASSERT_EQ(burntOut[y * 512 + x], c.burnt) << x << "," << y;
            }
        }
    }
}

// A corner that is not a number makes the walk's points NaN from the second column on, and
// they sample column 0 (the clamp's choice): a cell next to it that reads a uniform region
// must still be sampled, however the region's box looks without that corner.
TEST_F(WarpFixture, NotANumberCornerIsSampledNotFilled) {
    for (int y = 0; y < 384; ++y) {
        for (int x = 0; x < 512; ++x) {
            heat[y * 512 + x] = x == 0 ? 9 : 7;
            burnt[y * 512 + x] = x == 0 ? 9 : 7;
        }
    }
    // The top-right corner of cell (10, 10).
    mesh.at(11, 10).x = std::numeric_limits<float>::quiet_NaN();
    warp();
    for (int y = 160; y < 176; ++y) {
        ASSERT_EQ(heatOut[y * 512 + 160], 7) << y;
        ASSERT_EQ(burntOut[y * 512 + 160], 7) << y;
        for (int x = 161; x < 176; ++x) {
            ASSERT_EQ(heatOut[y * 512 + x], 9) << x << "," << y;
            ASSERT_EQ(burntOut[y * 512 + x], 9) << x << "," << y;
        }
    }
}

// One pixel that differs from a uniform region, at every position a region's summary could
// overlook: the cell around it must be sampled, in both planes.
TEST_F(WarpFixture, LonePixelInAUniformRegionIsSampled) {
    for (int dy = 0; dy < 8; ++dy) {
        for (int dx = 0; dx < 8; ++dx) {
            SCOPED_TRACE(::testing::Message() << "at " << dx << "," << dy);
            std::fill(heat.bytes.begin(), heat.bytes.begin() + 512 * 384, 0);
            std::fill(burnt.bytes.begin(), burnt.bytes.begin() + 512 * 384, 1);
            const int at = (200 + dy) * 512 + 136 + dx;
            heat[at] = 9;
            burnt[at] = 0;
            warp();
            ASSERT_EQ(heatOut[at], 9);
            ASSERT_EQ(burntOut[at], 0);
            ASSERT_EQ(heatOut[at + 1] + heatOut[at - 1] + heatOut[at + 512] + heatOut[at - 512], 0);
        }
    }
}

// A float `ulps` representable steps away from v.
float stepsAway(float v, int ulps) {
    for (; ulps > 0; --ulps) {
        v = std::nextafter(v, std::numeric_limits<float>::infinity());
    }
    for (; ulps < 0; ++ulps) {
        v = std::nextafter(v, -std::numeric_limits<float>::infinity());
    }
    return v;
}

// The walk as written, one sample at a time, for comparison with the warp's shortcuts.
void referenceWarp(const Mesh& mesh, const Plane& heat, const Plane& burnt, Plane& heatOut,
                   Plane& burntOut) {
    const auto clampTo = [](int v, int size) { return v < 0 ? 0 : v >= size ? size - 1 : v; };
    for (int cy = 0; cy < 24; ++cy) {
        for (int cx = 0; cx < 32; ++cx) {
            const MeshNode &tl = mesh.at(cx, cy), &tr = mesh.at(cx + 1, cy);
            const MeshNode &bl = mesh.at(cx, cy + 1), &br = mesh.at(cx + 1, cy + 1);
            const float leftStepX = (bl.x - tl.x) / 16, leftStepY = (bl.y - tl.y) / 16;
            const float rightStepX = (br.x - tr.x) / 16, rightStepY = (br.y - tr.y) / 16;
            float lx = tl.x, ly = tl.y, rx = tr.x, ry = tr.y;
            for (int r = 0; r < 16; ++r) {
                const float stepX = (rx - lx) / 16, stepY = (ry - ly) / 16;
                float sx = lx, sy = ly;
                for (int c = 0; c < 16; ++c) {
                    const int out = (16 * cy + r) * 512 + 16 * cx + c;
                    const int xt = clampTo(static_cast<int>(sx), 512), yt = clampTo(static_cast<int>(sy), 384);
                    const int xf = clampTo(floorToInt(sx), 512), yf = clampTo(floorToInt(sy), 384);
                    heatOut[out] = heat[xt + yt * 512];
                    burntOut[out] = burnt[xf + yf * 512];
                    sx += stepX;
                    sy += stepY;
                }
                lx += leftStepX;
                ly += leftStepY;
                rx += rightStepX;
                ry += rightStepY;
            }
        }
    }
}

// Cells whose corners' box looks uniform but for pixels that the walk still reaches: by rounding
// a hair past the box, or in the last of its tiles. Each must be sampled, not filled.
TEST_F(WarpFixture, CellsThatOnlyLookUniformAreSampled) {
    const struct {
        const char* name;
        std::function<void(Mesh&)> move;  // the nodes taken off the grid
        int fromX, toX, fromY, toY;       // the source pixels that differ
        int x, y;                         // an output pixel whose sample lies among them
    } cases[] = {
        // Cell (1, 5): its left edge takes 15 steps of 1.75 ulp, each rounded to 2, and ends
        // just below 16.0, so row 15 samples column 15, left of the corners' columns 16..32.
        {"left edge rounding left of its leftmost corner",
         [](Mesh& m) { m.at(1, 5).x = stepsAway(16.0f, 28); }, 15, 15, 0, 383, 16, 95},
        // Cell (1, 5) folded over its right corners (x = 32): its left edge walks up from 29 ulp
        // below 48 to 1 ulp above it, so row 15 samples column 48, right of columns 32..47.
        {"left edge rounding right of its rightmost corner",
         [](Mesh& m) {
             m.at(1, 5).x = stepsAway(48.0f, -29);
             m.at(1, 6).x = stepsAway(48.0f, -1);
         },
         48, 48, 0, 383, 16, 95},
        // The same in y, along the first row of cell (5, 5): up to row 79 above rows 80..96, and,
        // folded below its bottom corners (y = 96), down to row 112 below rows 96..111.
        {"top edge rounding above its topmost corner",
         [](Mesh& m) { m.at(5, 5).y = stepsAway(80.0f, 28); }, 0, 511, 79, 79, 95, 80},
        {"top edge rounding below its bottommost corner",
         [](Mesh& m) {
             m.at(5, 5).y = stepsAway(112.0f, -29);
             m.at(6, 5).y = stepsAway(112.0f, -1);
         },
         0, 511, 112, 112, 95, 80},
        // Corners of cell (1, 5) from x = 16 to 72.5: the box spans the 8 x 8 tiles of columns 8
        // to 79, nine of them, and the first row starts in the ninth.
        {"box of nine tiles, the ninth different", [](Mesh& m) { m.at(1, 5).x = 72.5f; }, 72, 79,
         0, 383, 16, 80},
    };
    const Mesh grid = mesh;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mesh = grid;
        c.move(mesh);
        for (int y = 0; y < 384; ++y) {
            for (int x = 0; x < 512; ++x) {
                const bool odd = x >= c.fromX && x <= c.toX && y >= c.fromY && y <= c.toY;
                heat[y * 512 + x] = odd ? 9 : 7;
                burnt[y * 512 + x] = odd ? 0 : 1;
            }
        }
        Plane expectedHeat, expectedBurnt;
        referenceWarp(mesh, heat, burnt, expectedHeat, expectedBurnt);
        ASSERT_EQ(expectedHeat[c.y * 512 + c.x], 9) << "the walk does not reach the odd pixels";
        warp();
        EXPECT_EQ(heatOut[c.y * 512 + c.x], 9);
        EXPECT_EQ(burntOut[c.y * 512 + c.x], 0);
        EXPECT_EQ(heatOut.bytes, expectedHeat.bytes);
        EXPECT_EQ(burntOut.bytes, expectedBurnt.bytes);
    }
}

TEST_F(WarpFixture, ShortcutsSampleExactlyLikeTheWalk) {
    // A rippled mesh over planes with large uniform regions, hot spots and a ragged burn edge.
    initMesh(mesh);
    for (int step = 0; step < 500; ++step) {
        updateMesh(mesh, kernels);
    }
    uint32_t noise = 12345;
    for (int y = 0; y < 384; ++y) {
        for (int x = 0; x < 512; ++x) {
            noise = noise * 1103515245u + 12345u;
            const bool hotSpot = ((x / 40 + y / 30) % 3 == 0) && (noise >> 28) < 3;
            heat[y * 512 + x] = hotSpot ? static_cast<uint8_t>(noise >> 20) : 0;
            burnt[y * 512 + x] = x + static_cast<int>((noise >> 26) & 3) < 200 + y / 2 ? 1 : 0;
        }
    }
    Plane expectedHeat, expectedBurnt;
    referenceWarp(mesh, heat, burnt, expectedHeat, expectedBurnt);
    warp();
    EXPECT_EQ(heatOut.bytes, expectedHeat.bytes);
    EXPECT_EQ(burntOut.bytes, expectedBurnt.bytes);
}

// Every path (the ctest runs force each SIMD level) against the walk on meshes that the springs
// would never make: rows that cross many source rows, cells too wide or too tall for the
// lookup windows, folded cells that walk backwards, and points clamped at every edge. The
// planes are uniform in blocks, noisy in others, so that some cells are filled and some
// sampled, and rows of different windows meet in one batch.
TEST_F(WarpFixture, DistortedMeshesSampleExactlyLikeTheWalk) {
    uint32_t noise = 2024;
    const auto next = [&noise] {
        noise = noise * 1103515245u + 12345u;
        return noise >> 8;
    };
    // A random offset in [-range, range] pixels, in steps of 1/256.
    const auto jitter = [&next](float range) {
        return (static_cast<float>(next() % 513u) - 256.0f) * (range / 256.0f);
    };
    const struct {
        const char* name;
        float jitter;       // on every node, boundary nodes included
        int stretchEvery;   // every so many columns and rows pulled apart (0: none)
        bool fold;          // neighbouring columns and rows swapped
        float push;         // scale about the centre: beyond 1 pushes the edges off the plane
    } cases[] = {
        {"jittered", 6.0f, 0, false, 1.0f},
        {"rows across many source rows", 24.0f, 0, false, 1.0f},
        {"stretched", 3.0f, 5, false, 1.0f},
        {"folded", 4.0f, 0, true, 1.0f},
        {"pushed off the plane", 5.0f, 0, false, 1.3f},
        {"folded, stretched and off the plane", 10.0f, 3, true, 1.2f},
    };
    const Mesh grid = mesh;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int seed = 0; seed < 3; ++seed) {
            SCOPED_TRACE(seed);
            mesh = grid;
            for (int j = 0; j < 33; ++j) {
                for (int i = 0; i < 25; ++i) {
                    MeshNode& node = mesh.at(j, i);
                    if (c.stretchEvery != 0) {
                        node.x += (j % c.stretchEvery == 0 ? 30.0f : 0.0f) - (j % c.stretchEvery == 1 ? 30.0f : 0.0f);
                        node.y += (i % c.stretchEvery == 0 ? 25.0f : 0.0f) - (i % c.stretchEvery == 1 ? 25.0f : 0.0f);
                    }
                    node.x = 256.0f + (node.x - 256.0f) * c.push + jitter(c.jitter);
                    node.y = 192.0f + (node.y - 192.0f) * c.push + jitter(c.jitter);
                }
            }
            if (c.fold) {
                for (int j = 2; j < 31; j += 4) {
                    for (int i = 0; i < 25; ++i) {
                        std::swap(mesh.at(j, i).x, mesh.at(j + 1, i).x);
                    }
                }
                for (int i = 3; i < 23; i += 5) {
                    for (int j = 0; j < 33; ++j) {
                        std::swap(mesh.at(j, i).y, mesh.at(j, i + 1).y);
                    }
                }
            }
            // 8 x 8 blocks: a third noisy, the rest one value (0, 1 or a random one).
            for (int y = 0; y < 384; ++y) {
                for (int x = 0; x < 512; ++x) {
                    const uint32_t block = ((x / 8) * 7919u + (y / 8) * 104729u + seed * 31u) % 9u;
                    heat[y * 512 + x] = block < 3 ? static_cast<uint8_t>(next()) : static_cast<uint8_t>(block / 3 * 90);
                    burnt[y * 512 + x] = block % 3 == 0 ? static_cast<uint8_t>(next() & 1) : static_cast<uint8_t>(block & 1);
                }
            }
            Plane expectedHeat, expectedBurnt;
            referenceWarp(mesh, heat, burnt, expectedHeat, expectedBurnt);
            warp();
            ASSERT_EQ(heatOut.bytes, expectedHeat.bytes);
            ASSERT_EQ(burntOut.bytes, expectedBurnt.bytes);
        }
    }
}

}  // namespace
}  // namespace varnolt
