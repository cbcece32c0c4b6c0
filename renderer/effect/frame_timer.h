// Performance-counter timer of the effect. Nothing in the effect reads it; it records when the
// effect started and tells whether the counter works at all.
#pragma once

#include <cstdint>

namespace varnolt {

class PerformanceCounter {
public:
    virtual ~PerformanceCounter() = default;
    virtual bool read(int64_t* count) const = 0;
    virtual bool frequency(int64_t* ticksPerSecond) const = 0;
};

// std::chrono::steady_clock in nanoseconds; the Windows renderer passes its own counter.
const PerformanceCounter& steadyCounter();

class FrameTimer {
public:
    explicit FrameTimer(const PerformanceCounter& counter);
    virtual ~FrameTimer() = default;
    // False when the counter or its frequency could not be read at construction; the renderer
    // then ends with exit code 10.
    bool valid() const { return valid_; }
    void reset();
    double elapsedSeconds();

private:
    const PerformanceCounter& counter_;
    bool valid_ = false;
    double startCount_ = 0;
    int64_t lastCount_ = 0;
    int64_t frequency_ = 0;
};

}  // namespace varnolt
