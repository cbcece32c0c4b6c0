// The saver's monitors: the system's list of them, and the black covers over all but the primary.
#include "monitor_covers_win32.h"

#include <algorithm>

namespace varnolt {

namespace {

constexpr wchar_t kCoverClass[] = L"VarnoltMonitorCover";

ScreenRect screenRect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

BOOL CALLBACK addMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM context) {
    auto* found = reinterpret_cast<DisplayMonitors*>(context);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info)) {
        if (info.dwFlags & MONITORINFOF_PRIMARY) {
            found->primary = screenRect(info.rcMonitor);
        } else {
            found->others.push_back(screenRect(info.rcMonitor));
        }
    }
    return TRUE;
}

LRESULT CALLBACK coverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_MOUSEACTIVATE:
            // A click on a cover leaves the focus where it is.
            return MA_NOACTIVATE;
        case WM_NCDESTROY: {
            // Also when the owner takes the cover down: the list must not keep its handle.
            auto* windows =
                reinterpret_cast<std::vector<HWND>*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            if (windows != nullptr) {
                windows->erase(std::remove(windows->begin(), windows->end(), window),
                               windows->end());
            }
            break;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool registerCoverClass() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = coverProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kCoverClass;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    // The same pointer as over the saver window; hidden there and here alike for "S".
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    if (RegisterClassExW(&windowClass) != 0) {
        return true;
    }
    return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

DisplayMonitors displayMonitors() {
    DisplayMonitors found;
    if (!EnumDisplayMonitors(nullptr, nullptr, addMonitor, reinterpret_cast<LPARAM>(&found)) ||
        found.primary.right <= found.primary.left || found.primary.bottom <= found.primary.top) {
        found = DisplayMonitors{};
        found.primary = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
    return found;
}

MonitorCovers::~MonitorCovers() { remove(); }

bool MonitorCovers::cover(HWND owner, const std::vector<ScreenRect>& areas) {
    // Without the class no cover can be made; the ones made before are better than none.
    if (!areas.empty() && !registerCoverClass()) {
        return false;
    }
    // The covers made before go once the new ones stand, so that no monitor shows the desktop
    // in between. Their user data points at windows_, where their handles no longer are.
    const std::vector<HWND> previous = std::move(windows_);
    windows_.clear();
    bool allShown = true;
    for (const ScreenRect& area : areas) {
        HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE,
                                      kCoverClass, L"", WS_POPUP, area.left, area.top,
                                      area.right - area.left, area.bottom - area.top, owner,
                                      nullptr, GetModuleHandleW(nullptr), nullptr);
        if (window == nullptr) {
            allShown = false;
            continue;
        }
        windows_.push_back(window);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&windows_));
        ShowWindow(window, SW_SHOWNOACTIVATE);
        allShown = UpdateWindow(window) != FALSE && allShown;
    }
    for (HWND window : previous) {
        DestroyWindow(window);
    }
    return allShown;
}

void MonitorCovers::raise() {
    for (HWND window : windows_) {
        SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

void MonitorCovers::remove() {
    // Each cover takes itself off the list as it goes; one that cannot be destroyed is dropped.
    while (!windows_.empty()) {
        HWND window = windows_.back();
        DestroyWindow(window);
        if (!windows_.empty() && windows_.back() == window) {
            windows_.pop_back();
        }
    }
}

}  // namespace varnolt
