// The saver window on the test screen against a process list of the test's own: the renderer
// started at the first tick, the cursor band, the stop loop over every renderer listed, run
// once, and the end of the host; and what every other close ends and gives back.
#include "saver_window_win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "forms_win32.h"
#include "host_values_win32.h"
#include "screen_test_support.h"

namespace varnolt {
namespace {

constexpr uint32_t kStartedPid = 3001;
// A renderer that this host did not start: another host's, or one left from an earlier run.
constexpr uint32_t kOtherPid = 17;

// Renderers as a list the test sets; the lookup reports the last one listed, as the toolhelp
// walk does. Every call is written to the log in order.
class FakeProcesses : public SaverProcesses {
public:
    bool start(const std::wstring& path, HANDLE job, HANDLE* /*started*/) override {
        log.emplace_back("start");
        startPath = path;
        startedInJob = job != nullptr;
        if (startSucceeds) {
            listed.push_back(kStartedPid);
        }
        return startSucceeds;
    }
    std::optional<uint32_t> find() override {
        if (listed.empty()) {
            log.emplace_back("find none");
            return std::nullopt;
        }
        log.push_back("find " + std::to_string(listed.back()));
        return listed.back();
    }
    bool terminate(uint32_t pid) override {
        log.push_back("terminate " + std::to_string(pid));
        listed.erase(std::remove(listed.begin(), listed.end(), pid), listed.end());
        return true;
    }
    void endHost() override { log.emplace_back("end host"); }

    bool startSucceeds = true;
    std::vector<uint32_t> listed;
    std::vector<std::string> log;
    std::wstring startPath;
    bool startedInJob = false;
};

// Runs the window's messages until done() holds; false when it did not within the deadline.
template <typename Done>
bool pumpUntil(Done done) {
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > 10000) {
            return false;
        }
        pumpFor(20);
    }
    return true;
}

// Moves the cursor and waits until the system reports it there.
void moveCursor(int x, int y) {
    SetCursorPos(x, y);
    ASSERT_TRUE(pumpUntil([&] {
        POINT at{};
        return GetCursorPos(&at) && at.x == x && at.y == y;
    })) << "the cursor did not reach "
        << x << "," << y;
}

bool hostEnded(const FakeProcesses& processes) {
    return !processes.log.empty() && processes.log.back() == "end host";
}

class SaverWindowTest : public testing::Test {
protected:
    void SetUp() override { hostValues = HostValues{}; }
};

TEST_F(SaverWindowTest, StartsTheRendererAtTheFirstTickAndEndsEveryRendererAtTheSecond) {
    struct Case {
        const char* what;
        bool startSucceeds;
        std::vector<std::string> log;
    };
    // The cursor leaves the band before the first tick, which does not look at it.
    const Case cases[] = {
        {"started",
         true,
         {"start", "find 3001", "terminate 3001", "find 17", "terminate 17", "find none",
          "end host"}},
        {"the start failed, and is not tried again",
         false,
         {"start", "find 17", "terminate 17", "find none", "end host"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeProcesses fake;
        fake.startSucceeds = c.startSucceeds;
        fake.listed = {kOtherPid};
        Varnolt_S saver(fake);
        hostValues = HostValues{};
        ASSERT_TRUE(saver.load());
        moveCursor(hostValues.savedCursorX / 2, hostValues.savedCursorY / 2);
        ASSERT_TRUE(pumpUntil([&] { return hostEnded(fake); }));
        EXPECT_EQ(fake.log, c.log);
        EXPECT_EQ(fake.startPath, forms::programFolder() + L"\\Varnolt.dll");
        EXPECT_TRUE(fake.startedInJob);
        EXPECT_FALSE(saver.loaded());
    }
}

TEST_F(SaverWindowTest, RunsWhileTheCursorRestsInTheBandAndStopsJustOutsideIt) {
    FakeProcesses processes;
    processes.listed = {kOtherPid};
    Varnolt_S window(processes);
    ASSERT_TRUE(window.load());
    ASSERT_TRUE(pumpUntil([&] { return !processes.log.empty(); }));
    // The window has the screen's size, and the cursor rests at its bottom-right corner.
    const int right = hostValues.savedCursorX;
    const int bottom = hostValues.savedCursorY;
    EXPECT_EQ(right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(bottom, GetSystemMetrics(SM_CYSCREEN));
    POINT parked{};
    ASSERT_TRUE(GetCursorPos(&parked));
    EXPECT_EQ(parked.x, right - 1);
    EXPECT_EQ(parked.y, bottom - 1);

    struct Place {
        const char* where;
        int x, y;
    };
    const Place inBand[] = {
        {"the right band's top", right - 10, 0},
        {"the bottom band's left end", 0, bottom - 10},
    };
    for (const Place& p : inBand) {
        SCOPED_TRACE(p.where);
        moveCursor(p.x, p.y);
        // Three ticks or more.
        pumpFor(1600);
        EXPECT_EQ(processes.log, std::vector<std::string>{"start"});
        EXPECT_TRUE(window.loaded());
    }
    moveCursor(right - 11, bottom - 11);
    ASSERT_TRUE(pumpUntil([&] { return hostEnded(processes); }));
    EXPECT_EQ(processes.log,
              (std::vector<std::string>{"start", "find 3001", "terminate 3001", "find 17",
                                        "terminate 17", "find none", "end host"}));
}

TEST_F(SaverWindowTest, AnyOtherCloseEndsTheRenderersAndShowsTheCursorOnlyForS) {
    struct Case {
        const char* what;
        wchar_t letter;
    };
    const Case cases[] = {{"/s hid the cursor", L'S'}, {"an empty argument text did not", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeProcesses fake;
        Varnolt_S saver(fake);
        hostValues = HostValues{};
        hostValues.commandLetter = c.letter;
        // As the start-up does for /s; the count the closing gives back is one above.
        const int hidden = c.letter == L'S' ? ShowCursor(FALSE) : 0;
        const int32_t unchanged = 77;
        hostValues.cursorCount = unchanged;
        ASSERT_TRUE(saver.load());
        ASSERT_TRUE(pumpUntil([&] { return !fake.log.empty(); }));

        // As at logoff, or Alt+F4: the host then ends by itself, its last form gone.
        SendMessageW(saver.handle(), WM_CLOSE, 0, 0);
        EXPECT_FALSE(saver.loaded());
        EXPECT_EQ(fake.log,
                  (std::vector<std::string>{"start", "find 3001", "terminate 3001", "find none"}));
        EXPECT_EQ(hostValues.cursorCount, c.letter == L'S' ? hidden + 1 : unchanged);
    }
}

}  // namespace
}  // namespace varnolt
