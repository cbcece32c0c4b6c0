// The effect's inner loops at one instruction-set level: each step's kernels, the scalar
// references at SimdLevel::Scalar. Every level gives the same bytes. The effect object holds
// one set, chosen once; the steps take it as an argument and never ask for the level.
#pragma once

#include <cstdint>

#include "simd_level.h"

namespace varnolt {

struct CompositeSources;
struct Mesh;
struct WarpPlanes;

struct EffectKernels {
    // Heat: a cell's 16 rows of sources diffused one row up (heat_kernels.h).
    uint32_t (*diffuseRows)(const uint8_t* src, uint8_t* dst, const uint8_t* cool, int coolStride);
    // Mesh: one frame of springs, forces then integration (mesh_kernels.h); each level's
    // springs take their lengths from that level's fastLengths (numeric_kernels.h).
    void (*meshSprings)(Mesh& mesh);
    // Warp: both planes through the mesh, every cell (warp_kernels.h).
    void (*warp)(const Mesh& mesh, WarpPlanes planes);
    // Compositing: the warped heat over the desktop into the frame (composite_kernels.h).
    void (*compositeRows)(const CompositeSources& sources, uint32_t* frame);
};

// The kernels of the level in force, simdLevel(): the widest the machine supports, or the one
// VARNOLT_SIMD names (scalar gives the references).
EffectKernels chooseEffectKernels();

// The kernels of a chosen level, lowered to what this machine supports.
EffectKernels chooseEffectKernelsAt(SimdLevel level);

}  // namespace varnolt
