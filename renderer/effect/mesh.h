// The deformation mesh: 33 x 25 nodes joined by undamped springs that make the picture ripple.
#pragma once

#include "effect_types.h"

namespace varnolt {

// Places the nodes on their grid points, the interior ones slightly jittered, all at rest.
void initMesh(Mesh& mesh);
// One frame of springs: forces from last frame's positions, then integration.
void updateMesh(Mesh& mesh);

}  // namespace varnolt
