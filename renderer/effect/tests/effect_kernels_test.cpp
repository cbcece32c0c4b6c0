// Every kernel of the effect at every instruction-set level this machine has, against the
// scalar reference on the same random inputs in one process, and whole effects at each level
// burning side by side. (ctest also runs the effect's other tests once per level.)
#include "effect_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "burn_effect.h"
#include "composite_kernels.h"
#include "effect_fixtures.h"
#include "frame_hash.h"
#include "heat_kernels.h"
#include "mesh_kernels.h"
#include "numeric.h"
#include "numeric_kernels.h"
#include "warp_kernels.h"

namespace varnolt {
namespace {

using fixtures::TestNoise;

// The levels above scalar that this machine runs, each named for the failure messages.
std::vector<SimdLevel> vectorLevels() {
    std::vector<SimdLevel> levels;
    for (SimdLevel level : {SimdLevel::Sse2, SimdLevel::Ssse3, SimdLevel::Avx2}) {
        if (level <= supportedSimdLevel()) {
            levels.push_back(level);
        }
    }
    return levels;
}

// Each level's row names its own level's kernels: a wider level's kernel in a narrower row
// would stop a processor without that level on an illegal instruction. Only the warp has a
// kernel of its own at SSSE3.
TEST(EffectKernels, EachLevelRunsItsOwnKernelsAndNoLevelExceedsTheMachine) {
    const struct {
        SimdLevel level;
        EffectKernels kernels;
    } rows[] = {
        {SimdLevel::Scalar,
         {diffuseRowsScalar, meshSpringsScalar, fastLengthsScalar, warpScalar, compositeRowsScalar,
          blendStepsScalar}},
        {SimdLevel::Sse2,
         {diffuseRowsSse2, meshSpringsSse2, fastLengthsSse2, warpSse2, compositeRowsSse2,
          blendStepsSse2}},
        {SimdLevel::Ssse3,
         {diffuseRowsSse2, meshSpringsSse2, fastLengthsSse2, warpSsse3, compositeRowsSse2,
          blendStepsSse2}},
        {SimdLevel::Avx2,
         {diffuseRowsAvx2, meshSpringsAvx2, fastLengthsAvx2, warpAvx2, compositeRowsAvx2,
          blendStepsAvx2}},
    };
    for (const auto& row : rows) {
        if (row.level > supportedSimdLevel()) {
            continue;
        }
        SCOPED_TRACE(simdLevelName(row.level));
        const EffectKernels chosen = chooseEffectKernelsAt(row.level);
        EXPECT_EQ(chosen.diffuseRows, row.kernels.diffuseRows);
        EXPECT_EQ(chosen.meshSprings, row.kernels.meshSprings);
        EXPECT_EQ(chosen.fastLengths, row.kernels.fastLengths);
        EXPECT_EQ(chosen.warp, row.kernels.warp);
        EXPECT_EQ(chosen.compositeRows, row.kernels.compositeRows);
        EXPECT_EQ(chosen.blendSteps, row.kernels.blendSteps);
    }
    // Asked for more than it has, the machine runs the widest it has.
    const EffectKernels widest = chooseEffectKernelsAt(SimdLevel::Avx2);
    const EffectKernels supported = chooseEffectKernelsAt(supportedSimdLevel());
    EXPECT_EQ(widest.diffuseRows, supported.diffuseRows);
    EXPECT_EQ(widest.meshSprings, supported.meshSprings);
    EXPECT_EQ(widest.warp, supported.warp);
    EXPECT_EQ(widest.compositeRows, supported.compositeRows);
}

// A plane of random heat, cold, sparse or hot by 16 x 16 block, its gutter left at 0.
void fillHeat(Plane& plane, TestNoise& noise) {
    for (int y = 0; y < kPlaneHeight; y += kCellSize) {
        for (int x = 0; x < kPlaneWidth; x += kCellSize) {
            const uint32_t kind = noise.next() % 3;
            for (int r = 0; r < kCellSize; ++r) {
                for (int c = 0; c < kCellSize; ++c) {
                    const uint32_t bits = noise.next();
                    plane[(y + r) * kPlaneWidth + x + c] =
                        static_cast<uint8_t>(kind == 0   ? 0
                                             : kind == 1 ? (bits % 16 == 0 ? bits >> 24 : 0)
                                                         : bits >> 24);
                }
            }
        }
    }
}

// Every cell of random planes, its sources where diffusion puts them (column and row 0 are
// never sources), with cooling rows of every stride the heat step uses, 0 for no map.
TEST(EffectKernels, DiffusionMatchesTheReferenceAtEveryLevel) {
    TestNoise noise(20240917u);
    Plane heat;
    std::vector<uint8_t> cooling(16 * 700 + 64);
    for (SimdLevel level : vectorLevels()) {
        SCOPED_TRACE(simdLevelName(level));
        const auto diffuseRows = chooseEffectKernelsAt(level).diffuseRows;
        for (const int coolStride : {0, 1, 37, 128, 700}) {
            SCOPED_TRACE(::testing::Message() << "cooling stride " << coolStride);
            fillHeat(heat, noise);
            for (uint8_t& c : cooling) {
                c = static_cast<uint8_t>(noise.next() % 12);
            }
            Plane expected, got;
            for (int i = 0; i < kPlaneSize; ++i) {
                expected[i] = got[i] = static_cast<uint8_t>(noise.next());
            }
            for (int cy = 0; cy < kCellRows; ++cy) {
                for (int cx = 0; cx < kCellColumns; ++cx) {
                    const int offset = (cy == 0 ? 1 : kCellSize * cy) * kPlaneWidth +
                                       (cx == 0 ? 1 : kCellSize * cx);
                    const uint8_t* cool = cooling.data() + noise.next() % 48;
                    const uint32_t wanted = diffuseRowsScalar(
                        heat.data() + offset, expected.data() + offset, cool, coolStride);
                    ASSERT_EQ(
                        diffuseRows(heat.data() + offset, got.data() + offset, cool, coolStride),
                        wanted)
                        << "cell " << cx << "," << cy;
                }
            }
            ASSERT_TRUE(got.bytes == expected.bytes);
        }
    }
}

std::vector<uint32_t> nodeBits(const Mesh& mesh) {
    std::vector<uint32_t> bits;
    for (const MeshNode& node : mesh.nodes) {
        for (float f : {node.x, node.y, node.vx, node.vy}) {
            bits.push_back(floatBits(f));
        }
    }
    return bits;
}

// Every bit of every node, frame after frame, from the jittered start and from a stirred mesh
// with coincident nodes, a node far out and signed zeros and subnormals in the velocities.
TEST(EffectKernels, SpringsMatchTheReferenceAtEveryLevel) {
    for (SimdLevel level : vectorLevels()) {
        SCOPED_TRACE(simdLevelName(level));
        const auto meshSprings = chooseEffectKernelsAt(level).meshSprings;
        for (auto start : {initMesh, fixtures::stirMesh}) {
            Mesh expected, got;
            start(expected);
            start(got);
            for (int frame = 1; frame <= 300; ++frame) {
                meshSpringsScalar(expected);
                meshSprings(got);
                ASSERT_EQ(nodeBits(got), nodeBits(expected)) << "frame " << frame;
            }
        }
    }
}

// Random bit patterns, the values at the edges of the double steps' range, and every count up
// to a few registers, so that each level's tail after its last full register runs too.
TEST(EffectKernels, FastLengthsMatchTheReferenceAtEveryLevel) {
    std::vector<float> squares = {0.0f,           -0.0f,  1e-45f, 1.1754942e-38f, 1.17549435e-38f,
                                  2.3509887e-38f, 256.0f, 512.0f, 3.4028235e38f,  INFINITY,
                                  -INFINITY,      NAN,    -1.0f};
    TestNoise noise(777u);
    while (squares.size() < 400000) {
        squares.push_back(floatFromBits(noise.next()));
    }
    std::vector<float> expected(squares.size());
    fastLengthsScalar(squares.data(), expected.data(), static_cast<int>(squares.size()));
    for (SimdLevel level : vectorLevels()) {
        SCOPED_TRACE(simdLevelName(level));
        const auto fastLengths = chooseEffectKernelsAt(level).fastLengths;
        std::vector<float> got(squares.size());
        fastLengths(squares.data(), got.data(), static_cast<int>(squares.size()));
        int wrong = 0;
        for (std::size_t i = 0; i < squares.size(); ++i) {
            if (floatBits(got[i]) != floatBits(expected[i]) && ++wrong <= 5) {
                ADD_FAILURE() << "square bits " << std::hex << floatBits(squares[i]);
            }
        }
        EXPECT_EQ(wrong, 0);
        for (int count = 0; count <= 19; ++count) {
            std::vector<float> lengths(count + 1, -1.0f);
            fastLengths(squares.data() + 3, lengths.data(), count);
            for (int i = 0; i < count; ++i) {
                ASSERT_EQ(floatBits(lengths[i]), floatBits(expected[3 + i]))
                    << "count " << count << ", " << i;
            }
            ASSERT_EQ(lengths[count], -1.0f) << "count " << count << " wrote past its end";
        }
    }
}

// A mesh that the springs would never make: every node off its grid point by up to `jitter`
// pixels, scaled about the centre by `spread` (beyond 1 the edges leave the plane).
Mesh distortedMesh(TestNoise& noise, float jitter, float spread) {
    Mesh mesh;
    for (int j = 0; j < kMeshColumns; ++j) {
        for (int i = 0; i < kMeshRows; ++i) {
            const auto offset = [&] {
                return (static_cast<float>(noise.next() % 1025u) - 512.0f) * (jitter / 512.0f);
            };
            mesh.at(j, i).x =
                256.0f + (static_cast<float>(j == 32 ? 511 : 16 * j) - 256.0f) * spread + offset();
            mesh.at(j, i).y =
                192.0f + (static_cast<float>(i == 24 ? 383 : 16 * i) - 192.0f) * spread + offset();
        }
    }
    return mesh;
}

// Planes of 8 x 8 tiles, some one value in a plane, some noisy: cells of every kind, filled,
// sampled, and filled in one plane and sampled in the other.
void fillTiles(Plane& heat, Plane& burnt, TestNoise& noise) {
    for (int ty = 0; ty < kPlaneHeight; ty += 8) {
        for (int tx = 0; tx < kPlaneWidth; tx += 8) {
            const uint32_t kind = noise.next();
            const uint8_t heatValue = static_cast<uint8_t>(kind >> 8),
                          burntValue = static_cast<uint8_t>(kind >> 16 & 1);
            for (int y = ty; y < ty + 8; ++y) {
                for (int x = tx; x < tx + 8; ++x) {
                    const uint32_t bits = noise.next();
                    heat[y * kPlaneWidth + x] =
                        kind % 3 == 0 ? static_cast<uint8_t>(bits) : heatValue;
                    burnt[y * kPlaneWidth + x] =
                        kind % 5 == 0 ? static_cast<uint8_t>(bits >> 8 & 1) : burntValue;
                }
            }
        }
    }
}

// Both planes through meshes from the springs' own to folded, stretched, off the plane and
// not a number, over planes with uniform and noisy regions. The outputs start different, so
// that a byte the level leaves unwritten shows too.
TEST(EffectKernels, WarpMatchesTheReferenceAtEveryLevel) {
    TestNoise noise(31337u);
    std::vector<std::pair<std::string, Mesh>> meshes;
    Mesh rippled;
    initMesh(rippled);
    for (int frame = 0; frame < 500; ++frame) {
        meshSpringsScalar(rippled);
    }
    meshes.emplace_back("rippled by the springs", rippled);
    meshes.emplace_back("jittered", distortedMesh(noise, 6.0f, 1.0f));
    meshes.emplace_back("rows across many source rows", distortedMesh(noise, 24.0f, 1.0f));
    meshes.emplace_back("folded", distortedMesh(noise, 40.0f, 1.0f));
    meshes.emplace_back("off the plane", distortedMesh(noise, 5.0f, 1.3f));
    Mesh wild = distortedMesh(noise, 10.0f, 1.0f);
    wild.at(11, 10).x = std::numeric_limits<float>::quiet_NaN();
    wild.at(20, 5).y = 1e7f;
    wild.at(3, 20).x = -1e7f;
    meshes.emplace_back("not a number and far away", wild);

    Plane heat, burnt;
    for (SimdLevel level : vectorLevels()) {
        SCOPED_TRACE(simdLevelName(level));
        const auto warp = chooseEffectKernelsAt(level).warp;
        for (const auto& [name, mesh] : meshes) {
            SCOPED_TRACE(name);
            fillTiles(heat, burnt, noise);
            Plane expectedHeat, expectedBurnt, heatOut, burntOut;
            std::memset(expectedHeat.data(), 0x11, kPlaneSize);
            std::memset(expectedBurnt.data(), 0x11, kPlaneSize);
            std::memset(heatOut.data(), 0xEE, kPlaneSize);
            std::memset(burntOut.data(), 0xEE, kPlaneSize);
            warpScalar(mesh, {heat, burnt, expectedHeat, expectedBurnt});
            warp(mesh, {heat, burnt, heatOut, burntOut});
            ASSERT_TRUE(heatOut.bytes == expectedHeat.bytes);
            ASSERT_TRUE(burntOut.bytes == expectedBurnt.bytes);
        }
    }
}

// Whole frames: a dense plane where the blend batches fill across rows, and a sparse one whose
// only blends make a short last batch, both over random desktops and frames.
TEST(EffectKernels, CompositingMatchesTheReferenceAtEveryLevel) {
    TestNoise noise(4242u);
    FirePalette palette;
    buildFirePalette(palette);
    Plane heat, burnt;
    std::vector<uint32_t> desktop(kFramePixels), before(kFramePixels);
    for (SimdLevel level : vectorLevels()) {
        SCOPED_TRACE(simdLevelName(level));
        const auto compositeRows = chooseEffectKernelsAt(level).compositeRows;
        for (const int hotOneIn : {2, 997}) {
            SCOPED_TRACE(::testing::Message() << "one hot pixel in " << hotOneIn);
            for (int i = 0; i < kPlaneSize; ++i) {
                const uint32_t bits = noise.next();
                heat[i] = bits % hotOneIn != 0 ? 0
                          : bits % 17 == 0     ? 255
                                               : static_cast<uint8_t>(bits >> 8 | 1);
                burnt[i] = (bits >> 16) % 3 == 0 ? 1 : 0;
            }
            for (int i = 0; i < kFramePixels; ++i) {
                desktop[i] = noise.next() & 0xFFFFFF;
                before[i] = noise.next() & 0xFFFFFF;
            }
            const CompositeSources sources{heat.data(), burnt.data(), palette, desktop.data()};
            std::vector<uint32_t> expected = before, got = before;
            compositeRowsScalar(sources, expected.data());
            compositeRows(sources, got.data());
            ASSERT_TRUE(got == expected);
        }
    }
}

// Every heat that blends with random carried and desktop channels, a count that leaves a tail.
TEST(EffectKernels, BlendStepsMatchTheReferenceAtEveryLevel) {
    TestNoise noise(99u);
    constexpr int count = 254 * 257 + 5;
    std::vector<uint8_t> heats(count), carried(count), desktops(count), expected(count);
    for (int i = 0; i < count; ++i) {
        heats[i] = static_cast<uint8_t>(1 + i % 254);
        carried[i] = static_cast<uint8_t>(noise.next());
        desktops[i] = static_cast<uint8_t>(noise.next());
    }
    blendStepsScalar(heats.data(), carried.data(), desktops.data(), expected.data(), count);
    for (SimdLevel level : vectorLevels()) {
        SCOPED_TRACE(simdLevelName(level));
        std::vector<uint8_t> got(count);
        chooseEffectKernelsAt(level).blendSteps(heats.data(), carried.data(), desktops.data(),
                                                got.data(), count);
        ASSERT_TRUE(got == expected);
    }
}

// One effect per level, advanced in turn in one process: every level's frames are the
// reference's, and no level's effect disturbs another's.
TEST(EffectKernels, EffectsAtEveryLevelBurnTheSameFramesSideBySide) {
    const fixtures::SyntheticDesktop desktop(1024, 768, fixtures::patternColour);
    std::vector<SimdLevel> levels = {SimdLevel::Scalar};
    for (SimdLevel level : vectorLevels()) {
        levels.push_back(level);
    }
    std::vector<std::unique_ptr<BurnEffect>> effects;
    std::vector<std::vector<uint32_t>> frames;
    for (SimdLevel level : levels) {
        effects.push_back(
            std::make_unique<BurnEffect>(steadyCounter(), chooseEffectKernelsAt(level)));
        frames.emplace_back(kFramePixels);
        effects.back()->init(frames.back().data(), desktop, builtInCoolingMap());
    }
    for (int frame = 1; frame <= 150; ++frame) {
        uint64_t reference = 0;
        for (std::size_t e = 0; e < effects.size(); ++e) {
            effects[e]->renderFrame(frames[e].data());
            const uint64_t hash = frameHash(frames[e].data(), frames[e].size());
            if (e == 0) {
                reference = hash;
            } else {
                ASSERT_EQ(hash, reference) << simdLevelName(levels[e]) << ", frame " << frame;
            }
        }
    }
}

}  // namespace
}  // namespace varnolt
