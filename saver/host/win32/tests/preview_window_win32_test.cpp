// The preview inside a parent window of this process, read back from the screen: Wine draws a
// child window of another process nowhere, so the end-to-end test cannot look at the picture.
#include "preview_window_win32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen_test_support.h"

namespace varnolt {
namespace {

constexpr COLORREF kParentColour = RGB(255, 0, 255);

TEST(PreviewWindow, ShowsThePictureAtItsOwnSizeFromTheTopLeft) {
    const std::optional<forms::Picture> picture =
        forms::Picture::fromResource(nullptr, L"PREVIEW_JPEG");
    ASSERT_TRUE(picture.has_value());
    ASSERT_EQ(picture->width(), 152);
    ASSERT_EQ(picture->height(), 112);

    struct Case {
        const char* name;
        int width, height;
    };
    const Case cases[] = {{"exact", 152, 112}, {"larger", 300, 200}, {"smaller", 100, 60}};
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"PreviewTestParent";
    windowClass.hbrBackground = CreateSolidBrush(kParentColour);
    RegisterClassW(&windowClass);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND parent = CreateWindowExW(0, windowClass.lpszClassName, L"Preview Area",
                                      WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, c.width,
                                      c.height, nullptr, nullptr, windowClass.hInstance, nullptr);
        ASSERT_NE(parent, nullptr);
        pumpFor(300);
        Varnolt_R preview;
        const std::wstring text =
            L"/p " + std::to_wstring(static_cast<long>(reinterpret_cast<intptr_t>(parent)));
        ASSERT_TRUE(setUpPreview(text, preview));
        EXPECT_EQ(GetParent(preview.handle()), parent);

        // Read back until the picture is there, for up to 10 s: under load Wine can take longer
        // than any fixed wait to paint the whole window.
        int wrongPicture = 0;
        int notBlack = 0;
        const auto compare = [&] {
            const std::vector<DWORD> screen = readScreen(0, 0, c.width, c.height);
            wrongPicture = 0;
            notBlack = 0;
            for (int y = 0; y < c.height; ++y) {
                for (int x = 0; x < c.width; ++x) {
                    const DWORD shown = screen[static_cast<std::size_t>(y) * c.width + x];
                    if (x < picture->width() && y < picture->height()) {
                        if (shown != picture->pixels()[static_cast<std::size_t>(y) * picture->width() + x]) {
                            ++wrongPicture;
                        }
                    } else if (shown != 0) {
                        ++notBlack;
                    }
                }
            }
            return wrongPicture == 0 && notBlack == 0;
        };
        const DWORD start = GetTickCount();
        do {
            pumpFor(100);
        } while (!compare() && GetTickCount() - start < 10000);
        EXPECT_EQ(wrongPicture, 0);
        EXPECT_EQ(notBlack, 0);
        DestroyWindow(parent);
        pumpFor(100);
        EXPECT_FALSE(preview.loaded());
    }
}

TEST(PreviewWindow, RefusesAParentThatIsNoWindow) {
    for (const wchar_t* text : {L"/p", L"/p 0", L"/p abc", L"/p 99999999999", L"/p 7"}) {
        Varnolt_R preview;
        EXPECT_FALSE(setUpPreview(text, preview));
        EXPECT_FALSE(preview.loaded());
    }
}

// The desktop, or a window whose inside is larger than the primary monitor, is no preview area:
// a preview there would cover the screen with nothing to end it. One just the screen's size is.
TEST(PreviewWindow, RefusesTheDesktopAndParentsLargerThanTheScreen) {
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"PreviewTestLargeParent";
    RegisterClassW(&windowClass);
    struct Case {
        const char* name;
        int width, height;  // 0: the desktop window
        bool usable;
    };
    const Case cases[] = {
        {"desktop", 0, 0, false},
        {"wider than the screen", screenWidth + 1, 200, false},
        {"taller than the screen", 300, screenHeight + 1, false},
        {"the screen's size", screenWidth, screenHeight, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND parent = GetDesktopWindow();
        if (c.width != 0) {
            parent = CreateWindowExW(0, windowClass.lpszClassName, L"Large Area", WS_POPUP, 0, 0,
                                     c.width, c.height, nullptr, nullptr, windowClass.hInstance,
                                     nullptr);
            ASSERT_NE(parent, nullptr);
            RECT inside{};
            GetClientRect(parent, &inside);
            ASSERT_EQ(inside.right, c.width);
            ASSERT_EQ(inside.bottom, c.height);
        }
        Varnolt_R preview;
        const std::wstring text =
            L"/p " + std::to_wstring(static_cast<long>(reinterpret_cast<intptr_t>(parent)));
        EXPECT_EQ(setUpPreview(text, preview), c.usable);
        EXPECT_EQ(preview.loaded(), c.usable);
        if (c.width != 0) {
            DestroyWindow(parent);
            pumpFor(100);
        }
        EXPECT_FALSE(preview.loaded());
    }
}

}  // namespace
}  // namespace varnolt
