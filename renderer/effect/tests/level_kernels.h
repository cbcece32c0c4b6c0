// The kernels that no frame reaches through EffectKernels, by level as the level files define
// them: fastLengths, which each level's mesh springs call, and blendSteps, compositing's carried
// blend alone. The tests take a level's row with simdLevelRow.
#pragma once

#include <cstdint>

#include "composite_kernels.h"
#include "numeric_kernels.h"
#include "simd_level.h"

namespace varnolt::fixtures {

using FastLengths = int (*)(const float* squares, float* lengths, int count);
using BlendSteps = void (*)(const uint8_t* heat, const uint8_t* carried, const uint8_t* desktop,
                            uint8_t* result, int count);

// Scalar, SSE2, SSSE3 (SSE2's), AVX2, as the springs and compositing of each level run them.
inline constexpr FastLengths fastLengthsByLevel[] = {
    fastLengthsScalar,
#if VARNOLT_X86
    fastLengthsSse2,
    fastLengthsSse2,
    fastLengthsAvx2,
#endif
};
inline constexpr BlendSteps blendStepsByLevel[] = {
    blendStepsScalar,
#if VARNOLT_X86
    blendStepsSse2,
    blendStepsSse2,
    blendStepsAvx2,
#endif
};

}  // namespace varnolt::fixtures
