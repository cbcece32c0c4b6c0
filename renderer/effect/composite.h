// Compositing: the warped heat drawn over the desktop picture into the 1024 x 768 frame.
#pragma once

#include <cstdint>

#include "effect_geometry.h"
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
void compositeFrame(CompositeSources sources, uint32_t* frame);

// One step of the carried blend, floor(float(carried x alpha + desktop x (1 - alpha))) with
// alpha = heat / 255, for each of `count` triples with heat 1..254, worked out as compositing
// at the SIMD level in force works it out: the tests compare every triple with the plain
// arithmetic.
void blendSteps(const uint8_t* heat, const uint8_t* carried, const uint8_t* desktop, uint8_t* result, int count);

}  // namespace varnolt
