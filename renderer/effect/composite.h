// Compositing: the warped heat drawn over the desktop picture into the 1024 x 768 frame.
#pragma once

#include <cstdint>

#include "effect_geometry.h"
#include "effect_kernels.h"
#include "fire_palette.h"

namespace varnolt {

struct CompositeSources {
    const uint8_t* heat;          // the warped heat plane, 512 x 384
    const uint8_t* burntMap;      // the warped burnt map
    const FirePalette& palette;
    const uint32_t* desktop;      // 1024 x 768, 0x00RRGGBB
};

// The first picture: the unburnt desktop.
void copyDesktopToFrame(const uint32_t* desktop, uint32_t* frame);
// The warped heat drawn into the frame through kernels.compositeRows.
void compositeFrame(CompositeSources sources, uint32_t* frame, const EffectKernels& kernels);

}  // namespace varnolt
