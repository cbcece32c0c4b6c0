// Presentation of one frame: the renderer's message pump, then the frame converted row by row
// into the locked back buffer, flipped to the screen and held to the display's refresh.
#include "display.h"

#include "display_context_win32.h"

#include <mmsystem.h>

namespace varnolt {

namespace {

// CREATE_WAITABLE_TIMER_HIGH_RESOLUTION (Windows 10 1803 on), which MinGW's headers lack.
constexpr DWORD kHighResolutionTimer = 0x2;

// A flip that waits for the vertical blank returns within jitter of one interval; holding it
// for less than this would only eat into the next frame's time.
constexpr int64_t kPacingToleranceUs = 1000;

void pumpMessages(HWND window) {
    MSG message;
    while (PeekMessageA(&message, window, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

int64_t refreshIntervalUs(uint32_t refreshRateHz) {
    const int64_t hz = refreshRateHz > 1 ? refreshRateHz : 60;
    return (1000000 + hz / 2) / hz;
}

// Waits out the rest of one refresh interval after the previous presentation, when the flip
// came back sooner than that.
void holdToRefresh(FramePacing& pacing) {
    int64_t now = pacing.clockUs();
    if (pacing.presented) {
        const int64_t dueUs = pacing.lastPresentedUs + refreshIntervalUs(pacing.refreshRateHz);
        if (dueUs - now > kPacingToleranceUs) {
            pacing.sleepUs(dueUs - now);
            now = pacing.clockUs();
            // A wake-up a little late keeps the cadence, so the rate stays the display's; a
            // later one starts it anew, so lateness never piles up.
            if (now - dueUs < kPacingToleranceUs) {
                now = dueUs;
            }
        }
    }
    pacing.presented = true;
    pacing.lastPresentedUs = now;
}

struct WaitableTimer {
    HANDLE handle =
        CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS);
    ~WaitableTimer() {
        if (handle) {
            CloseHandle(handle);
        }
    }
};

}  // namespace

int64_t systemClockUs() {
    static const int64_t ticksPerSecond = [] {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        return frequency.QuadPart;
    }();
    LARGE_INTEGER ticks;
    QueryPerformanceCounter(&ticks);
    // Whole seconds and the rest apart, so that the product cannot overflow.
    return ticks.QuadPart / ticksPerSecond * 1000000 +
           ticks.QuadPart % ticksPerSecond * 1000000 / ticksPerSecond;
}

// A high-resolution waitable timer where the system has one: it wakes within a fraction of a
// millisecond without raising the whole system's timer rate. Elsewhere Sleep, with the timer
// rate raised to 1 ms only for the sleep, since the default 15.6 ms tick would miss the frame.
void sleepWithoutSpinningUs(int64_t durationUs) {
    static WaitableTimer timer;
    if (timer.handle) {
        LARGE_INTEGER due;
        due.QuadPart = -durationUs * 10;  // relative, in units of 100 ns
        if (SetWaitableTimer(timer.handle, &due, 0, nullptr, nullptr, FALSE)) {
            WaitForSingleObject(timer.handle, INFINITE);
            return;
        }
    }
    timeBeginPeriod(1);
    Sleep(static_cast<DWORD>(durationUs / 1000));
    timeEndPeriod(1);
}

int presentFrame(const uint32_t* frame) {
    DisplayContext& display = displayContext;
    // Esc or a close request ends the process in here, before any DirectDraw call.
    pumpMessages(display.window);
    if (!display.active) {
        Sleep(1);
        return 1;
    }
    // Lost surfaces come back here, in one place; a failure shows up as a failed Lock.
    display.primarySurface->Restore();

    DDSURFACEDESC locked = {};
    locked.dwSize = sizeof(locked);
    if (FAILED(display.backSurface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr))) {
        return 0;
    }
    convertFrame(display.convertRow, display.bytesPerPixel, frame, display.width, display.height,
                 static_cast<uint8_t*>(locked.lpSurface), locked.lPitch);
    display.backSurface->Unlock(locked.lpSurface);
    display.primarySurface->Flip(nullptr, DDFLIP_WAIT);
    holdToRefresh(display.pacing);
    Sleep(0);
    return 1;
}

}  // namespace varnolt
