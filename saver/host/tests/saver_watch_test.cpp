#include "saver_watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace varnolt {
namespace {

constexpr ScreenRect kPrimary{0, 0, 1024, 768};

TEST(CursorBand, KeepsTheSaverOnlyAlongThePrimarysRightAndBottomEdges) {
    struct Case {
        const char* where;
        int x, y;
        bool inBand;
    };
    // A 1024 x 768 primary: the cursor parks at (1024, 768), the system holds it at (1023, 767).
    // Beside it a second monitor, right, below, left or above: the band's columns and rows
    // carry on across the primary's edge, the band does not.
    const Case cases[] = {
        {"the parked corner", 1023, 767, true},
        {"the right band's top", 1014, 0, true},
        {"the bottom band's left end", 0, 758, true},
        {"both bands", 1014, 758, true},
        {"just out of both", 1013, 757, false},
        {"the bottom band only", 1013, 758, true},
        {"the right band only", 1014, 757, true},
        {"the top-left corner", 0, 0, false},
        {"the middle", 500, 400, false},
        {"right: just across the edge, level with the parked point", 1024, 767, false},
        {"right: the middle of the other monitor", 1600, 500, false},
        {"right: its far corner", 2303, 1023, false},
        {"below: under the bottom band", 500, 768, false},
        {"below: under the corner", 1023, 900, false},
        {"left: level with the bottom band", -1, 767, false},
        {"left: far corner", -1280, 0, false},
        {"above: over the right band", 1023, -1, false},
        {"above: far corner", 0, -768, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_EQ(cursorInBand(c.x, c.y, 1024, 768, kPrimary), c.inBand);
    }
}

TEST(CursorBand, FollowsThePrimaryWhileADisplayModeHasChangedIt) {
    struct Case {
        const char* what;
        int x, y;
        ScreenRect now;
        bool keeps;
    };
    // Parked on a 1920 x 1080 primary; the renderer's mode makes it 1024 x 768 and the system
    // moves the cursor into that.
    const ScreenRect wide{0, 0, 1920, 1080};
    const ScreenRect rendererMode{0, 0, 1024, 768};
    const Case cases[] = {
        {"kept on the smaller screen", 1023, 767, rendererMode, true},
        {"left where it was parked", 1919, 1079, rendererMode, true},
        {"along the smaller screen's right edge", 1014, 20, rendererMode, true},
        {"moved away", 1013, 757, rendererMode, false},
        {"unchanged primary: only the parked band counts", 1023, 767, wide, false},
        {"back to the first mode", 1919, 1079, wide, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cursorKeepsSaverRunning(c.x, c.y, 1920, 1080, wide, c.now, {}), c.keeps);
    }
}

TEST(CursorBand, GoesWithTheCurrentPrimaryAndItsNeighboursAfterAModeChange) {
    struct Case {
        const char* what;
        int x, y;
        ScreenRect now;
        std::vector<ScreenRect> others;
        bool keeps;
    };
    // Parked on a 1920 x 1080 primary, which a display mode then changes.
    const ScreenRect wide{0, 0, 1920, 1080};
    const ScreenRect rendererMode{0, 0, 1024, 768};
    // A 1920 x 1080 secondary right of the primary moves to x = 1024 with the mode change,
    // onto the part of the screen where the parked band lay.
    const std::vector<ScreenRect> beside{{1024, 0, 2944, 1080}};
    const std::vector<ScreenRect> alone;
    const ScreenRect narrowed{0, 0, 1024, 1080};
    const ScreenRect shorter{0, 0, 1920, 1024};
    const Case cases[] = {
        {"the secondary, in the parked right band's columns", 1915, 500, rendererMode, beside,
         false},
        {"the secondary, in the parked bottom band's rows", 1500, 1075, rendererMode, beside,
         false},
        {"the secondary, in the current bottom band's rows", 1500, 760, rendererMode, beside,
         false},
        {"the current corner, the secondary beside it", 1023, 767, rendererMode, beside, true},
        {"the current right band, the secondary beside it", 1014, 300, rendererMode, beside, true},
        // On one monitor: the current band holds only on the current primary.
        {"below the current primary, in its right band's columns", 1020, 900, rendererMode, alone,
         false},
        {"right of the current primary, in its bottom band's rows", 1500, 760, rendererMode, alone,
         false},
        // Only the width changed, or only the height: the current band holds.
        {"the right band of a primary only narrowed", 1020, 500, narrowed, alone, true},
        {"left of it", 1013, 500, narrowed, alone, false},
        {"the bottom band of a primary only made shorter", 500, 1020, shorter, alone, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cursorKeepsSaverRunning(c.x, c.y, 1920, 1080, wide, c.now, c.others), c.keeps);
    }
}

TEST(ParkingPoint, IsTheNearestPixelOfThePrimary) {
    struct Case {
        const char* what;
        int x, y;
        ScreenRect primary;
        CursorPoint expected;
    };
    const Case cases[] = {
        {"the corner past the screen", 1024, 768, kPrimary, {1023, 767}},
        {"a larger primary", 1280, 1024, {0, 0, 1280, 1024}, {1279, 1023}},
        {"a point on the primary stays", 500, 400, kPrimary, {500, 400}},
        {"before the top-left corner", -7, -3, kPrimary, {0, 0}},
        {"no primary known: left to the system", 1024, 768, {}, {1024, 768}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CursorPoint p = parkingPoint(c.x, c.y, c.primary);
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
    }
}

// A process list where each terminated process stays listed for a number of further lookups,
// as a real one does while its threads end; the lookup reports the last one listed.
class FakeProcesses : public RendererProcesses {
public:
    struct Process {
        uint32_t pid;
        int lookupsAfterTermination;  // -1: termination is refused
        bool terminated = false;
    };
    explicit FakeProcesses(std::vector<Process> list) : list_(std::move(list)) {}

    std::optional<uint32_t> find() override {
        std::optional<uint32_t> found;
        for (Process& p : list_) {
            if (p.terminated && p.lookupsAfterTermination-- <= 0) {
                continue;
            }
            found = p.pid;
        }
        list_.erase(std::remove_if(list_.begin(), list_.end(),
                                   [](const Process& p) {
                                       return p.terminated && p.lookupsAfterTermination < 0;
                                   }),
                    list_.end());
        return found;
    }
    bool terminate(uint32_t pid) override {
        terminations.push_back(pid);
        for (Process& p : list_) {
            if (p.pid == pid && p.lookupsAfterTermination >= 0) {
                p.terminated = true;
                return true;
            }
        }
        return false;
    }
    bool empty() const { return list_.empty(); }

    std::vector<uint32_t> terminations;

private:
    std::vector<Process> list_;
};

TEST(StopLoop, EndsWithNothingToTerminate) {
    FakeProcesses none({});
    const StopOutcome outcome = stopRenderers(none);
    EXPECT_EQ(outcome.passes, 1);
    EXPECT_EQ(outcome.terminated, 0);
    EXPECT_FALSE(outcome.gaveUp);
}

TEST(StopLoop, TerminatesEveryRendererLastListedFirst) {
    FakeProcesses two({{40, 0}, {72, 0}});
    const StopOutcome outcome = stopRenderers(two);
    EXPECT_EQ(two.terminations, (std::vector<uint32_t>{72, 40}));
    EXPECT_EQ(outcome.passes, 3);
    EXPECT_FALSE(outcome.gaveUp);
    EXPECT_TRUE(two.empty());
}

TEST(StopLoop, TerminatesAgainWhileAProcessIsStillListed) {
    FakeProcesses slow({{40, 0}, {72, 3}});
    const StopOutcome outcome = stopRenderers(slow);
    EXPECT_EQ(slow.terminations, (std::vector<uint32_t>{72, 72, 72, 72, 40}));
    EXPECT_FALSE(outcome.gaveUp);
    EXPECT_TRUE(slow.empty());
}

TEST(StopLoop, GivesUpOnARendererThatCannotBeEnded) {
    FakeProcesses stuck({{40, 0}, {72, -1}});
    const StopOutcome outcome = stopRenderers(stuck, 5);
    EXPECT_TRUE(outcome.gaveUp);
    EXPECT_EQ(outcome.passes, 6);
    EXPECT_EQ(stuck.terminations, (std::vector<uint32_t>(5, 72)));

    // One that dies within the allowed attempts is not given up on.
    FakeProcesses lingering({{72, 4}});
    EXPECT_FALSE(stopRenderers(lingering, 5).gaveUp);
    FakeProcesses tooSlow({{72, 5}});
    EXPECT_TRUE(stopRenderers(tooSlow, 5).gaveUp);
}

}  // namespace
}  // namespace varnolt
