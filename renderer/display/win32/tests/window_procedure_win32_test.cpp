// The renderer window's procedure: activation, the hidden cursor, swallowed keys, default
// handling of the rest, and Esc or a close request ending the process with exit code 0.
#include <gtest/gtest.h>

#include <cstring>

#include "display_fixture_win32.h"

namespace varnolt::testing {
namespace {

class WindowProcedure : public DisplayTest<> {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        directDraw.primary.pixelFormat = rgbFormat(32, 0xFF0000, 0xFF00, 0xFF);
        ASSERT_EQ(setUpDirectDraw(kTitle), 1);
        window = displayContext.window;
        ASSERT_NE(window, nullptr) << "the tests need a display Wine can draw on";
    }

    LRESULT send(UINT message, WPARAM wParam, LPARAM lParam = 0) {
        return displayWindowProc(window, message, wParam, lParam);
    }

    HWND window = nullptr;
};

TEST_F(WindowProcedure, RecordsTheActivationValue) {
    EXPECT_EQ(send(WM_ACTIVATEAPP, TRUE), 0);
    EXPECT_NE(displayContext.active, 0);
    EXPECT_EQ(send(WM_ACTIVATEAPP, FALSE), 0);
    EXPECT_EQ(displayContext.active, 0);
}

TEST_F(WindowProcedure, HidesTheCursorOverTheWindow) {
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_EQ(send(WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, 0)), 0);
    EXPECT_EQ(GetCursor(), nullptr);
}

TEST_F(WindowProcedure, SwallowsEveryKeyButEsc) {
    // 0x11A: its low byte is not Esc even though a byte above it is set.
    for (WPARAM key : {WPARAM{'A'}, WPARAM{VK_RETURN}, WPARAM{VK_SPACE}, WPARAM{0x11A}}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(send(WM_KEYDOWN, key), 0);
    }
    EXPECT_TRUE(IsWindow(window));
}

TEST_F(WindowProcedure, PassesOtherMessagesToTheDefaultHandling) {
    const char* caption = kTitle;
    EXPECT_EQ(send(WM_GETTEXTLENGTH, 0), static_cast<LRESULT>(std::strlen(caption)));
    EXPECT_EQ(send(WM_KEYUP, VK_ESCAPE), DefWindowProcA(window, WM_KEYUP, VK_ESCAPE, 0));
    EXPECT_TRUE(IsWindow(window));
}

// Each death test's child ends inside the procedure after giving the display mode back (the
// fake reports that on stderr); exit code 5 would mean the procedure returned.
struct EndingCase {
    const char* name;
    UINT message;
    WPARAM wParam;
};

class RendererEnding : public WindowProcedure, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(RendererEnding, ShutsTheDisplayDownAndExitsWithCode0) {
    directDraw.reportRestore = true;
    EXPECT_EXIT((send(GetParam().message, GetParam().wParam), ExitProcess(5)),
                ::testing::ExitedWithCode(0), "display mode restored");
}

INSTANTIATE_TEST_SUITE_P(Endings, RendererEnding,
                         ::testing::Values(EndingCase{"Esc", WM_KEYDOWN, VK_ESCAPE},
                                           // Only the low byte of the key code names the key.
                                           EndingCase{"EscWithHighBits", WM_KEYDOWN, 0x11B},
                                           EndingCase{"CloseRequest", WM_CLOSE, 0}),
                         [](const ::testing::TestParamInfo<EndingCase>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace varnolt::testing
