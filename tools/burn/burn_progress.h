// What varnolt-burn shows on a terminal while it runs: one status line on standard error,
// rewritten in place, with the time left.
#pragma once

#include <chrono>
#include <cstdint>

namespace varnolt {

class Progress {
public:
    // Disabled, it shows nothing; it still measures the run's time.
    explicit Progress(bool enabled);

    // Shows that frame `frame` of `frames` is done, at most every 100 ms; short runs (under
    // half a second) never show it.
    void update(int64_t frame, int64_t frames);
    // Takes the line off the terminal, if it is shown.
    void clear();
    double secondsSinceStart() const;

private:
    using Clock = std::chrono::steady_clock;

    bool enabled_;
    bool shown_ = false;
    Clock::time_point start_;
    Clock::time_point next_;
};

}  // namespace varnolt
