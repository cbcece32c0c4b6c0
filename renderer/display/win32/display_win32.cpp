// DirectDraw set-up and shutdown of the renderer's exclusive full-screen display, and the
// window procedure of its window.
#include "display.h"

#include <windowsx.h>

#include "display_context_win32.h"

namespace varnolt {

DisplayContext displayContext;

namespace {

constexpr DWORD kExclusiveFullScreen = DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN;

// The depths tried for the display mode, best first.
constexpr DWORD kModeDepths[] = {32, 24, 16};

bool setDisplayMode(IDirectDraw* directDraw, int width, int height) {
    for (DWORD depth : kModeDepths) {
        if (SUCCEEDED(directDraw->SetDisplayMode(width, height, depth))) {
            return true;
        }
    }
    return false;
}

void readFoundMode(DisplayContext& display) {
    display.foundMode = {};
    display.foundMode.dmSize = sizeof(display.foundMode);
    display.foundModeRead =
        EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &display.foundMode) != FALSE;
}

// RestoreDisplayMode gives back the registry's mode (Wine) where the user may have had a mode
// of the session only (another program's): the mode found at set-up comes back instead, as a
// change for this session. A request for the mode in force (without CDS_RESET) changes nothing.
void giveBackFoundMode(const DisplayContext& display) {
    if (!display.foundModeRead) {
        return;
    }
    DEVMODEA mode = display.foundMode;
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
    // 0 and 1 stand for the hardware's default rate, which cannot be asked for.
    if (mode.dmDisplayFrequency > 1) {
        mode.dmFields |= DM_DISPLAYFREQUENCY;
    }
    ChangeDisplaySettingsExA(nullptr, &mode, nullptr, 0, nullptr);
}

// The rate of the mode just set, as the system reports it; 0 when it reports none.
uint32_t reportedRefreshRate() {
    DEVMODEA mode = {};
    mode.dmSize = sizeof(mode);
    return EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode) ? mode.dmDisplayFrequency
                                                                       : 0;
}

// A flipping chain of two back buffers, else one, else a lone primary surface (with which the
// back-buffer step then fails).
bool createPrimarySurface(DisplayContext& display) {
    struct Attempt {
        DWORD flags;
        DWORD backBufferCount;
        DWORD caps;
    };
    constexpr DWORD kChainCaps =
        DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY;
    constexpr Attempt kAttempts[] = {
        {DDSD_CAPS | DDSD_BACKBUFFERCOUNT, 2, kChainCaps},
        {DDSD_CAPS | DDSD_BACKBUFFERCOUNT, 1, kChainCaps},
        {DDSD_CAPS, 0, DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY},
    };
    for (const Attempt& attempt : kAttempts) {
        DDSURFACEDESC description = {};
        description.dwSize = sizeof(description);
        description.dwFlags = attempt.flags;
        description.dwBackBufferCount = attempt.backBufferCount;
        description.ddsCaps.dwCaps = attempt.caps;
        if (SUCCEEDED(display.directDraw->CreateSurface(&description, &display.primarySurface,
                                                        nullptr))) {
            return true;
        }
    }
    return false;
}

void registerWindowClass(DisplayContext& display, const char* title) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA& windowClass = display.windowClass;
    windowClass = {};
    windowClass.lpfnWndProc = displayWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, "IDI_MAIN");
    windowClass.lpszClassName = title;
    // A second registration of the same class fails harmlessly; the window is made either way.
    RegisterClassA(&windowClass);
}

[[noreturn]] void endRenderer() {
    shutdownDisplay();
    ExitProcess(0);
}

void onClose(HWND) { endRenderer(); }

void onActivateApp(HWND, BOOL active, DWORD) { displayContext.active = active; }

BOOL onSetCursor(HWND, HWND, UINT, UINT) {
    SetCursor(nullptr);
    return FALSE;
}

void onKeyDown(HWND, UINT key, BOOL, int, UINT) {
    // Only the low byte names the key; every other key is swallowed.
    if ((key & 0xFF) == VK_ESCAPE) {
        endRenderer();
    }
}

}  // namespace

