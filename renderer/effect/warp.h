// The mesh warp: resamples the heat plane and the burnt map through the deformation mesh.
#pragma once

#include "effect_geometry.h"
#include "mesh.h"

namespace varnolt {

struct WarpPlanes {
    const Plane& heat;
    const Plane& burntMap;
    Plane& heatOut;
    Plane& burntOut;
};

void warpThroughMesh(const Mesh& mesh, WarpPlanes planes);

}  // namespace varnolt
