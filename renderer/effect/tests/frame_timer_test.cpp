// The frame timer: which counters it accepts, and the seconds it reads from a working one.
#include "frame_timer.h"

#include <gtest/gtest.h>

namespace varnolt {
namespace {

// A counter that fails or answers as told; each read advances it by one step.
class ScriptedCounter final : public PerformanceCounter {
public:
    bool readWorks = true;
    bool frequencyWorks = true;
    int64_t ticksPerSecond = 1000;
    int64_t step = 250;
    mutable int64_t now = 5000;

    bool read(int64_t* count) const override {
        if (!readWorks) {
            return false;
        }
        *count = now;
        now += step;
        return true;
    }
    bool frequency(int64_t* value) const override {
        if (!frequencyWorks) {
            return false;
        }
        *value = ticksPerSecond;
        return true;
    }
};

TEST(FrameTimer, IsValidOnlyWhenTheCounterAndAPositiveFrequencyCanBeRead) {
    const struct {
        const char* name;
        bool readWorks, frequencyWorks;
        int64_t ticksPerSecond;
        bool valid;
    } cases[] = {
        {"working counter", true, true, 1000, true},
        {"counter cannot be read", false, true, 1000, false},
        {"frequency cannot be read", true, false, 1000, false},
        // Read as a counter that does not run; elapsed time would divide by it.
        {"frequency 0", true, true, 0, false},
        {"negative frequency", true, true, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedCounter counter;
        counter.readWorks = c.readWorks;
        counter.frequencyWorks = c.frequencyWorks;
        counter.ticksPerSecond = c.ticksPerSecond;
        EXPECT_EQ(FrameTimer(counter).valid(), c.valid);
    }
}

TEST(FrameTimer, CountsSecondsFromTheLastReset) {
    ScriptedCounter counter;
    FrameTimer timer(counter);
    ASSERT_TRUE(timer.valid());
    timer.reset();
    EXPECT_DOUBLE_EQ(timer.elapsedSeconds(), 0.25);
    EXPECT_DOUBLE_EQ(timer.elapsedSeconds(), 0.5);
    timer.reset();
    EXPECT_DOUBLE_EQ(timer.elapsedSeconds(), 0.25);
    EXPECT_TRUE(FrameTimer(steadyCounter()).valid());
}

}  // namespace
}  // namespace varnolt
