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

// The effect's state, all of it read or written by the frames, and the frame driver.
class BurnEffect {
public:
    // The kernels are those of the instruction-set level in force unless others are given.
    explicit BurnEffect(const PerformanceCounter& counter = steadyCounter(),
                        const EffectKernels& kernels = chooseEffectKernels());
    BurnEffect(const BurnEffect&) = delete;
    BurnEffect& operator=(const BurnEffect&) = delete;

    // Fills the tables, takes the desktop's top-left 1024 x 768 pixels and draws them into the
    // frame.
    void init(uint32_t* frame, const DesktopPicture& desktop, CoolingMap cooling);
    // Advances the simulation by one step and draws it into the frame.
    void renderFrame(uint32_t* frame) {
        renderFrameSteps(frame, [](EffectStep) {});
    }
    // renderFrame with afterStep(step) called as each step ends, for timing the steps.
    template <typename AfterStep>
    void renderFrameSteps(uint32_t* frame, AfterStep&& afterStep);

    // Read by no frame: the renderer ends with exit code 10 when its counter cannot be read.
    FrameTimer timer;
    EffectKernels kernels;
    SparkPool sparks;
    Mesh mesh;
    BurnFrontList front;
    CellGrid cells;

    Plane heat;
    // One plane in two roles a frame. Diffusion writes the active cells' new heat into it, then
    // it and heat change places; the warp then writes the new heat, warped, into it for
    // compositing to draw. The cells that the next diffusion leaves alone keep that warped heat,
    // which becomes the new heat there: a plane for each role would need it copied every frame.
    Plane warpedHeat;
    Plane burntMap;
    Plane warpedBurntMap;
    FirePalette firePalette{};
    CoolingMap cooling;
    CoolingScroll coolingScroll;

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
    updateHeat(sparks, {heat, warpedHeat, cells, random}, cooling, coolingScroll, ignitionOffset,
               kernels);
    afterStep(EffectStep::Heat);
    warpThroughMesh(mesh, {heat, burntMap, warpedHeat, warpedBurntMap}, kernels);
    afterStep(EffectStep::Warp);
    compositeFrame({warpedHeat.data(), warpedBurntMap.data(), firePalette, desktopFrame.data()},
                   frame, kernels);
    afterStep(EffectStep::Composite);
}

}  // namespace varnolt
