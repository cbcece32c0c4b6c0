// What the renderer program gives the effect on Windows: the cooling map from its own bitmap
// resource and the system's performance counter.
#pragma once

#include "cooling_map.h"
#include "frame_timer.h"

namespace varnolt {

// Bitmap resource 106 of the program, texel by texel; an empty map when it cannot be read.
CoolingMap loadCoolingMap();

// QueryPerformanceCounter and QueryPerformanceFrequency.
const PerformanceCounter& qpcCounter();

}  // namespace varnolt
