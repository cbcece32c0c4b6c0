// The probe's commands over the display and the screen saver: the switch, a desktop pixel, the
// display mode, the monitors and the cursor.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "probe_win32.h"

namespace varnolt::probe {

namespace {

// Filled by addMonitor, which gets a pointer to it through the LPARAM that EnumDisplayMonitors
// passes along. Each pair is a monitor's rectangle and whether it is the primary one.
struct MonitorList {
    std::vector<std::pair<RECT, bool>> monitors;
};

BOOL CALLBACK addMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM context) {
    MONITORINFO info{};
    // GetMonitorInfoW fails unless cbSize is set beforehand.
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info)) {
        auto* list = reinterpret_cast<MonitorList*>(context);
        list->monitors.emplace_back(info.rcMonitor, (info.dwFlags & MONITORINFOF_PRIMARY) != 0);
    }
    // TRUE even when the monitor's information could not be read: FALSE would end the enumeration
    // and make EnumDisplayMonitors return zero, which listMonitors reports as a failed call.
    return TRUE;
}

}  // namespace

int saverActive() {
    BOOL active = FALSE;
    if (!SystemParametersInfoW(SPI_GETSCREENSAVEACTIVE, 0, &active, 0)) {
        return systemError("SystemParametersInfo");
    }
    std::printf("%d\n", active ? 1 : 0);
    return 0;
}

int setSaverActive(unsigned long active) {
    // With 0 as the last argument the setting is neither saved to the user's profile nor announced
    // to other windows.
    if (!SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, active ? TRUE : FALSE, nullptr, 0)) {
        return systemError("SystemParametersInfo");
    }
    return 0;
}

// Copies the one pixel into a 1 x 1 bitmap whose memory the probe can read directly. Every path
// after GetDC runs down to the clean-up at the end, so a failure in the middle still releases what
// was created.
int desktopPixel(int x, int y) {
    HDC screen = GetDC(nullptr);
    if (screen == nullptr) {
        return systemError("GetDC");
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 1;
    info.bmiHeader.biHeight = 1;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    int result = 0;
    if (memory == nullptr || bitmap == nullptr) {
        result = systemError("CreateDIBSection");
    } else {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        if (!BitBlt(memory, 0, 0, 1, 1, screen, x, y, SRCCOPY)) {
            result = systemError("BitBlt");
        } else {
            // GDI may batch the BitBlt; without the flush, the memory behind bits could be read
            // before the copy has been made.
            GdiFlush();
            const DWORD pixel = *static_cast<const DWORD*>(bits);
            // A 32-bit BI_RGB pixel holds 0x00RRGGBB when read as a DWORD: 0x00FF8000 prints "255
            // 128 0".
            std::printf("%lu %lu %lu\n", (pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
        }
        // A bitmap cannot be deleted while it is selected into a device context, so the previous
        // one goes back first.
        SelectObject(memory, previous);
    }
    if (bitmap != nullptr) {
        DeleteObject(bitmap);
    }
    if (memory != nullptr) {
        DeleteDC(memory);
    }
    ReleaseDC(nullptr, screen);
    return result;
}

int displayMode() {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    if (!EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode)) {
        return systemError("EnumDisplaySettings");
    }
    std::printf("%lu %lu %lu\n", mode.dmPelsWidth, mode.dmPelsHeight, mode.dmBitsPerPel);
    return 0;
}

int setDisplayMode(unsigned long width, unsigned long height) {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = width;
    mode.dmPelsHeight = height;
    // Only the members flagged here are requested; the zeroed colour depth and refresh rate in
    // mode are not taken as values to set.
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    const LONG result = ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr);
    // The call returns its own DISP_CHANGE code, so that code is printed here in place of the
    // GetLastError value that systemError would show.
    if (result != DISP_CHANGE_SUCCESSFUL) {
        std::fprintf(stderr, "ChangeDisplaySettingsEx: %ld\n", result);
        return kExitSystemError;
    }
    return 0;
}

int listMonitors() {
    MonitorList list;
    if (!EnumDisplayMonitors(nullptr, nullptr, addMonitor, reinterpret_cast<LPARAM>(&list))) {
        return systemError("EnumDisplayMonitors");
    }
    // Stable, so the other monitors keep the order in which the system listed them.
    std::stable_partition(list.monitors.begin(), list.monitors.end(),
                          [](const std::pair<RECT, bool>& m) { return m.second; });
    for (const auto& [r, primary] : list.monitors) {
        std::printf("%ld %ld %ld %ld %s\n", r.left, r.top, r.right, r.bottom,
                    primary ? "primary" : "other");
    }
    HDC screen = GetDC(nullptr);
    // Without a screen device context the line reads "dpi 0" and the command still succeeds.
    std::printf("dpi %d\n", screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 0);
    if (screen != nullptr) {
        ReleaseDC(nullptr, screen);
    }
    return 0;
}

int cursorPosition() {
    POINT at{};
    if (!GetCursorPos(&at)) {
        return systemError("GetCursorPos");
    }
    std::printf("%ld %ld\n", at.x, at.y);
    return 0;
}

}  // namespace varnolt::probe
