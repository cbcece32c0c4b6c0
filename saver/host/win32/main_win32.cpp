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
#include "saver_window_win32.h"

namespace varnolt {

HostValues hostValues;

namespace {

// "Varnolt.dll が同じﾌｫﾙﾀﾞに見つかりません！", shown with the wide API so that it reads the same
// on every system code page.
constexpr wchar_t kRendererMissingMessage[] =
    L"Varnolt.dll \u304C\u540C\u3058\uFF8C\uFF6B\uFF99\uFF80\uFF9E\u306B\u898B\u3064\u304B"
    L"\u308A\u307E\u305B\u3093\uFF01";

// The windows the host hands over to live for the whole program.
Varnolt_S saverWindow;
Varnolt_R previewWindow;

bool FileExists(std::wstring path) {
    if (!path.empty() && path.back() == L'\\') path.pop_back();
    return forms::canOpenForReading(path);
}

void Main() {
    const std::wstring& text = hostValues.argumentText;
    const wchar_t letter = hostValues.commandLetter;
    // Both captions are always looked for: the saver window's and the credits dialog's.
    const HWND saverRunning = FindWindowA(nullptr, "Varnolt_Main");
    const HWND creditsShown = FindWindowA(nullptr, "Varnolt(ScreenSaver)");
    if (saverRunning != nullptr || creditsShown != nullptr) forms::endProgram();

    if (letter == L'P') {
        // No usable parent: nothing could show or end the preview, so the host ends now.
        if (!setUpPreview(text, previewWindow)) forms::endProgram();
        return;
    }
    if (!FileExists(rendererPath(forms::programFolder()))) {
        forms::messageBox(kRendererMissingMessage);
        forms::endProgram();
    }
    if (letter == L'A') forms::endProgram();
    if (letter == L'C') {
        showCreditsDialog();
        forms::endProgram();
    }
    if (!text.empty() && letter != L'S') forms::endProgram();
    if (letter == L'S') hostValues.cursorCount = ShowCursor(FALSE);
    // A saver window that cannot be made leaves the host nothing to do.
    if (!saverWindow.load()) forms::endProgram();
}

}  // namespace
}  // namespace varnolt

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    varnolt::hostValues.argumentText = varnolt::forms::argumentText();
    varnolt::hostValues.commandLetter = varnolt::commandLetter(varnolt::hostValues.argumentText);
    varnolt::Main();
    return varnolt::forms::runEventLoop();
}
