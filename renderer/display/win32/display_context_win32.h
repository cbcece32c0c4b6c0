// The one DirectDraw display record shared by set-up, the window procedure and presentation.
#pragma once

#include <windows.h>
#include <ddraw.h>

#include <cstdint>

#include "row_convert.h"

namespace varnolt {

using DirectDrawCreateFunction = decltype(&DirectDrawCreate);

struct DisplayContext {
    HWND window;
    RowConverter convertRow;
    int32_t width;
    int32_t height;
    WNDCLASSA windowClass;
    IDirectDrawSurface* backSurface;  // belongs to the chain: released with primarySurface
    int32_t active;  // wParam of the last WM_ACTIVATEAPP
    HMODULE ddrawModule;
    IDirectDraw* directDraw;
    IDirectDrawSurface* primarySurface;
    DirectDrawCreateFunction directDrawCreate;  // looked up in ddrawModule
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
