// The lookup of a running renderer in the system's process list, by its file name alone.
#pragma once

#include <cstdint>
#include <optional>

namespace varnolt {

// The process identifier of the last renderer in the process list, or nothing when none runs
// or the list cannot be read.
std::optional<uint32_t> FindRendererProcess();

}  // namespace varnolt
