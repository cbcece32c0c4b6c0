// Frames by absolute deadlines: late wake-ups do not add up, a long stall is not rushed.
#include "frame_pacing.h"

#include <gtest/gtest.h>

namespace varnolt {
namespace {

constexpr int64_t kStart = 5000000000;

TEST(FramePacing, DeadlinesStayOnTheSixtiethsOfASecond) {
    FramePacer pacer;
    pacer.restart(kStart);
    EXPECT_EQ(pacer.dueNs(), kStart);
    // Each frame shown 3 ms late: frame 60 is still due exactly a second after the start.
    for (int k = 0; k < 60; ++k) {
        pacer.frameShown(pacer.dueNs() + 3000000);
    }
    EXPECT_EQ(pacer.dueNs(), kStart + 1000000000);
    EXPECT_EQ(pacer.dueNs() - kStart, 60 * 1000000000LL / 60);
}

TEST(FramePacing, AFewLateFramesAreCaughtUpAndALongStallIsNot) {
    FramePacer pacer;
    pacer.restart(kStart);
    pacer.frameShown(kStart + 50000000);  // three frames late: the next are due at once
    EXPECT_EQ(pacer.dueNs(), kStart + 16666666);
    FramePacer stalled;
    stalled.restart(kStart);
    const int64_t woke = kStart + 2000000000;  // stopped for two seconds
    stalled.frameShown(woke);
    EXPECT_EQ(stalled.dueNs(), woke + 16666666);
}

}  // namespace
}  // namespace varnolt
