// Presentations held to the display's refresh: a flip that returns early is waited out to one
// interval after the previous presentation, inside presentFrame after the flip; a slow flip or
// one that already waited for the blank is not held. The clock and the sleep are scripted.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "display.h"
#include "display_fixture_win32.h"
#include "row_convert.h"

namespace varnolt::testing {
namespace {

struct RateCase {
    const char* name;
    uint32_t reportedHz;
    int64_t intervalUs;
};

void PrintTo(const RateCase& rate, std::ostream* out) { *out << rate.name; }

class FramePacingTest : public DisplayTest<::testing::TestWithParam<RateCase>> {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        useScriptedChain(1, 1);
        displayContext.active = 1;
        displayContext.pacing.clockUs = scriptedClock;
        displayContext.pacing.sleepUs = scriptedSleep;
        directDraw.back.memory = surface;
        directDraw.back.pitch = 4;
        current_ = this;
    }

    // One frame, elapsedUs after the previous presentation returned; the calls it made.
    CallLog presentAfter(int64_t elapsedUs) {
        nowUs += elapsedUs;
        log.clear();
        presentFrame(&pixel);
        return log;
    }

    const CallLog drawn = {"primary.Restore", "back.Lock", "back.Unlock", "primary.Flip"};
    CallLog drawnThenSlept(int64_t us) const {
        CallLog calls = drawn;
        calls.push_back("sleep " + std::to_string(us));
        return calls;
    }

    int64_t nowUs = 5000000;
    int64_t oversleepUs = 0;  // how late each scripted sleep wakes

private:
    static int64_t scriptedClock() { return current_->nowUs; }
    static void scriptedSleep(int64_t us) {
        current_->log.push_back("sleep " + std::to_string(us));
        current_->nowUs += us + current_->oversleepUs;
    }

    static inline FramePacingTest* current_ = nullptr;
    uint8_t surface[4] = {};
    const uint32_t pixel = 0x00123456;
};

TEST_P(FramePacingTest, AFastFlipIsHeldToOneIntervalAfterThePrevious) {
    displayContext.pacing.refreshRateHz = GetParam().reportedHz;
    const int64_t interval = GetParam().intervalUs;
    EXPECT_EQ(drawn, presentAfter(0)) << "nothing to wait for before the first frame";
    EXPECT_EQ(drawnThenSlept(interval - 3000), presentAfter(3000));
    // Measured from where the previous hold ended, not from when its flip returned.
    EXPECT_EQ(drawnThenSlept(interval - 500 - 1500), presentAfter(500 + 1500));
}

TEST_P(FramePacingTest, ASlowFlipIsNotHeld) {
    displayContext.pacing.refreshRateHz = GetParam().reportedHz;
    const int64_t interval = GetParam().intervalUs;
    presentAfter(0);
    EXPECT_EQ(drawn, presentAfter(interval));
    EXPECT_EQ(drawn, presentAfter(3 * interval + 123));
    // A flip that waited for the blank comes back within jitter of one interval.
    EXPECT_EQ(drawn, presentAfter(interval - 400));
    EXPECT_EQ(drawnThenSlept(interval - 2000), presentAfter(2000)) << "the next fast one is held";
}

INSTANTIATE_TEST_SUITE_P(ReportedRates, FramePacingTest,
                         ::testing::Values(RateCase{"60Hz", 60, 16667}, RateCase{"75Hz", 75, 13333},
                                           RateCase{"144Hz", 144, 6944},
                                           RateCase{"noneReported", 0, 16667},
                                           RateCase{"hardwareDefault", 1, 16667}),
                         [](const auto& info) { return std::string(info.param.name); });

class FramePacing : public FramePacingTest {};

TEST_F(FramePacing, ASleepThatWakesALittleLateKeepsTheCadenceAndALateOneRestartsIt) {
    presentAfter(0);
    oversleepUs = 400;
    EXPECT_EQ(drawnThenSlept(16667 - 3000), presentAfter(3000));
    // Due one interval after the last one was due, not after the late wake-up.
    EXPECT_EQ(drawnThenSlept(16667 - 400 - 3000), presentAfter(3000));
    oversleepUs = 5000;
    EXPECT_EQ(drawnThenSlept(16667 - 400 - 3000), presentAfter(3000));
    oversleepUs = 0;
    EXPECT_EQ(drawnThenSlept(16667 - 3000), presentAfter(3000));
}

TEST_F(FramePacing, NeitherADroppedFrameNorAnInactiveOneIsHeld) {
    presentAfter(0);
    directDraw.back.lockResult = DDERR_SURFACELOST;
    EXPECT_EQ((CallLog{"primary.Restore", "back.Lock"}), presentAfter(1000));
    displayContext.active = 0;
    EXPECT_EQ(CallLog{}, presentAfter(1000));
    // The hold counts from the last frame shown.
    directDraw.back.lockResult = DD_OK;
    displayContext.active = 1;
    EXPECT_EQ(drawnThenSlept(16667 - 3000), presentAfter(1000));
}

}  // namespace
}  // namespace varnolt::testing
