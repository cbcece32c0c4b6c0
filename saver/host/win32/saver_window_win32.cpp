// The saver window Varnolt_S and its supervision of the renderer.
#include "saver_window_win32.h"

#include <cstdio>
#include <string_view>

#include "form_numbers.h"
#include "host_values_win32.h"
#include "process_lookup_win32.h"
#include "renderer_contract.h"
#include "saver_names.h"
#include "saver_watch.h"

namespace varnolt {

namespace {

constexpr UINT kTickMs = 500;
constexpr int kSnapshotOffsetX = 3;

// A job that ends every process in it when its last handle closes. The system closes the
// host's handle when the host dies, also when it is killed from outside, so a renderer it
// started cannot burn on full screen with nobody left to stop it. The job carries the name
// the renderer looks for (rendererJobName): a renderer that opens it holds it open past the
// host's death, shuts its display down in order, giving the mode and the screen-saver switch
// back, and ends; the job then ends one that fails to.
HANDLE createKillOnCloseJob() {
    const std::wstring name = rendererJobName(GetCurrentProcessId());
    HANDLE job = CreateJobObjectW(nullptr, name.c_str());
    if (job != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
        // Someone else's job of that name: the renderer will not find itself in it, so it
        // cannot mistake it for ours. An unnamed one still ties the renderer to the host.
        CloseHandle(job);
        job = CreateJobObjectW(nullptr, nullptr);
    }
    if (job == nullptr) {
        return nullptr;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

// The user's screen-saver setting as the profile keeps it ("1" or "0"), which no renderer
// touches: the flag in memory is already a renderer's "off" while one from an earlier run (or
// started by anyone else) still burns, and giving that back would leave the system without a
// screen saver until the next logon. False when the profile holds no such value.
bool readProfileScreenSaverActive(BOOL& active) {
    wchar_t text[4] = {};
    DWORD size = sizeof text;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"ScreenSaveActive",
                     RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS) {
        return false;
    }
    const std::wstring_view setting = text;
    if (setting != L"0" && setting != L"1") {
        return false;
    }
    active = setting == L"1" ? TRUE : FALSE;
    return true;
}

struct WindowSearch {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK takeWindowOfProcess(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<WindowSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->processId) {
        return TRUE;
    }
    search->found = window;
    return FALSE;
}

// The renderer's window: a top-level window of its process.
HWND windowOfProcess(DWORD processId) {
    WindowSearch search{processId, nullptr};
    EnumWindows(takeWindowOfProcess, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

Varnolt_S::Varnolt_S(SaverProcesses& processes)
    : Form({kSaverCaptionWide.data(), WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW, RGB(0, 0, 0),
            nullptr}),
      processes(processes),
      Display(RGB(0, 0, 0)) {
    setTimerInterval(kTickMs);
}

void Varnolt_S::onLoad() {
    const forms::TwipsSize screen = forms::screenSizeTwips();
    monitors = displayMonitors();
    const auto park = [&] {
        const CursorPoint at =
            parkingPoint(hostValues.savedCursorX, hostValues.savedCursorY, monitors.primary);
        return SetCursorPos(at.x, at.y) != FALSE;
    };
    forms::runSkippingFailures({
        {"size to the screen", [&] { return moveTwips(0, 0, screen.width, screen.height); }},
        {"size Display to the client area",
         [&] { return Display.create(*this, 0, 0, clientWidth(), clientHeight()); }},
        {"move to the top-left corner",
         [&] {
             return SetWindowPos(handle(), nullptr, 0, 0, 0, 0,
                                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) &&
                    Display.move(0, 0, Display.innerWidth(), Display.innerHeight());
         }},
        {"copy the desktop",
         [&] {
             HWND desktop = GetDesktopWindow();
             HDC source = GetDC(desktop);
             if (source == nullptr) {
                 return false;
             }
             // Three pixels to the right: Display keeps a black strip at its left edge.
             const BOOL copied =
                 BitBlt(Display.image().dc(), kSnapshotOffsetX, 0, Display.innerWidth(),
                        Display.innerHeight(), source, 0, 0, SRCCOPY);
             ReleaseDC(desktop, source);
             return copied != FALSE;
         }},
        {"remember the parked point",
         [&] {
             const auto x = toInt16(Display.innerWidth());
             const auto y = toInt16(Display.innerHeight());
             if (x) {
                 hostValues.savedCursorX = *x;
             }
             if (y) {
                 hostValues.savedCursorY = *y;
             }
             return x && y;
         }},
        {"park the cursor", park},
        // The window is made in the normal state and sized to the screen: nothing to unmaximise.
        {"show", [&] { return show(); }},
        // Owned by the saver window, so that they go whenever it goes.
        {"cover the other monitors", [&] { return covers.cover(handle(), monitors.others); }},
        // Under Wine a cursor moved before any window of the process is shown does not move
        // the real pointer, which would stop the saver at its second tick; on Windows this
        // changes nothing.
        {"park the cursor again", park},
        {"first tick", [&] { return firstTick = true; }},
        {"enable Timer1", [&] { return enableTimer(true); }},
    });
}

void Varnolt_S::onTimer() {
    if (firstTick) {
        startRenderer();
        return;
    }
    noticeRendererEnd();
    keepAboveLaterWindows();
    bringBackRenderer();
    POINT cursor{0, 0};
    // An unreadable position is taken as (0, 0), which stops the saver.
    if (!GetCursorPos(&cursor)) {
        cursor = POINT{0, 0};
    }
    const DisplayMonitors now = displayMonitors();
    if (cursorKeepsSaverRunning(cursor.x, cursor.y, hostValues.savedCursorX,
                                hostValues.savedCursorY, monitors.primary, now.primary,
                                now.others)) {
        return;
    }
    forms::runSkippingFailures({
        {"stop loop and give back the system's state", [&] { stopAndGiveBack(); }},
        {"disable Timer1", [&] { return enableTimer(false); }},
        {"unload", [&] { unload(); }},
    });
    processes.endHost();
}

void Varnolt_S::stopAndGiveBack() {
    if (stopped) {
        return;
    }
    stopped = true;
    forms::runSkippingFailures({
        {"stop loop", [&] { stopRenderers(); }},
        {"give back the system's state", [&] { restoreSystemState(); }},
    });
}

void Varnolt_S::noticeRendererEnd() {
    if (rendererProcess == nullptr || WaitForSingleObject(rendererProcess, 0) != WAIT_OBJECT_0) {
        return;
    }
    CloseHandle(rendererProcess);
    rendererProcess = nullptr;
    // One killed from outside left its mode and its "off" behind; one that ended by itself
    // gave back the registry's mode, which may not be the mode found at start.
    restoreSystemState();
}

void Varnolt_S::keepAboveLaterWindows() {
    // A window made topmost later (a notification) would stand over the covers, the copy and
    // the burn: they are raised again each tick, without activation, so that the renderer
    // keeps the focus. The saver window only while no renderer of this host runs, when it
    // shows the copy: above the renderer it would hide the burn. The renderer's window, which
    // its exclusive mode made topmost, while it shows.
    constexpr UINT kRaiseOnly = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    covers.raise();
    if (rendererProcess == nullptr) {
        SetWindowPos(handle(), HWND_TOPMOST, 0, 0, 0, 0, kRaiseOnly);
        return;
    }
    HWND renderer = windowOfProcess(GetProcessId(rendererProcess));
    if (renderer != nullptr && IsWindowVisible(renderer) && !IsIconic(renderer)) {
        SetWindowPos(renderer, HWND_TOPMOST, 0, 0, 0, 0, kRaiseOnly);
    }
}

void Varnolt_S::bringBackRenderer() {
    // Another program that took the foreground made the renderer give up its display (Wine
    // minimises it); once the foreground is back with the saver, the renderer gets it again
    // and burns on. While another program holds the foreground, it keeps it.
    if (rendererProcess == nullptr) {
        return;
    }
    HWND foreground = GetForegroundWindow();
    DWORD owner = 0;
    if (foreground != nullptr) {
        GetWindowThreadProcessId(foreground, &owner);
    }
    if (owner != GetCurrentProcessId()) {
        return;
    }
    HWND renderer = windowOfProcess(GetProcessId(rendererProcess));
    if (renderer == nullptr) {
        return;
    }
    if (IsIconic(renderer)) {
        ShowWindow(renderer, SW_RESTORE);
    }
    SetForegroundWindow(renderer);
}

void Varnolt_S::startRenderer() {
    forms::runSkippingFailures({
        {"renderer path", [&] { rendererPath = varnolt::rendererPath(forms::programFolder()); }},
        // The renderer switches the screen saver off while it runs and on again only when it
        // ends by itself: a terminated one would leave the system without a screen saver.
        {"read the screen-saver flag",
         [&] {
             found.screenSaverRead = readProfileScreenSaverActive(found.screenSaverActive);
             // With no setting in the profile, a saver that the system started (/s) shows that
             // the screen saver was on, whatever "off" a leftover renderer holds in memory;
             // only a saver run by hand takes the flag in memory.
             if (!found.screenSaverRead && hostValues.commandLetter == L'S') {
                 found.screenSaverActive = TRUE;
                 found.screenSaverRead = true;
             }
             if (!found.screenSaverRead) {
                 found.screenSaverRead =
                     SystemParametersInfoW(SPI_GETSCREENSAVEACTIVE, 0, &found.screenSaverActive,
                                           0) != FALSE;
             }
             return found.screenSaverRead;
         }},
        {"read the display mode",
         [&] {
             found.displayMode.dmSize = sizeof found.displayMode;
             found.displayModeRead =
                 EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &found.displayMode) != FALSE;
             return found.displayModeRead;
         }},
        {"tie the renderer to the host",
         [&] { return (rendererJob = createKillOnCloseJob()) != nullptr; }},
        // Without a job the renderer still starts, only untied: it does not end with the host.
        {"start the renderer",
         [&] {
             const bool started = processes.start(rendererPath, rendererJob, &rendererProcess);
             unstartable = !started && rendererPath.size() >= MAX_PATH;
             return started;
         }},
    });
    // A start that failed is not tried again.
    firstTick = false;
    if (unstartable) {
        // From a folder whose path is too long for a new process (Wine starts none past
        // MAX_PATH, short form or not), the saver would only show its copy: the host ends with
        // its missing-renderer message instead, the copy hidden first so that the message
        // shows. A renderer that is no program leaves the copy showing.
        forms::runSkippingFailures({
            {"disable Timer1", [&] { return enableTimer(false); }},
            {"hide the copy", [&] { return ShowWindow(handle(), SW_HIDE) != FALSE; }},
        });
        forms::messageBox(kApplicationTitle, kRendererMissingMessage);
        unload();
        processes.endHost();
    }
}

void Varnolt_S::stopRenderers() {
    const StopOutcome outcome = varnolt::stopRenderers(processes);
    char line[160];
    std::snprintf(line, sizeof line, "Varnolt.scr: %d renderer terminations in %d passes%s\n",
                  outcome.terminated, outcome.passes,
                  outcome.gaveUp ? "; gave up on one that would not end" : "");
    OutputDebugStringA(line);
}

void Varnolt_S::restoreSystemState() const {
    if (found.screenSaverRead) {
        // In memory only, as the renderer switched it: the user's profile is not written.
        SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, found.screenSaverActive, nullptr, 0);
    }
    if (found.displayModeRead) {
        // The mode found at start, for this session only, as the renderer changed it: Windows
        // gives a terminated exclusive-mode program's mode back as the registry's, and Wine
        // leaves it changed, where the user may have had another (a program's session-only
        // mode). Asked for even when the mode reads the same: under Wine this process may
        // still read the mode it last saw, and a request for the mode in force (without
        // CDS_RESET) changes nothing. The registry's mode when the found one cannot be set.
        DEVMODEW mode = found.displayMode;
        mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
        // 0 and 1 stand for the hardware's default rate, which cannot be asked for.
        if (mode.dmDisplayFrequency > 1) {
            mode.dmFields |= DM_DISPLAYFREQUENCY;
        }
        if (ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr) !=
            DISP_CHANGE_SUCCESSFUL) {
            ChangeDisplaySettingsW(nullptr, 0);
        }
    }
}

std::optional<LRESULT> Varnolt_S::onMessage(UINT message, WPARAM, LPARAM) {
    // On Windows the renderer's mode change on the primary moves the monitors beside it, and a
    // monitor may come or go: the covers follow. The band reads the monitors anew each tick.
    if (message == WM_DISPLAYCHANGE) {
        covers.cover(handle(), displayMonitors().others);
    }
    return std::nullopt;
}

void Varnolt_S::onClosing() {
    // Every close gives back what the mouse stop gives back: another program's WM_CLOSE (as at
    // logoff) or Alt+F4 would otherwise leave the system without a screen saver.
    stopAndGiveBack();
    // Only "S" hid the cursor; the saver started with an empty argument text never touched it.
    if (hostValues.commandLetter == L'S') {
        hostValues.cursorCount = ShowCursor(TRUE);
    }
}

}  // namespace varnolt
