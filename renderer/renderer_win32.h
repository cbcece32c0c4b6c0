// What the renderer program gives the effect on Windows: the cooling map from its own bitmap
// resource and the system's performance counter; and the frame loop that burns the desktop.
#pragma once

#include <windows.h>

#include <cstdint>

#include "cooling_map.h"
#include "desktop_picture.h"
#include "frame_timer.h"

namespace varnolt {

// Bitmap resource 106 of the program, texel by texel; an empty map when it cannot be read.
CoolingMap loadCoolingMap();

// QueryPerformanceCounter and QueryPerformanceFrequency.
const PerformanceCounter& qpcCounter();

// The renderer's exit code when the performance counter cannot be read.
constexpr int kCounterUnreadableExitCode = 10;

// Shows one 1024 x 768 frame; the renderer's presentFrame, which ends the process on Esc.
using PresentFunction = int (*)(const uint32_t* frame);

// Builds the effect on the counter, draws the desktop into the frame and then, for ever, one
// effect frame followed by one present. Returns kCounterUnreadableExitCode, having drawn
// nothing, when the counter cannot be read.
int burnDesktop(const PerformanceCounter& counter, const DesktopPicture& desktop, uint32_t* frame,
                PresentFunction present);

// Takes hold of the job the host that started this renderer made for it (renderer_contract.h),
// so that the renderer outlives the host's death long enough to give the display back; false,
// holding nothing, when the renderer was started by anything else. Call it first thing.
bool holdHostLink();

// Once the held host has ended, however it ended, posts a close request to the window, which
// shuts the display down and ends the renderer; if that has not happened within seconds, the
// job ends it. False when no host is held or the wait cannot be set up.
bool closeWhenHostEnds(HWND window);

}  // namespace varnolt
