// Presentation of one frame: the renderer's message pump, then the frame converted row by row
// into the locked back buffer and flipped to the screen.
#include "display.h"

#include "display_context_win32.h"

namespace varnolt {

namespace {

void pumpMessages(HWND window) {
    MSG message;
    while (PeekMessageA(&message, window, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

}  // namespace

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
    const uint32_t* source = frame;
    uint8_t* destination = static_cast<uint8_t*>(locked.lpSurface);
    for (int32_t y = 0; y < display.height; ++y) {
        display.convertRow(source, destination, display.width);
        source += display.width;
        destination += locked.lPitch;
    }
    display.backSurface->Unlock(locked.lpSurface);
    display.primarySurface->Flip(nullptr, DDFLIP_WAIT);
    Sleep(0);
    return 1;
}

}  // namespace varnolt
