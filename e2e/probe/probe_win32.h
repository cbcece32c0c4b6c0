// varnolt_probe's commands, by concern, and what they share. probe_win32.cpp holds the table
// that names them, says how each is called and dispatches to it.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace varnolt::probe {

// Exit codes of the probe's own, chosen outside the renderer's 0, 1 and 10 and like timeout(1).
constexpr int kExitNo = 1;
constexpr int kExitUsage = 2;
constexpr int kExitSystemError = 3;
constexpr int kExitTimedOut = 124;
constexpr int kExitCouldNotStart = 125;

// Prints the help to standard error; the usage exit code.
int usage();
// Says which call failed and with what error; the system-error exit code.
int systemError(const char* call);
// A decimal number that is the whole text.
bool parseNumber(const wchar_t* text, unsigned long& value);
std::string toUtf8(const std::wstring& text);
unsigned long long unixTimeMs();

// --- Processes (probe_processes_win32.cpp) ---------------------------------------------------

// Starts path with the arguments after it on the command line and waits for it.
int runChild(const wchar_t* path, DWORD timeoutMs, const std::wstring& arguments = L"");
int countProcesses(const wchar_t* name);
int terminateProcesses(const wchar_t* name);
// Waits for at most kMostWaitedNames executables at once.
constexpr int kMostWaitedNames = 16;
int waitGone(DWORD timeoutMs, int count, wchar_t** names);
// The number of processes running the executable name, or -1 if the list cannot be read.
int processCount(const wchar_t* name);

// --- Other programs' windows (probe_windows_win32.cpp) ---------------------------------------

int closeWindow(const wchar_t* caption);
int windowExists(const wchar_t* caption);
int messageText(const wchar_t* caption);
int windowHandle(const wchar_t* caption);
int desktopHandle();
int childInfo(const wchar_t* caption, const wchar_t* parentCaption);
int windowRect(const wchar_t* caption);
int pressCloseBox(const wchar_t* caption);
int listChildren(const wchar_t* caption);
int postMessage(const wchar_t* caption, UINT message);
int windowsOf(int count, wchar_t** names);
// The first of the top-level windows (parent nullptr) or of parent's descendants for which
// accepts is true, or nullptr.
HWND findWindowWhere(HWND parent, const std::function<bool(HWND)>& accepts);
bool hasCaption(HWND window, const wchar_t* caption);

// --- Their controls (probe_controls_win32.cpp) -----------------------------------------------

int windowTexts(const wchar_t* caption);
int clickButton(const wchar_t* caption, const wchar_t* text);

// --- The probe's own windows (probe_own_windows_win32.cpp) -----------------------------------

// How showWindow shows its window.
enum class Showing { Plain, TopmostWithoutFocus, TakingForeground };

int idle(DWORD timeoutMs);
int showWindow(const wchar_t* caption, RECT place, Showing showing, DWORD timeoutMs);

// --- The display and the screen saver (probe_display_win32.cpp) ------------------------------

int saverActive();
int setSaverActive(unsigned long active);
int desktopPixel(int x, int y);
int displayMode();
int setDisplayMode(unsigned long width, unsigned long height);
int listMonitors();
int cursorPosition();

// --- Files (probe_files_win32.cpp) -------------------------------------------------------------

int record(const wchar_t* path, int count, wchar_t** values);
int fileVersionString(const wchar_t* path, const wchar_t* name);

}  // namespace varnolt::probe
