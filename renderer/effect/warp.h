// The mesh warp: resamples the heat plane and the burnt map through the deformation mesh.
#pragma once

#include "effect_types.h"

namespace varnolt {

struct WarpPlanes {
    const Plane& heat;
    const Plane& burntMap;
    Plane& heatOut;
    Plane& burntOut;
};

void warpThroughMesh(const Mesh& mesh, WarpPlanes planes);
void warpCell(const Mesh& mesh, WarpPlanes planes, int cx, int cy);

}  // namespace varnolt
