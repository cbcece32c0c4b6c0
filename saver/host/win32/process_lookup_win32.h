// The lookup of a running renderer in the system's process list, by its file name alone.
#pragma once

#include <cstdint>

namespace varnolt {

// The process identifier of the last renderer in the process list, or kNoRendererPid when none
// runs or the list cannot be read.
uint32_t FindRendererProcess();

}  // namespace varnolt
