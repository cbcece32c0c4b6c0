// The threads varnolt-burn spreads its slow work over: as many as the cores it may run on,
// started with every signal blocked so that the signal handlers always run on the main thread.
#pragma once

#include <functional>
#include <thread>

namespace varnolt {

// The cores this process may run on (taskset and cpuset limits included), at least 1.
int usableCores();

// Starts a thread that runs body with every signal blocked.
std::thread startWorker(std::function<void()> body);

}  // namespace varnolt
