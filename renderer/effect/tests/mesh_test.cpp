#include "mesh.h"

#include "effect_fixtures.h"
#include "numeric.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace varnolt {
namespace {

// The springs of the level in force; ctest runs these tests at each level.
const EffectKernels kernels = chooseEffectKernels();

struct Position {
    int j, i;
    float x, y;
};

TEST(Mesh, StartsJitteredInsideFixedBoundary) {
    Mesh mesh;
    initMesh(mesh);
    const Position positions[] = {
        {0, 0, 0.0f, 0.0f},           {32, 24, 511.0f, 383.0f},      {32, 5, 511.0f, 80.0f},
        {5, 24, 80.0f, 383.0f},       {1, 1, 18.972147f, 18.906815f}, {2, 1, 33.506104f, 17.291588f},
        {16, 12, 254.61644f, 187.25375f}, {31, 23, 492.18085f, 369.27990f},
    };
    for (const Position& p : positions) {
        SCOPED_TRACE(::testing::Message() << "node " << p.j << "," << p.i);
        EXPECT_NEAR(mesh.at(p.j, p.i).x, p.x, 1e-4);
        EXPECT_NEAR(mesh.at(p.j, p.i).y, p.y, 1e-4);
    }
    for (const MeshNode& node : mesh.nodes) {
        EXPECT_EQ(node.vx, 0.0f);
        EXPECT_EQ(node.vy, 0.0f);
    }
}

TEST(Mesh, SpringsConserveMomentumAndLeaveTheBoundaryAlone) {
    Mesh mesh;
    initMesh(mesh);
    const Mesh start = mesh;
    updateMesh(mesh, kernels);
    EXPECT_NEAR(mesh.at(1, 1).vx, -0.0018526, 1e-7);
    EXPECT_NEAR(mesh.at(1, 1).vy, -0.0032555, 1e-7);
    EXPECT_NEAR(mesh.at(16, 12).vx, 0.0046686, 1e-7);
    EXPECT_NEAR(mesh.at(16, 12).vy, 0.0170087, 1e-7);
    double sumX = 0, sumY = 0;
    for (int j = 1; j < 32; ++j) {
        for (int i = 1; i < 24; ++i) {
            sumX += mesh.at(j, i).vx;
            sumY += mesh.at(j, i).vy;
        }
    }
    EXPECT_NEAR(sumX, 0.0, 1e-6);
    EXPECT_NEAR(sumY, 0.0, 1e-6);
    // Interior nodes move by their new velocity; the boundary never moves.
    EXPECT_EQ(mesh.at(1, 1).x, start.at(1, 1).x + mesh.at(1, 1).vx);
    for (int step = 0; step < 2000; ++step) {
        updateMesh(mesh, kernels);
    }
    for (int j = 0; j < 33; ++j) {
        for (int i = 0; i < 25; ++i) {
            if (j == 0 || j == 32 || i == 0 || i == 24) {
                EXPECT_EQ(mesh.at(j, i).x, start.at(j, i).x);
                EXPECT_EQ(mesh.at(j, i).y, start.at(j, i).y);
            }
        }
    }
}

// Boundary node (0, 1) gathers two pushes, from the centres (1, 1) and (1, 2). Each push is
// rounded to single precision before it is scaled and added; a compiler that keeps it in
// double gives other velocity bits (GCC 12's vectorizer did).
TEST(Mesh, PushesAreRoundedToSinglePrecisionBeforeTheyAdd) {
    Mesh mesh;
    initMesh(mesh);
    float expectedVx = 0.0f;
    float expectedVy = 0.0f;
    for (int centreRow : {1, 2}) {
        const MeshNode& c = mesh.at(1, centreRow);
        const MeshNode& n = mesh.at(0, 1);
        const float rest = centreRow == 1 ? 16.0f : 22.627424f;
        volatile float dx = n.x - c.x;
        volatile float dy = n.y - c.y;
        const float length = fastLength(static_cast<float>(double(dx) * dx + double(dy) * dy));
        const double k = (double(rest) - length) * 0.000018;
        volatile float pushX = static_cast<float>(dx * k);
        volatile float pushY = static_cast<float>(dy * k);
        expectedVx = static_cast<float>(expectedVx + pushX * 1.5);
        expectedVy = static_cast<float>(expectedVy + pushY * 1.5);
    }
    updateMesh(mesh, kernels);
    EXPECT_EQ(floatBits(mesh.at(0, 1).vx), floatBits(expectedVx));
    EXPECT_EQ(floatBits(mesh.at(0, 1).vy), floatBits(expectedVy));
}

TEST(Mesh, GridMeshFeelsOnlyTheDiagonalsSlightLongerRest) {
    Mesh mesh;
    for (int j = 0; j < 33; ++j) {
        for (int i = 0; i < 25; ++i) {
            mesh.at(j, i).x = static_cast<float>(16 * j);
            mesh.at(j, i).y = static_cast<float>(16 * i);
        }
    }
    updateMesh(mesh, kernels);
    // Node (10, 10) sits amid eight interior nodes: their pushes cancel up to rounding.
    EXPECT_NEAR(mesh.at(10, 10).vx, 0.0f, 1e-15);
    // Node (1, 1) feels one interior diagonal, from (2, 2), whose rest length exceeds its
    // length by 7e-6: 16 x 0.000018 x 1.5 x 7e-6 outward per component.
    EXPECT_NEAR(mesh.at(1, 1).vx, -3.3e-9, 0.5e-9);
    EXPECT_NEAR(mesh.at(1, 1).vy, -3.3e-9, 0.5e-9);
}

TEST(Mesh, CoincidentNeighboursExertNothing) {
    Mesh mesh;
    for (MeshNode& node : mesh.nodes) {
        node.x = 100.0f;
        node.y = 100.0f;
    }
    updateMesh(mesh, kernels);
    for (const MeshNode& node : mesh.nodes) {
        EXPECT_EQ(node.vx, 0.0f);
        EXPECT_EQ(node.vy, 0.0f);
    }
}

// FNV-1a over every node's four floats, velocities of the boundary included.
uint64_t meshHash(const Mesh& mesh) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const MeshNode& node : mesh.nodes) {
        for (float f : {node.x, node.y, node.vx, node.vy}) {
            hash ^= floatBits(f);
            hash *= 0x100000001b3ull;
        }
    }
    return hash;
}

// Every SIMD level must leave every bit of every node as the scalar passes do; these hashes
// were recorded at the scalar level.
TEST(Mesh, FramesMatchTheScalarRecord) {
    struct Case {
        const char* name;
        void (*start)(Mesh&);
        int frames;
        uint64_t hash;
    };
    const Case cases[] = {
        {"jittered start", initMesh, 3000, 0x5a388230ed4c628ull},
        {"stirred", fixtures::stirMesh, 300, 0xfc9df1eacf5bdd75ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh;
        c.start(mesh);
        for (int frame = 0; frame < c.frames; ++frame) {
            updateMesh(mesh, kernels);
        }
        EXPECT_EQ(meshHash(mesh), c.hash) << std::hex << meshHash(mesh);
    }
}

}  // namespace
}  // namespace varnolt
