// The deformation mesh: 33 x 25 nodes joined by undamped springs that make the picture ripple.
#pragma once

#include <array>

#include "effect_kernels.h"

namespace varnolt {

constexpr int kMeshColumns = 33;
constexpr int kMeshRows = 25;

struct MeshNode {
    float x = 0;
    float y = 0;
    float vx = 0;
    float vy = 0;
};

// Node (j, i), column j = 0..32 and row i = 0..24, stored column after column.
struct Mesh {
    std::array<MeshNode, kMeshColumns * kMeshRows> nodes{};

    MeshNode& at(int j, int i) { return nodes[j * kMeshRows + i]; }
    const MeshNode& at(int j, int i) const { return nodes[j * kMeshRows + i]; }
};

// Places the nodes on their grid points, the interior ones slightly jittered, all at rest.
void initMesh(Mesh& mesh);
// One frame of springs, through kernels.meshSprings: forces from last frame's positions, then
// integration.
void updateMesh(Mesh& mesh, const EffectKernels& kernels);

}  // namespace varnolt
