// The form layer's program services: the skip-on-error step lists, the program's folder and
// end, its event loops, the message box, paths to start and files to open, the application's
// pointer and the screen in twips.
#include <exception>
#include <string>

#include "form_numbers.h"
#include "forms_internal_win32.h"
#include "forms_win32.h"

namespace varnolt::forms {

namespace {

MousePointer mousePointer = MousePointer::Default;

}  // namespace

MousePointer currentMousePointer() { return mousePointer; }

HCURSOR pointerCursor() {
    return LoadCursorA(nullptr, mousePointer == MousePointer::Hourglass ? IDC_WAIT : IDC_ARROW);
}

// One message of an event loop, after the form around the focus has had its dialog keys.
void deliverMessage(MSG& message) {
    if (Form::takesDialogKey(message)) {
        return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

int runSkippingFailures(std::initializer_list<Step> steps) {
    int failed = 0;
    for (const Step& step : steps) {
        bool succeeded = false;
        try {
            succeeded = step.run();
        } catch (const std::exception&) {
            succeeded = false;
        }
        if (!succeeded) {
            ++failed;
        }
    }
    // Nothing of a skipped step's failure reaches the next handler.
    SetLastError(0);
    return failed;
}

std::wstring programFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return L".";
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

void endProgram() { ExitProcess(0); }

int runEventLoop() {
    if (!anyFormLoaded()) {
        return 0;
    }
    MSG message;
    BOOL got;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
        if (got == -1) {
            return 1;
        }
        deliverMessage(message);
    }
    return static_cast<int>(message.wParam);
}

void doEvents() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // The outer loop ends the program; it must still see the request.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        deliverMessage(message);
    }
}

void messageBox(const wchar_t* applicationTitle, const wchar_t* text) {
    MessageBoxW(nullptr, text, applicationTitle, MB_OK);
}

std::wstring startablePath(const std::wstring& path) {
    // CreateProcess takes no longer program path, long-path awareness or not (and Wine none
    // at all); a folder deep down still has a short form on most volumes.
    if (path.size() < MAX_PATH) {
        return path;
    }
    std::wstring shortPath(path.size() + 1, L'\0');
    const DWORD length =
        GetShortPathNameW(path.c_str(), shortPath.data(), static_cast<DWORD>(shortPath.size()));
    if (length == 0 || length >= MAX_PATH) {
        return {};
    }
    shortPath.resize(length);
    return shortPath;
}

bool canOpenForReading(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool opened = file != INVALID_HANDLE_VALUE;
    if (opened) {
        CloseHandle(file);
    }
    SetLastError(0);
    return opened;
}

void setMousePointer(MousePointer pointer) {
    mousePointer = pointer;
    SetCursor(pointerCursor());
}

TwipsPerPixel twipsPerPixel() {
    HDC screen = GetDC(nullptr);
    int dpiX = 0;
    int dpiY = 0;
    if (screen != nullptr) {
        dpiX = GetDeviceCaps(screen, LOGPIXELSX);
        dpiY = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
    }
    return {varnolt::twipsPerPixel(dpiX), varnolt::twipsPerPixel(dpiY)};
}

TwipsSize screenSizeTwips() {
    const TwipsPerPixel perPixel = twipsPerPixel();
    return {GetSystemMetrics(SM_CXSCREEN) * perPixel.x, GetSystemMetrics(SM_CYSCREEN) * perPixel.y};
}

}  // namespace varnolt::forms
