// The burning-desktop effect: its state and the frame driver that runs its steps in order.
#pragma once

#include <cstdint>
#include <vector>

#include "burn_front.h"
#include "composite.h"
#include "cooling_map.h"
#include "desktop_picture.h"
#include "effect_geometry.h"
#include "effect_kernels.h"
#include "fire_palette.h"
#include "frame_timer.h"
#include "heat.h"
#include "mesh.h"
#include "random.h"
#include "warp.h"

namespace varnolt {

// The steps of a frame, in the order renderFrame runs them.
enum class EffectStep { BurnFront, Mesh, Heat, Warp, Composite };
constexpr int kEffectSteps = 5;

class BurnEffect {
public:
    // The kernels are those of the instruction-set level in force unless others are given.
    explicit BurnEffect(const PerformanceCounter& counter = steadyCounter(),
                        const EffectKernels& kernels = chooseEffectKernels());
    BurnEffect(const BurnEffect&) = delete;
    BurnEffect& operator=(const BurnEffect&) = delete;
    virtual ~BurnEffect() = default;

    // Fills the tables, takes a copy of the desktop and draws it into the 1024 x 768 frame.
    int init(uint32_t* frame, const DesktopPicture& desktop, CoolingMap cooling);
    // Advances the simulation by one step and draws it into the frame.
    void renderFrame(uint32_t* frame) {
        renderFrameSteps(frame, [](EffectStep) {});
    }
    // renderFrame with afterStep(step) called as each step ends, for timing the steps.
    template <typename AfterStep>
    void renderFrameSteps(uint32_t* frame, AfterStep&& afterStep);

    FrameTimer timer;
    EffectKernels kernels;
    SparkPool sparks;
    Mesh mesh;
    BurnFrontList front;
    CellGrid cells;

    Plane heat;
    Plane heatAux;
    Plane burntMap;
    Plane warpedBurntMap;
    std::vector<int32_t> rowOffset512;
    std::vector<int32_t> rowOffset1024;
    FirePalette firePalette{};
    CoolingMap cooling;
    CoolingScroll coolingScroll;

    int desktopWidth = 0;
    int desktopHeight = 0;
    std::vector<unsigned char> desktopPixels;
    // The desktop's top-left 1024 x 768 pixels as 0x00RRGGBB, black where the picture ends;
    // compositing reads the desktop from here.
    std::vector<uint32_t> desktopFrame;

    int32_t ignitionOffset = kCentreOffset;
    Random random;
};

template <typename AfterStep>
void BurnEffect::renderFrameSteps(uint32_t* frame, AfterStep&& afterStep) {
    ignitionOffset = advanceBurnFront(front, {heat, burntMap, cells, random}, sparks.slots[0],
                                      ignitionOffset);
    afterStep(EffectStep::BurnFront);
    updateMesh(mesh, kernels);
    afterStep(EffectStep::Mesh);
    updateHeat(sparks, {heat, heatAux, cells, random}, cooling, coolingScroll, ignitionOffset,
               kernels);
    afterStep(EffectStep::Heat);
    warpThroughMesh(mesh, {heat, burntMap, heatAux, warpedBurntMap}, kernels);
    afterStep(EffectStep::Warp);
    compositeFrame({heatAux.data(), warpedBurntMap.data(), firePalette, desktopFrame.data()},
                   frame, kernels);
    afterStep(EffectStep::Composite);
}

}  // namespace varnolt
