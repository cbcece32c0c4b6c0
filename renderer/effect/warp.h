// The mesh warp: resamples the heat plane and the burnt map through the deformation mesh.
#pragma once

#include "effect_geometry.h"
#include "effect_kernels.h"
#include "mesh.h"

namespace varnolt {

struct WarpPlanes {
    const Plane& heat;
    const Plane& burntMap;
    Plane& heatOut;
    Plane& burntOut;
};

// heat into heatOut and burntMap into burntOut through the mesh, with kernels.warp.
void warpThroughMesh(const Mesh& mesh, WarpPlanes planes, const EffectKernels& kernels);

}  // namespace varnolt
