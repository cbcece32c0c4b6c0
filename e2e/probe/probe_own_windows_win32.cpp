// The probe's commands that show windows of its own, or only handle messages: a preview area's
// parent, a notification, a program that idles.
#include <windows.h>

#include "probe_win32.h"

namespace varnolt::probe {

namespace {

// Closing runs in two steps: WM_CLOSE destroys the window, and the WM_DESTROY this causes posts
// the quit message that ends the loop in showWindow.
LRESULT CALLBACK parentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        DestroyWindow(window);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int idle(DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        // Unsigned subtraction stays right when the tick count wraps round: from 0xFFFFFFF0 to
        // 0x10 gives 32.
        const DWORD spent = GetTickCount() - start;
        if (spent >= timeoutMs) {
            return 0;
        }
        // No handles to wait on, so it returns for a new message or when the rest of the time is
        // up. The check above keeps timeoutMs - spent above zero.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, timeoutMs - spent, QS_ALLINPUT);
        MSG message;
        // The queue is emptied before waiting again, because the wait does not wake for messages
        // that an earlier look already left in the queue.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&message);
        }
    }
}

int showWindow(const wchar_t* caption, RECT place, Showing showing, DWORD timeoutMs) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = parentProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"VarnoltProbeParent";
    // A colour no preview picture shows, so that its own area can be told apart.
    windowClass.hbrBackground = CreateSolidBrush(RGB(255, 0, 255));
    if (!RegisterClassW(&windowClass)) {
        return systemError("RegisterClass");
    }
    const bool topmost = showing == Showing::TopmostWithoutFocus;
    // The topmost window is created hidden, as WS_VISIBLE could activate it at once;
    // SW_SHOWNOACTIVATE shows it below. WS_CLIPCHILDREN keeps the background colour from being
    // painted over a child window.
    HWND window =
        CreateWindowExW(topmost ? WS_EX_TOPMOST | WS_EX_NOACTIVATE : 0, windowClass.lpszClassName,
                        caption, WS_POPUP | WS_CLIPCHILDREN | (topmost ? 0 : WS_VISIBLE),
                        place.left, place.top, place.right - place.left, place.bottom - place.top,
                        nullptr, nullptr, windowClass.hInstance, nullptr);
    if (window == nullptr) {
        return systemError("CreateWindowEx");
    }
    if (topmost) {
        ShowWindow(window, SW_SHOWNOACTIVATE);
    } else if (showing == Showing::TakingForeground) {
        SetForegroundWindow(window);
    }
    SetTimer(window, 1, timeoutMs, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // The timer is the deadline. It is caught before dispatch, and DestroyWindow leads through
        // WM_DESTROY to the quit message, so a timeout also returns 0.
        if (message.message == WM_TIMER && message.hwnd == window) {
            DestroyWindow(window);
            continue;
        }
        DispatchMessageW(&message);
    }
    return 0;
}

}  // namespace varnolt::probe