int initDisplay(const char* title, int width, int height) {
    return initDisplayFrom("ddraw.dll", title, width, height);
}

int initDisplayFrom(const char* library, const char* title, int width, int height) {
    DisplayContext& display = displayContext;
    display.width = width;
    display.height = height;
    display.ddrawModule = LoadLibraryA(library);
    if (!display.ddrawModule) {
        return 0;
    }
    display.directDrawCreate = reinterpret_cast<DirectDrawCreateFunction>(
        reinterpret_cast<void*>(GetProcAddress(display.ddrawModule, "DirectDrawCreate")));
    if (!display.directDrawCreate) {
        return 0;
    }
    return setUpDirectDraw(title);
}

int setUpDirectDraw(const char* title) {
    DisplayContext& display = displayContext;
    if (FAILED(display.directDrawCreate(nullptr, &display.directDraw, nullptr))) {
        return 0;
    }
    registerWindowClass(display, title);
    // Not tested here: without a window the cooperative level below fails.
    display.window = CreateWindowExA(0, title, title, WS_POPUP | WS_SYSMENU, 0, 0, 0, 0, nullptr,
                                     nullptr, nullptr, nullptr);
    if (FAILED(display.directDraw->SetCooperativeLevel(display.window, kExclusiveFullScreen))) {
        return 0;
    }
    // Where exclusive mode is presented through the device window (Wine), a window never shown
    // stays unmapped and gets neither the frames nor the keyboard; on Windows this changes
    // nothing visible.
    ShowWindow(display.window, SW_SHOW);
    readFoundMode(display);
    if (!setDisplayMode(display.directDraw, display.width, display.height)) {
        return 0;
    }
    display.pacing.refreshRateHz = reportedRefreshRate();
    if (!createPrimarySurface(display)) {
        return 0;
    }
    DDSCAPS backBufferCaps = {};
    backBufferCaps.dwCaps = DDSCAPS_BACKBUFFER;
    if (FAILED(display.primarySurface->GetAttachedSurface(&backBufferCaps, &display.backSurface))) {
        return 0;
    }
    DDPIXELFORMAT format = {};
    format.dwSize = sizeof(format);
    if (FAILED(display.primarySurface->GetPixelFormat(&format)) || !(format.dwFlags & DDPF_RGB)) {
        return 0;
    }
    display.convertRow = chooseRowConverter(format.dwRGBBitCount, format.dwRBitMask,
                                            format.dwGBitMask, format.dwBBitMask);
    if (!display.convertRow) {
        return 0;
    }
    // A 15-bit format says 16 bits, which rounds to the same two bytes.
    display.bytesPerPixel = static_cast<int32_t>((format.dwRGBBitCount + 7) / 8);
    // Off for this session only: nothing is written to the user's profile.
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, 0);
    return 1;
}

LRESULT CALLBACK displayWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        HANDLE_MSG(window, WM_CLOSE, onClose);
        HANDLE_MSG(window, WM_ACTIVATEAPP, onActivateApp);
        HANDLE_MSG(window, WM_SETCURSOR, onSetCursor);
        HANDLE_MSG(window, WM_KEYDOWN, onKeyDown);
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

void shutdownDisplay() {
    DisplayContext& display = displayContext;
    if (display.primarySurface) {
        display.primarySurface->Release();  // takes the chain's back buffer with it
        display.primarySurface = nullptr;
        display.backSurface = nullptr;
    }
    if (display.directDraw) {
        display.directDraw->RestoreDisplayMode();
        display.directDraw->SetCooperativeLevel(display.window, DDSCL_NORMAL);
        display.directDraw->Release();
        display.directDraw = nullptr;
        giveBackFoundMode(display);
    }
    // Under Wine without a window manager this waits about 2 s for X to withdraw the window.
    DestroyWindow(display.window);
    if (display.ddrawModule) {
        FreeLibrary(display.ddrawModule);
        display.ddrawModule = nullptr;
        display.directDrawCreate = nullptr;
    }
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, 0);
    // Under Wine the switch reaches the X server (its screen-saver timeout) only with the
    // program's next requests sent out, which a look at the message queue does; the process
    // ends right after this, and would take the request with it.
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
}

}  // namespace varnolt
