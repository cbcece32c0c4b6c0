// The choice of the effect's kernels from the instruction-set level: the one place in the
// effect that reads the level.
#include "effect_kernels.h"

#include "composite_kernels.h"
#include "heat_kernels.h"
#include "mesh_kernels.h"
#include "warp_kernels.h"

namespace varnolt {
namespace {

// By level: scalar, SSE2, SSSE3, AVX2. Only the warp has a kernel of its own at SSSE3.
constexpr EffectKernels kernelsByLevel[] = {
    {diffuseRowsScalar, meshSpringsScalar, warpScalar, compositeRowsScalar},
#if VARNOLT_X86
    {diffuseRowsSse2, meshSpringsSse2, warpSse2, compositeRowsSse2},
    {diffuseRowsSse2, meshSpringsSse2, warpSsse3, compositeRowsSse2},
    {diffuseRowsAvx2, meshSpringsAvx2, warpAvx2, compositeRowsAvx2},
#endif
};

}  // namespace

EffectKernels chooseEffectKernels() { return chooseEffectKernelsAt(simdLevel()); }

EffectKernels chooseEffectKernelsAt(SimdLevel level) { return simdLevelRow(kernelsByLevel, level); }

}  // namespace varnolt
