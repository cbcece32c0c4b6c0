// The one DirectDraw display record shared by set-up, the window procedure and presentation.
#pragma once

#include <windows.h>
#include <ddraw.h>

#include <cstdint>

#include "row_convert.h"

namespace varnolt {

using DirectDrawCreateFunction = decltype(&DirectDrawCreate);

// The system's monotonic clock in microseconds (the performance counter).
int64_t systemClockUs();
// Blocks the thread for about durationUs without spinning.
void sleepWithoutSpinningUs(int64_t durationUs);

// Holds presentations to the display's refresh where Flip returns without waiting for the
// vertical blank (Wine on X); where it waits, the hold is about zero. A test puts in its own
// clock and sleep.
struct FramePacing {
    uint32_t refreshRateHz = 0;  // as the system reports the mode's rate; 0 and 1 mean 60 Hz
    int64_t (*clockUs)() = systemClockUs;
    void (*sleepUs)(int64_t durationUs) = sleepWithoutSpinningUs;
    bool presented = false;  // whether lastPresentedUs holds a presentation yet
    int64_t lastPresentedUs = 0;
};

struct DisplayContext {
    HWND window;
    RowConverter convertRow;
    int32_t bytesPerPixel;  // of the surfaces: 2, 3 or 4
    int32_t width;
    int32_t height;
    WNDCLASSA windowClass;
    IDirectDrawSurface* backSurface;  // belongs to the chain: released with primarySurface
    int32_t active;                   // wParam of the last WM_ACTIVATEAPP
    HMODULE ddrawModule;
    IDirectDraw* directDraw;
    IDirectDrawSurface* primarySurface;
    DirectDrawCreateFunction directDrawCreate;  // looked up in ddrawModule
    FramePacing pacing;
    DEVMODEA foundMode;  // the display mode before set-up changed it, when foundModeRead
    bool foundModeRead;
};

extern DisplayContext displayContext;

// initDisplay with the DirectDraw library given by name: fails when it cannot be loaded or has
// no DirectDrawCreate.
int initDisplayFrom(const char* library, const char* title, int width, int height);

// The steps of initDisplay after ddraw.dll is loaded and displayContext.directDrawCreate is
// set: DirectDraw object, window, cooperative level, mode, chain, pixel format, saver switch.
int setUpDirectDraw(const char* title);

LRESULT CALLBACK displayWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Gives the display back and switches the system's screen saver on again; tests nothing.
void shutdownDisplay();

}  // namespace varnolt
