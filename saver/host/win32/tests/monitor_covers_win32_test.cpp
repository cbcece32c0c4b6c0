// The monitor covers over areas of the one test screen, owned by a window of the test's own:
// what kind of windows they are, what they show, and that they go with their owner.
#include "monitor_covers_win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "screen_test_support.h"

namespace varnolt {
namespace {

BOOL CALLBACK addCover(HWND window, LPARAM list) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (lstrcmpW(name, L"VarnoltMonitorCover") == 0) {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    }
    return TRUE;
}

std::vector<HWND> coversOnScreen() {
    std::vector<HWND> found;
    EnumThreadWindows(GetCurrentThreadId(), addCover, reinterpret_cast<LPARAM>(&found));
    return found;
}

RECT rectOf(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

// Whether every pixel of the screen in the area is black.
bool screenBlack(const ScreenRect& area) {
    const std::vector<DWORD> pixels =
        readScreen(area.left, area.top, area.right - area.left, area.bottom - area.top);
    return std::all_of(pixels.begin(), pixels.end(), [](DWORD p) { return p == 0; });
}

// Below the places the preview's and the form services' tests use on the same screen, and on
// the white owner, so that black is the covers' own.
constexpr ScreenRect kLeft{40, 560, 240, 700};
constexpr ScreenRect kRight{260, 560, 480, 740};

class MonitorCoversTest : public testing::Test {
protected:
    void SetUp() override {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"CoverTestOwner";
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        RegisterClassW(&windowClass);
        owner =
            CreateWindowExW(0, windowClass.lpszClassName, L"Cover Owner", WS_POPUP | WS_VISIBLE, 40,
                            420, 460, 330, nullptr, nullptr, windowClass.hInstance, nullptr);
        ASSERT_NE(owner, nullptr);
        SetForegroundWindow(owner);
        pumpFor(100);
    }
    void TearDown() override {
        if (IsWindow(owner)) {
            DestroyWindow(owner);
        }
    }

    HWND owner = nullptr;
};

TEST_F(MonitorCoversTest, BlackTopmostPopUpsOutsideTheTaskBarThatTakeNoFocus) {
    MonitorCovers covers;
    ASSERT_TRUE(covers.cover(owner, {kLeft, kRight}));
    pumpFor(200);
    std::vector<HWND> shown = coversOnScreen();
    ASSERT_EQ(shown.size(), 2u);
    std::sort(shown.begin(), shown.end(),
              [](HWND a, HWND b) { return rectOf(a).left < rectOf(b).left; });
    const ScreenRect expected[] = {kLeft, kRight};
    for (std::size_t i = 0; i < shown.size(); ++i) {
        HWND cover = shown[i];
        const RECT r = rectOf(cover);
        SCOPED_TRACE(testing::Message() << "cover at " << r.left << ", " << r.top);
        EXPECT_EQ(r.top, expected[i].top);
        EXPECT_EQ(r.right, expected[i].right);
        EXPECT_EQ(r.bottom, expected[i].bottom);
        EXPECT_TRUE(IsWindowVisible(cover));
        EXPECT_EQ(GetWindow(cover, GW_OWNER), owner);
        const LONG_PTR style = GetWindowLongPtrW(cover, GWL_STYLE);
        EXPECT_TRUE(style & WS_POPUP);
        EXPECT_FALSE(style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME));
        const LONG_PTR extended = GetWindowLongPtrW(cover, GWL_EXSTYLE);
        EXPECT_EQ(extended & (WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE),
                  WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE);
        // A click leaves the focus where it was.
        EXPECT_EQ(SendMessageW(cover, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(owner),
                               MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)),
                  MA_NOACTIVATE);
    }
    // Other tests' windows on the same screen may come to the front meanwhile, but no cover.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), GetForegroundWindow()), 0);
    // Read back until Wine has painted them, for up to 5 s.
    const DWORD start = GetTickCount();
    while (!(screenBlack(kLeft) && screenBlack(kRight)) && GetTickCount() - start < 5000) {
        pumpFor(50);
    }
    EXPECT_TRUE(screenBlack(kLeft));
    EXPECT_TRUE(screenBlack(kRight));
}

TEST_F(MonitorCoversTest, NewCoversReplaceTheOldAndAllGoWithTheirOwner) {
    MonitorCovers covers;
    ASSERT_TRUE(covers.cover(owner, {kLeft, kRight}));
    ASSERT_TRUE(covers.cover(owner, {kRight}));
    std::vector<HWND> shown = coversOnScreen();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(rectOf(shown[0]).left, kRight.left);

    ASSERT_TRUE(covers.cover(owner, {kLeft, kRight}));
    DestroyWindow(owner);
    EXPECT_TRUE(coversOnScreen().empty());
    // Nothing is left to take down, and nothing is taken down twice.
    covers.remove();

    MonitorCovers none;
    EXPECT_TRUE(none.cover(nullptr, {}));
    EXPECT_TRUE(coversOnScreen().empty());
}

TEST_F(MonitorCoversTest, RemoveAndTheDestructorTakeThemDown) {
    {
        MonitorCovers covers;
        ASSERT_TRUE(covers.cover(owner, {kLeft}));
        covers.remove();
        EXPECT_TRUE(coversOnScreen().empty());
        ASSERT_TRUE(covers.cover(owner, {kLeft, kRight}));
    }
    EXPECT_TRUE(coversOnScreen().empty());
    EXPECT_TRUE(IsWindow(owner));
}

}  // namespace
}  // namespace varnolt
