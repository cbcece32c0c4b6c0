#include "saver_watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "renderer_contract.h"

namespace varnolt {
namespace {

TEST(CursorBand, KeepsTheSaverOnlyAlongTheRightAndBottomEdges) {
    struct Case {
        int x, y;
        bool inBand;
    };
    // A 1024 x 768 screen: the cursor parks at (1024, 768), the system holds it at (1023, 767).
    const Case cases[] = {
        {1023, 767, true}, {1014, 0, true},   {0, 758, true},    {1014, 758, true},
        {1013, 757, false}, {1013, 758, true}, {1014, 757, true}, {0, 0, false},
        {500, 400, false},  {-5, -5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(cursorInBand(c.x, c.y, 1024, 768), c.inBand);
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

    uint32_t find() override {
        uint32_t found = kNoRendererPid;
        for (Process& p : list_) {
            if (p.terminated && p.lookupsAfterTermination-- <= 0) continue;
            found = p.pid;
        }
        list_.erase(std::remove_if(list_.begin(), list_.end(),
                                   [](const Process& p) { return p.terminated && p.lookupsAfterTermination < 0; }),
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
