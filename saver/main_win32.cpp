// The host program's start-up: Main answers the screen-saver command line and hands over to
// exactly one window, or ends the program.
#include <windows.h>

#include <string>

#include "command_line.h"
#include "credits_dialog.h"
#include "forms_win32.h"
#include "host_values_win32.h"
#include "preview_window_win32.h"
#include "renderer_contract.h"
#include "saver_names.h"
#include "saver_window_win32.h"

namespace varnolt {
namespace {

// The windows the host hands over to live for the whole program.
SystemProcesses systemProcesses;
Varnolt_S saverWindow(systemProcesses);
Varnolt_R previewWindow;

// The lock of one saver or credits dialog at a time in the user's session.
constexpr wchar_t kInstanceLockName[] = L"Local\\Varnolt.ScreenSaver";

// Takes the instance lock for the whole run; false when another host already holds it. The
// window test alone misses a host started moments before, whose window is not made yet.
bool takeInstanceLock() {
    HANDLE lock = CreateMutexW(nullptr, FALSE, kInstanceLockName);
    // Denied: held by a host of another security context (an elevated one) in this session.
    // Any other failure leaves the window test alone to keep a second saver out.
    if (lock == nullptr) {
        return GetLastError() != ERROR_ACCESS_DENIED;
    }
    // The handle stays open until the program ends, which lets the lock go, however it ends.
    return GetLastError() != ERROR_ALREADY_EXISTS;
}

bool FileExists(std::wstring path) {
    if (!path.empty() && path.back() == L'\\') {
        path.pop_back();
    }
    return forms::canOpenForReading(path);
}

void Main() {
    const std::wstring& text = hostValues.argumentText;
    const wchar_t letter = hostValues.commandLetter;
    // Both captions are always looked for: the saver window's and the credits dialog's.
    const bool saverRunning = FindWindowA(nullptr, kSaverCaption) != nullptr;
    const bool creditsShown = FindWindowA(nullptr, kCreditsCaption) != nullptr;
    if (saverRunning || creditsShown) {
        forms::endProgram();
    }
    // Only the saver and the credits dialog take the lock: previews run side by side, and a
    // start that ends at once must not keep a real one from starting.
    const bool showsSaverOrCredits = letter == L'S' || letter == L'C' || text.empty();
    if (showsSaverOrCredits && !takeInstanceLock()) {
        forms::endProgram();
    }

    if (letter == L'P') {
        // No usable parent: nothing could show or end the preview, so the host ends now.
        if (!setUpPreview(text, previewWindow)) {
            forms::endProgram();
        }
        return;
    }
    // A renderer that lies there but cannot be started (a folder path too long, without a
    // short form) is as good as missing: the message says so rather than a saver without it.
    const std::wstring renderer = rendererPath(forms::programFolder());
    if (!FileExists(renderer) || forms::startablePath(renderer).empty()) {
        forms::messageBox(kApplicationTitle, kRendererMissingMessage);
        forms::endProgram();
    }
    if (letter == L'A') {
        forms::endProgram();
    }
    if (letter == L'C') {
        showCreditsDialog(hostValues.savedCursorX, hostValues.savedCursorY);
        forms::endProgram();
    }
    if (!text.empty() && letter != L'S') {
        forms::endProgram();
    }
    if (letter == L'S') {
        hostValues.cursorCount = ShowCursor(FALSE);
    }
    // A saver window that cannot be made leaves the host nothing to do.
    if (!saverWindow.load()) {
        forms::endProgram();
    }
}

}  // namespace
}  // namespace varnolt

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    varnolt::hostValues.argumentText = varnolt::argumentText(GetCommandLineW());
    varnolt::hostValues.commandLetter = varnolt::commandLetter(varnolt::hostValues.argumentText);
    varnolt::Main();
    return varnolt::forms::runEventLoop();
}
