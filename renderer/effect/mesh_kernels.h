// The mesh's kernels: one frame of springs, the scalar reference in mesh.cpp and one kernel per
// instruction-set level in mesh_sse2.cpp and mesh_avx2.cpp, with the spring tables they all
// read and the layout of the mesh as planes that the SIMD levels work on.
#pragma once

#include <cstdint>

#include "mesh.h"

namespace varnolt {

// Forces from last frame's positions, then integration of the interior nodes.
void meshSpringsScalar(Mesh& mesh);
void meshSpringsSse2(Mesh& mesh);
void meshSpringsAvx2(Mesh& mesh);

// Rest lengths by |column difference| * 3 + |row difference|, as single-precision constants.
inline constexpr float kMeshRestLength[9] = {
    0.0f, 16.0f, 32.0f, 16.0f, 22.627424f, 35.777088f, 32.0f, 35.777088f, 45.254848f,
};
inline constexpr double kSpringStiffness = 0.000018;
inline constexpr double kSpringGain = 1.5;

constexpr bool isInterior(int j, int i) {
    return j > 0 && j < kMeshColumns - 1 && i > 0 && i < kMeshRows - 1;
}

// The four neighbours (column step, row step) that lie after a node in column-major order
// or in the next column: every spring joins a node to one of these.
inline constexpr int kForward[4][2] = {{0, 1}, {1, -1}, {1, 0}, {1, 1}};

// Which forward spring entry serves a neighbour at (column step, row step) from a node.
constexpr int springEntry(int dj, int di) {
    if (dj < 0 || (dj == 0 && di < 0)) {
        return (dj * kMeshRows + di) * 4 + springEntry(-dj, -di);
    }
    return dj == 0 ? 0 : di + 2;
}

// The eight neighbours in the force pass's order (row step outer), with their spring entries
// relative to the centre's.
struct Neighbour {
    int dj, di, node, spring;
};
constexpr Neighbour neighbour(int dj, int di) {
    return {dj, di, dj * kMeshRows + di, springEntry(dj, di)};
}
inline constexpr Neighbour kNeighbours[8] = {
    neighbour(-1, -1), neighbour(0, -1), neighbour(1, -1), neighbour(-1, 0),
    neighbour(1, 0),   neighbour(-1, 1), neighbour(0, 1),  neighbour(1, 1),
};

// The SIMD paths work on a copy of the mesh in planes, one per field, node n at kNodeMargin + n.
// The margins take the neighbour offsets (up to kMeshRows + 1 either way) and the padding of
// the last block. Every offset that leaves the mesh or wraps into the next column lands on a
// boundary node or in a margin, and those never push.
inline constexpr int kMeshNodes = kMeshColumns * kMeshRows;
inline constexpr int kPlaneNodes = (kMeshNodes + 7) / 8 * 8;
inline constexpr int kNodeMargin = 32;
inline constexpr int kNodePlaneSize = kNodeMargin + kPlaneNodes + kNodeMargin;
static_assert(kNodeMargin >= kMeshRows + 1 && kNodeMargin % 8 == 0, "margins hold every neighbour, aligned");
static_assert(sizeof(MeshNode) == 4 * sizeof(float), "x, y, vx, vy lie side by side");

struct NodePlanes {
    alignas(32) float x[kNodePlaneSize];
    alignas(32) float y[kNodePlaneSize];
    alignas(32) float vx[kNodePlaneSize];
    alignas(32) float vy[kNodePlaneSize];
};

// The k of each spring, by its forward direction (kForward) from the node at its top-left end:
// squares and lengths for nodes 0 .. kPlaneNodes - 1, k with a margin in front, where the
// springs of nodes before the first are read, and never used, for the first nodes.
struct SpringPlanes {
    alignas(32) float squares[4][kPlaneNodes];
    alignas(32) float lengths[4][kPlaneNodes];
    alignas(32) double k[4][kNodeMargin + kPlaneNodes];
};

// All ones for an interior node: the centres that push, and the nodes that move.
struct InteriorMasks {
    alignas(32) uint32_t bits[kNodePlaneSize];
};
constexpr InteriorMasks interiorMasks() {
    InteriorMasks masks{};
    for (int j = 0; j < kMeshColumns; ++j) {
        for (int i = 0; i < kMeshRows; ++i) {
            masks.bits[kNodeMargin + j * kMeshRows + i] = isInterior(j, i) ? 0xFFFFFFFFu : 0u;
        }
    }
    return masks;
}
inline constexpr InteriorMasks kInterior = interiorMasks();

// Node n gathers its pushes from its eight neighbours as centres. The force pass visits the
// centres row by row, so a node's pushes arrive from the centres of the row above (left to
// right), then its own row, then the row below: the order of kNeighbours, read as offsets from
// the node to the centre. Each push's spring sits in the planes at node + at.
struct GatherStep {
    int centre, direction, at;
};
constexpr GatherStep gatherStep(const Neighbour& to) {
    const bool forward = to.spring >= 0 && to.spring < 4;
    return forward ? GatherStep{to.node, to.spring, 0}
                   : GatherStep{to.node, to.spring - to.node * 4, to.node};
}
inline constexpr GatherStep kGather[8] = {
    gatherStep(kNeighbours[0]), gatherStep(kNeighbours[1]), gatherStep(kNeighbours[2]),
    gatherStep(kNeighbours[3]), gatherStep(kNeighbours[4]), gatherStep(kNeighbours[5]),
    gatherStep(kNeighbours[6]), gatherStep(kNeighbours[7]),
};

inline constexpr int kForwardOffset[4] = {
    kForward[0][0] * kMeshRows + kForward[0][1], kForward[1][0] * kMeshRows + kForward[1][1],
    kForward[2][0] * kMeshRows + kForward[2][1], kForward[3][0] * kMeshRows + kForward[3][1],
};

// The two passes on the planes that a SIMD level brings: each spring's k, then each node's
// pushes gathered into its velocity.
struct PlanePasses {
    void (*measureSprings)(const NodePlanes& planes, SpringPlanes& springs);
    void (*gatherPushes)(NodePlanes& planes, const SpringPlanes& springs);
};

// The springs of the SIMD levels, in mesh_sse2.cpp: the mesh into the planes, with far-apart
// positions in the margins, the level's passes, and the mesh back with the interior nodes
// moved by their new velocities.
void springsOnPlanes(Mesh& mesh, PlanePasses passes);

}  // namespace varnolt
