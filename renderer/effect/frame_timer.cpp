#include "frame_timer.h"

#include <chrono>

namespace varnolt {

namespace {

class SteadyCounter final : public PerformanceCounter {
public:
    bool read(int64_t* count) const override {
        auto now = std::chrono::steady_clock::now().time_since_epoch();
        *count = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
        return true;
    }
    bool frequency(int64_t* ticksPerSecond) const override {
        *ticksPerSecond = 1000000000;
        return true;
    }
};

}  // namespace

const PerformanceCounter& steadyCounter() {
    static const SteadyCounter counter;
    return counter;
}

FrameTimer::FrameTimer(const PerformanceCounter& counter) : counter_(counter) {
    valid_ = counter_.read(&lastCount_) && counter_.frequency(&frequency_) && frequency_ > 0;
}

void FrameTimer::reset() {
    counter_.read(&lastCount_);
    startCount_ = static_cast<double>(lastCount_);
}

double FrameTimer::elapsedSeconds() {
    counter_.read(&lastCount_);
    return (static_cast<double>(lastCount_) - startCount_) / static_cast<double>(frequency_);
}

}  // namespace varnolt
