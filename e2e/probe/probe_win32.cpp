// varnolt_probe: the end-to-end tests' hands and eyes inside Wine. It starts the renderer the
// way the host does (CreateProcess), closes windows and reads state that only Win32 can see.
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace varnolt {
namespace {

// Exit codes of the probe's own, chosen outside the renderer's 0, 1 and 10 and like timeout(1).
constexpr int kExitNo = 1;
constexpr int kExitUsage = 2;
constexpr int kExitSystemError = 3;
constexpr int kExitTimedOut = 124;
constexpr int kExitCouldNotStart = 125;

constexpr DWORD kDefaultRunTimeoutMs = 60000;

const char kHelp[] =
    "usage: varnolt_probe COMMAND [ARGS]\n"
    "\n"
    "  run PATH [TIMEOUT_MS]  start PATH with no arguments (CreateProcess), wait for it,\n"
    "                         print \"exit N\" and exit with the child's code N; after\n"
    "                         TIMEOUT_MS (default 60000) end the child, print \"timeout\"\n"
    "                         and exit 124; exit 125 if it cannot be started\n"
    "  exec TIMEOUT_MS PATH [ARGS..]\n"
    "                         as run, with ARGS after the quoted PATH on the command line,\n"
    "                         joined by blanks and not quoted (as \"_?=C:\\a b\" wants),\n"
    "                         and the full 32-bit exit code printed\n"
    "  close CAPTION          post WM_CLOSE to the top-level window titled CAPTION;\n"
    "                         exit 0, or 1 if there is no such window\n"
    "  window CAPTION         print 1 if a top-level window titled CAPTION exists, else 0\n"
    "  saver-active           print SPI_GETSCREENSAVEACTIVE: 1 or 0\n"
    "  desktop-pixel X Y      print the desktop's colour at (X, Y) as \"R G B\", read with\n"
    "                         GetDC and BitBlt as a screen capture reads it\n"
    "  set-saver-active 0|1   switch the screen saver off or on, in memory only\n"
    "  processes NAME         print how many processes run the executable NAME (any case)\n"
    "  display-mode           print the current display mode as \"WIDTH HEIGHT BITS\"\n"
    "  message-text CAPTION   print the text of the message box titled CAPTION (UTF-8);\n"
    "                         exit 1 if there is no such window\n"
    "  idle TIMEOUT_MS        do nothing, handling window messages, for TIMEOUT_MS\n"
    "  parent CAPTION W H TIMEOUT_MS\n"
    "                         show a borderless W x H window titled CAPTION at (0, 0), as a\n"
    "                         preview area is; WM_CLOSE destroys it and ends the probe, which\n"
    "                         otherwise ends after TIMEOUT_MS\n"
    "  notice CAPTION X Y W H TIMEOUT_MS topmost|foreground\n"
    "                         as parent, at (X, Y): a topmost window shown without taking\n"
    "                         the focus, as a notification is, or a window that takes the\n"
    "                         foreground\n"
    "  set-display-mode W H   change the display mode to W x H for this session only\n"
    "  handle CAPTION         print the handle of the top-level window titled CAPTION as a\n"
    "                         decimal number; exit 1 if there is none\n"
    "  desktop-handle         print the handle of the desktop window as a decimal number\n"
    "  terminate NAME         TerminateProcess every process running the executable NAME\n"
    "                         (any case) with exit code 1; print \"N T\": how many, and the\n"
    "                         Unix time in ms just before the first; exit 1 if none\n"
    "  wait-gone TIMEOUT_MS NAME...\n"
    "                         look at the process list every 5 ms until no process runs any\n"
    "                         of the executables NAME; print \"NAME T\" for each, T being the\n"
    "                         Unix time in ms at which its last process was seen gone; exit\n"
    "                         124 if some still run after TIMEOUT_MS\n"
    "  child CAPTION PARENT   print \"IsChild GetParent-is-PARENT X Y W H\" of the window titled\n"
    "                         CAPTION inside the top-level window PARENT, its client rectangle\n"
    "                         in PARENT's client coordinates, then PARENT's client \"W H\"\n"
    "  window-rect CAPTION    print the outer rectangle of the top-level window titled\n"
    "                         CAPTION as \"LEFT TOP RIGHT BOTTOM\"; exit 1 if there is none\n"
    "  close-box CAPTION      post what the close box sends (WM_SYSCOMMAND, SC_CLOSE) to the\n"
    "                         top-level window titled CAPTION; exit 1 if there is none\n"
    "  record FILE [ARGS..]   write ARGS, one a line, to FILE: a stand-in program for\n"
    "                         handlers the tests register\n"
    "  monitors               print each monitor as \"LEFT TOP RIGHT BOTTOM primary|other\",\n"
    "                         the primary first, then \"dpi N\" (LOGPIXELSX of the screen)\n"
    "  children CAPTION       print each child window of the top-level window titled\n"
    "                         CAPTION as \"CLASS X Y W H\", its place in the parent's client\n"
    "                         area, then \"client X Y W H\": the client area on the screen\n"
    "  post CAPTION MESSAGE   post the message (a decimal number, both parameters 0) to the\n"
    "                         top-level window titled CAPTION; exit 1 if there is none\n"
    "  cursor                 print the cursor position (GetCursorPos) as \"X Y\"\n"
    "  windows-of NAME...     print each visible top-level window of the processes running\n"
    "                         the executables NAME, topmost first, as\n"
    "                         \"LEFT TOP RIGHT BOTTOM FLAGS [CAPTION]\",\n"
    "                         FLAGS the letters of what it is: p pop-up, b border or caption,\n"
    "                         t topmost, w tool window (no task-bar button), n no activation,\n"
    "                         f the foreground window; exit 1 if there is none\n"
    "  texts CAPTION          print the text of every visible control of the enabled\n"
    "                         top-level window titled CAPTION, one a line (UTF-8, line\n"
    "                         breaks as blanks), a list view's rows as \"row: TEXT\", a\n"
    "                         tree view's items as \"item: [STATE] TEXT\", STATE being the\n"
    "                         index of the item's state image (its check box);\n"
    "                         exit 1 if there is no such window\n"
    "  click CAPTION TEXT     press the visible, enabled button TEXT (without its & mark)\n"
    "                         of the enabled top-level window titled CAPTION; exit 1 if\n"
    "                         there is none\n"
    "  file-version FILE NAME print the string NAME of FILE's version record (language\n"
    "                         0409, code page 1200 or 1252); exit 1 if it has none\n"
    "\n"
    "Exit codes: 0 done, 1 no such window, 2 usage, 3 a Win32 call failed (stderr says\n"
    "which), 124 and 125 as above.\n";

int usage() {
    std::fputs(kHelp, stderr);
    return kExitUsage;
}

int systemError(const char* call) {
    std::fprintf(stderr, "varnolt_probe: %s failed, error %lu\n", call, GetLastError());
    return kExitSystemError;
}

bool parseNumber(const wchar_t* text, unsigned long& value) {
    wchar_t* end = nullptr;
    value = std::wcstoul(text, &end, 10);
    return *text != L'\0' && *end == L'\0';
}

int runChild(const wchar_t* path, DWORD timeoutMs, const std::wstring& arguments = L"") {
    // The command line is the quoted path, then the arguments as they are: the renderer is
    // started with none.
    std::wstring commandLine = L"\"" + std::wstring(path) + L"\"";
    if (!arguments.empty()) {
        commandLine += L" " + arguments;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(path, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &child)) {
        std::fprintf(stderr, "varnolt_probe: CreateProcess failed, error %lu\n", GetLastError());
        return kExitCouldNotStart;
    }
    CloseHandle(child.hThread);
    int result;
    DWORD code = 0;
    if (WaitForSingleObject(child.hProcess, timeoutMs) == WAIT_TIMEOUT) {
        TerminateProcess(child.hProcess, kExitTimedOut);
        WaitForSingleObject(child.hProcess, INFINITE);
        std::printf("timeout\n");
        result = kExitTimedOut;
    } else if (!GetExitCodeProcess(child.hProcess, &code)) {
        result = systemError("GetExitCodeProcess");
    } else {
        std::printf("exit %lu\n", code);
        result = static_cast<int>(code);
    }
    CloseHandle(child.hProcess);
    return result;
}

int closeWindow(const wchar_t* caption) {
    HWND window = FindWindowW(nullptr, caption);
    if (window == nullptr) {
        return kExitNo;
    }
    return PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : systemError("PostMessage");
}

int windowExists(const wchar_t* caption) {
    std::printf("%d\n", FindWindowW(nullptr, caption) != nullptr ? 1 : 0);
    return 0;
}

int saverActive() {
    BOOL active = FALSE;
    if (!SystemParametersInfoW(SPI_GETSCREENSAVEACTIVE, 0, &active, 0)) {
        return systemError("SystemParametersInfo");
    }
    std::printf("%d\n", active ? 1 : 0);
    return 0;
}

int desktopPixel(int x, int y) {
    HDC screen = GetDC(nullptr);
    if (screen == nullptr) {
        return systemError("GetDC");
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 1;
    info.bmiHeader.biHeight = 1;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    int result = 0;
    if (memory == nullptr || bitmap == nullptr) {
        result = systemError("CreateDIBSection");
    } else {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        if (!BitBlt(memory, 0, 0, 1, 1, screen, x, y, SRCCOPY)) {
            result = systemError("BitBlt");
        } else {
            GdiFlush();
            const DWORD pixel = *static_cast<const DWORD*>(bits);
            std::printf("%lu %lu %lu\n", (pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
        }
        SelectObject(memory, previous);
    }
    if (bitmap != nullptr) {
        DeleteObject(bitmap);
    }
    if (memory != nullptr) {
        DeleteDC(memory);
    }
    ReleaseDC(nullptr, screen);
    return result;
}

int setSaverActive(unsigned long active) {
    if (!SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, active ? TRUE : FALSE, nullptr, 0)) {
        return systemError("SystemParametersInfo");
    }
    return 0;
}

// The number of processes running the executable name, or -1 if the list cannot be read.
int processCount(const wchar_t* name) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return -1;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL read = Process32FirstW(snapshot, &entry); read;
         read = Process32NextW(snapshot, &entry)) {
        if (lstrcmpiW(entry.szExeFile, name) == 0) {
            ++count;
        }
    }
    CloseHandle(snapshot);
    return count;
}

int countProcesses(const wchar_t* name) {
    const int count = processCount(name);
    if (count < 0) {
        return systemError("CreateToolhelp32Snapshot");
    }
    std::printf("%d\n", count);
    return 0;
}

unsigned long long unixTimeMs() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const unsigned long long ticks =
        (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return ticks / 10000 - 11644473600000ull;  // 100 ns since 1601 to ms since 1970
}

int waitGone(DWORD timeoutMs, int count, wchar_t** names) {
    const DWORD start = GetTickCount();
    int left = count;
    bool gone[16] = {};
    while (left > 0) {
        for (int i = 0; i < count; ++i) {
            if (!gone[i] && processCount(names[i]) == 0) {
                gone[i] = true;
                --left;
                std::printf("%ls %llu\n", names[i], unixTimeMs());
            }
        }
        if (left > 0 && GetTickCount() - start >= timeoutMs) {
            return kExitTimedOut;
        }
        Sleep(5);
    }
    return 0;
}

int terminateProcesses(const wchar_t* name) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return systemError("CreateToolhelp32Snapshot");
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    int ended = 0;
    unsigned long long firstMs = 0;
    for (BOOL read = Process32FirstW(snapshot, &entry); read;
         read = Process32NextW(snapshot, &entry)) {
        if (lstrcmpiW(entry.szExeFile, name) != 0) {
            continue;
        }
        if (firstMs == 0) {
            firstMs = unixTimeMs();
        }
        HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID);
        if (process != nullptr && TerminateProcess(process, 1)) {
            ++ended;
        }
        if (process != nullptr) {
            CloseHandle(process);
        }
    }
    CloseHandle(snapshot);
    std::printf("%d %llu\n", ended, firstMs);
    return ended > 0 ? 0 : kExitNo;
}

int displayMode() {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    if (!EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode)) {
        return systemError("EnumDisplaySettings");
    }
    std::printf("%lu %lu %lu\n", mode.dmPelsWidth, mode.dmPelsHeight, mode.dmBitsPerPel);
    return 0;
}

int messageText(const wchar_t* caption) {
    HWND box = FindWindowW(nullptr, caption);
    HWND text = box != nullptr ? GetDlgItem(box, 0xFFFF) : nullptr;
    if (text == nullptr) {
        return kExitNo;
    }
    wchar_t wide[1024] = {};
    GetWindowTextW(text, wide, 1024);
    char utf8[4096] = {};
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, sizeof utf8, nullptr, nullptr);
    std::printf("%s\n", utf8);
    return 0;
}

int idle(DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD spent = GetTickCount() - start;
        if (spent >= timeoutMs) {
            return 0;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, timeoutMs - spent, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&message);
        }
    }
}

LRESULT CALLBACK parentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        DestroyWindow(window);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// How showWindow shows its window.
enum class Showing { Plain, TopmostWithoutFocus, TakingForeground };

int showWindow(const wchar_t* caption, RECT place, Showing showing, DWORD timeoutMs) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = parentProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"VarnoltProbeParent";
    // A colour no preview picture shows, so that its own area can be told apart.
    windowClass.hbrBackground = CreateSolidBrush(RGB(255, 0, 255));
    if (!RegisterClassW(&windowClass)) {
        return systemError("RegisterClass");
    }
    const bool topmost = showing == Showing::TopmostWithoutFocus;
    HWND window =
        CreateWindowExW(topmost ? WS_EX_TOPMOST | WS_EX_NOACTIVATE : 0, windowClass.lpszClassName,
                        caption, WS_POPUP | WS_CLIPCHILDREN | (topmost ? 0 : WS_VISIBLE),
                        place.left, place.top, place.right - place.left, place.bottom - place.top,
                        nullptr, nullptr, windowClass.hInstance, nullptr);
    if (window == nullptr) {
        return systemError("CreateWindowEx");
    }
    if (topmost) {
        ShowWindow(window, SW_SHOWNOACTIVATE);
    } else if (showing == Showing::TakingForeground) {
        SetForegroundWindow(window);
    }
    SetTimer(window, 1, timeoutMs, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER && message.hwnd == window) {
            DestroyWindow(window);
            continue;
        }
        DispatchMessageW(&message);
    }
    return 0;
}

int showParent(const wchar_t* caption, int width, int height, DWORD timeoutMs) {
    return showWindow(caption, RECT{0, 0, width, height}, Showing::Plain, timeoutMs);
}

int setDisplayMode(unsigned long width, unsigned long height) {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = width;
    mode.dmPelsHeight = height;
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    const LONG result = ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr);
    if (result != DISP_CHANGE_SUCCESSFUL) {
        std::fprintf(stderr, "ChangeDisplaySettingsEx: %ld\n", result);
        return kExitSystemError;
    }
    return 0;
}

int windowHandle(const wchar_t* caption) {
    HWND window = FindWindowW(nullptr, caption);
    if (window == nullptr) {
        return kExitNo;
    }
    std::printf("%ld\n", static_cast<long>(reinterpret_cast<intptr_t>(window)));
    return 0;
}

struct WindowSearch {
    const std::function<bool(HWND)>* accepts;
    HWND found;
};

BOOL CALLBACK takeIfAccepted(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<WindowSearch*>(context);
    if ((*search->accepts)(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// The first of the top-level windows (parent nullptr) or of parent's descendants for which
// accepts is true, or nullptr.
HWND findWindowWhere(HWND parent, const std::function<bool(HWND)>& accepts) {
    WindowSearch search{&accepts, nullptr};
    if (parent == nullptr) {
        EnumWindows(takeIfAccepted, reinterpret_cast<LPARAM>(&search));
    } else {
        EnumChildWindows(parent, takeIfAccepted, reinterpret_cast<LPARAM>(&search));
    }
    return search.found;
}

bool hasCaption(HWND window, const wchar_t* caption) {
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return std::wcscmp(text, caption) == 0;
}

int childInfo(const wchar_t* caption, const wchar_t* parentCaption) {
    HWND parent = FindWindowW(nullptr, parentCaption);
    if (parent == nullptr) {
        return kExitNo;
    }
    HWND found = findWindowWhere(parent, [&](HWND window) { return hasCaption(window, caption); });
    if (found == nullptr) {
        return kExitNo;
    }
    RECT child{};
    RECT parentClient{};
    GetWindowRect(found, &child);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&child), 2);
    GetClientRect(parent, &parentClient);
    std::printf("%d %d %ld %ld %ld %ld %ld %ld\n", IsChild(parent, found) ? 1 : 0,
                GetParent(found) == parent ? 1 : 0, child.left, child.top, child.right - child.left,
                child.bottom - child.top, parentClient.right, parentClient.bottom);
    return 0;
}

int windowRect(const wchar_t* caption) {
    HWND window = FindWindowW(nullptr, caption);
    if (window == nullptr) {
        return kExitNo;
    }
    RECT r;
    if (!GetWindowRect(window, &r)) {
        return systemError("GetWindowRect");
    }
    std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
    return 0;
}

int pressCloseBox(const wchar_t* caption) {
    HWND window = FindWindowW(nullptr, caption);
    if (window == nullptr) {
        return kExitNo;
    }
    return PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0) ? 0 : systemError("PostMessage");
}

// Written under another name and renamed, so that a test polling for FILE never reads half of it.
int record(const wchar_t* path, int count, wchar_t** values) {
    const std::wstring partial = std::wstring(path) + L".partial";
    FILE* file = _wfopen(partial.c_str(), L"wb");
    if (file == nullptr) {
        return systemError("_wfopen");
    }
    for (int i = 0; i < count; ++i) {
        const int bytes =
            WideCharToMultiByte(CP_UTF8, 0, values[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(bytes > 0 ? bytes - 1 : 0, '\0');
        if (bytes > 1) {
            WideCharToMultiByte(CP_UTF8, 0, values[i], -1, text.data(), bytes, nullptr, nullptr);
        }
        std::fprintf(file, "%s\n", text.c_str());
    }
    if (std::fclose(file) != 0) {
        return systemError("fclose");
    }
    return MoveFileExW(partial.c_str(), path, MOVEFILE_REPLACE_EXISTING)
               ? 0
               : systemError("MoveFileEx");
}

struct MonitorList {
    std::vector<std::pair<RECT, bool>> monitors;
};

BOOL CALLBACK addMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM context) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info)) {
        auto* list = reinterpret_cast<MonitorList*>(context);
        list->monitors.emplace_back(info.rcMonitor, (info.dwFlags & MONITORINFOF_PRIMARY) != 0);
    }
    return TRUE;
}

int listMonitors() {
    MonitorList list;
    if (!EnumDisplayMonitors(nullptr, nullptr, addMonitor, reinterpret_cast<LPARAM>(&list))) {
        return systemError("EnumDisplayMonitors");
    }
    std::stable_partition(list.monitors.begin(), list.monitors.end(),
                          [](const std::pair<RECT, bool>& m) { return m.second; });
    for (const auto& [r, primary] : list.monitors) {
        std::printf("%ld %ld %ld %ld %s\n", r.left, r.top, r.right, r.bottom,
                    primary ? "primary" : "other");
    }
    HDC screen = GetDC(nullptr);
    std::printf("dpi %d\n", screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 0);
    if (screen != nullptr) {
        ReleaseDC(nullptr, screen);
    }
    return 0;
}

struct ProcessWindows {
    std::vector<DWORD> processes;
    int found = 0;
};

BOOL CALLBACK printWindowOf(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<ProcessWindows*>(context);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (!IsWindowVisible(window) || std::find(search->processes.begin(), search->processes.end(),
                                              process) == search->processes.end()) {
        return TRUE;
    }
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    const LONG_PTR extended = GetWindowLongPtrW(window, GWL_EXSTYLE);
    std::string flags;
    if (style & WS_POPUP) flags += 'p';
    if (style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME)) flags += 'b';
    if (extended & WS_EX_TOPMOST) flags += 't';
    if (extended & WS_EX_TOOLWINDOW) flags += 'w';
    if (extended & WS_EX_NOACTIVATE) flags += 'n';
    if (GetForegroundWindow() == window) flags += 'f';
    if (flags.empty()) flags = "-";
    RECT r{};
    GetWindowRect(window, &r);
    wchar_t caption[256] = {};
    GetWindowTextW(window, caption, 256);
    std::printf("%ld %ld %ld %ld %s%s%ls\n", r.left, r.top, r.right, r.bottom, flags.c_str(),
                caption[0] != L'\0' ? " " : "", caption);
    ++search->found;
    return TRUE;
}

int windowsOf(int count, wchar_t** names) {
    ProcessWindows search;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return systemError("CreateToolhelp32Snapshot");
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL read = Process32FirstW(snapshot, &entry); read;
         read = Process32NextW(snapshot, &entry)) {
        for (int i = 0; i < count; ++i) {
            if (lstrcmpiW(entry.szExeFile, names[i]) == 0) {
                search.processes.push_back(entry.th32ProcessID);
            }
        }
    }
    CloseHandle(snapshot);
    EnumWindows(printWindowOf, reinterpret_cast<LPARAM>(&search));
    return search.found > 0 ? 0 : kExitNo;
}

BOOL CALLBACK printChild(HWND window, LPARAM parent) {
    // Only the direct children: their places are in the parent's client coordinates.
    if (GetParent(window) != reinterpret_cast<HWND>(parent)) {
        return TRUE;
    }
    RECT r{};
    GetWindowRect(window, &r);
    MapWindowPoints(nullptr, reinterpret_cast<HWND>(parent), reinterpret_cast<POINT*>(&r), 2);
    wchar_t className[256] = {};
    GetClassNameW(window, className, 256);
    std::printf("%ls %ld %ld %ld %ld\n", className, r.left, r.top, r.right - r.left,
                r.bottom - r.top);
    return TRUE;
}

int listChildren(const wchar_t* caption) {
    HWND window = FindWindowW(nullptr, caption);
    if (window == nullptr) {
        return kExitNo;
    }
    EnumChildWindows(window, printChild, reinterpret_cast<LPARAM>(window));
    RECT client{};
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    std::printf("client %ld %ld %ld %ld\n", origin.x, origin.y, client.right, client.bottom);
    return 0;
}

int postMessage(const wchar_t* caption, UINT message) {
    HWND window = FindWindowW(nullptr, caption);
    if (window == nullptr) {
        return kExitNo;
    }
    return PostMessageW(window, message, 0, 0) ? 0 : systemError("PostMessage");
}

int cursorPosition() {
    POINT at{};
    if (!GetCursorPos(&at)) {
        return systemError("GetCursorPos");
    }
    std::printf("%ld %ld\n", at.x, at.y);
    return 0;
}

std::string toUtf8(const std::wstring& text) {
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(bytes > 0 ? bytes - 1 : 0, '\0');
    if (bytes > 1) {
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, utf8.data(), bytes, nullptr, nullptr);
    }
    return utf8;
}

// A message box takes its owner's caption and disables it: the enabled one is the one in front.
HWND enabledTopLevel(const wchar_t* caption) {
    return findWindowWhere(nullptr, [&](HWND window) {
        return hasCaption(window, caption) && IsWindowVisible(window) && IsWindowEnabled(window);
    });
}

// WM_GETTEXT, which the system carries across processes, unlike GetWindowText for an edit.
std::wstring controlText(HWND window) {
    const LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
    const LRESULT copied =
        SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    for (wchar_t& c : text) {
        if (c == L'\r' || c == L'\n' || c == L'\t') c = L' ';
    }
    return text;
}

// Memory in the process that owns a window, for the list and tree view messages whose
// structures and text live there: a request at the start, the text after it.
class RemoteBuffer {
public:
    static constexpr int kTextMax = 1024;
    static constexpr SIZE_T kTextOffset = 256;

    explicit RemoteBuffer(HWND window) {
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        process_ = OpenProcess(
            PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_QUERY_INFORMATION,
            FALSE, processId);
        if (process_ != nullptr) {
            BOOL wow64 = FALSE;
            IsWow64Process(process_, &wow64);
            // A 64-bit probe lays the request out as the 32-bit owner reads it.
            narrow_ = sizeof(void*) == 8 && wow64;
            base_ = static_cast<char*>(VirtualAllocEx(process_, nullptr, kTextOffset + kTextMax * 2,
                                                      MEM_COMMIT, PAGE_READWRITE));
        }
    }
    ~RemoteBuffer() {
        if (base_ != nullptr) VirtualFreeEx(process_, base_, 0, MEM_RELEASE);
        if (process_ != nullptr) CloseHandle(process_);
    }
    RemoteBuffer(const RemoteBuffer&) = delete;
    RemoteBuffer& operator=(const RemoteBuffer&) = delete;

    bool usable() const { return base_ != nullptr; }
    bool narrow() const { return narrow_; }
    LPARAM request() const { return reinterpret_cast<LPARAM>(base_); }
    char* text() const { return base_ + kTextOffset; }
    UINT32 text32() const { return static_cast<UINT32>(reinterpret_cast<UINT_PTR>(text())); }

    template <typename T>
    bool put(const T& request) {
        return WriteProcessMemory(process_, base_, &request, sizeof request, nullptr);
    }
    template <typename T>
    bool get(T& request) {
        return ReadProcessMemory(process_, base_, &request, sizeof request, nullptr);
    }
    std::wstring readText() {
        wchar_t text[kTextMax] = {};
        if (!ReadProcessMemory(process_, this->text(), text, sizeof text - 2, nullptr)) return {};
        return text;
    }

private:
    HANDLE process_ = nullptr;
    char* base_ = nullptr;
    bool narrow_ = false;
};

// LVITEMW as a 32-bit process lays it out, up to the fields LVM_GETITEMTEXTW reads.
struct ListItem32 {
    UINT mask;
    int item;
    int subItem;
    UINT state;
    UINT stateMask;
    UINT32 text;
    int textMax;
};

bool listRows(HWND list, std::vector<std::wstring>& rows) {
    RemoteBuffer remote(list);
    bool read = remote.usable();
    const int count = read ? static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)) : 0;
    for (int i = 0; read && i < count; ++i) {
        if (remote.narrow()) {
            read = remote.put(ListItem32{0, 0, 0, 0, 0, remote.text32(), RemoteBuffer::kTextMax});
        } else {
            LVITEMW item{};
            item.pszText = reinterpret_cast<wchar_t*>(remote.text());
            item.cchTextMax = RemoteBuffer::kTextMax;
            read = remote.put(item);
        }
        read = read && SendMessageW(list, LVM_GETITEMTEXTW, i, remote.request()) >= 0;
        rows.push_back(read ? remote.readText() : std::wstring());
    }
    return read;
}

// TVITEMW as a 32-bit process lays it out, up to the fields TVM_GETITEMW fills.
struct TreeItem32 {
    UINT mask;
    UINT32 item;
    UINT state;
    UINT stateMask;
    UINT32 text;
    int textMax;
};

// A tree view's items, each with the index of its state image (a check box's state).
bool treeRows(HWND tree, std::vector<std::wstring>& rows) {
    RemoteBuffer remote(tree);
    bool read = remote.usable();
    LRESULT item = read ? SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0) : 0;
    while (read && item != 0) {
        const UINT mask = TVIF_HANDLE | TVIF_TEXT | TVIF_STATE;
        UINT state = 0;
        if (remote.narrow()) {
            TreeItem32 request{mask,
                               static_cast<UINT32>(item),
                               0,
                               TVIS_STATEIMAGEMASK,
                               remote.text32(),
                               RemoteBuffer::kTextMax};
            read = remote.put(request) && SendMessageW(tree, TVM_GETITEMW, 0, remote.request()) &&
                   remote.get(request);
            state = request.state;
        } else {
            TVITEMW request{};
            request.mask = mask;
            request.hItem = reinterpret_cast<HTREEITEM>(item);
            request.stateMask = TVIS_STATEIMAGEMASK;
            request.pszText = reinterpret_cast<wchar_t*>(remote.text());
            request.cchTextMax = RemoteBuffer::kTextMax;
            read = remote.put(request) && SendMessageW(tree, TVM_GETITEMW, 0, remote.request()) &&
                   remote.get(request);
            state = request.state;
        }
        const std::wstring text = read ? remote.readText() : std::wstring();
        rows.push_back(L"[" + std::to_wstring((state & TVIS_STATEIMAGEMASK) >> 12) + L"] " + text);
        item = SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, item);
    }
    return read;
}

struct TextDump {
    std::vector<std::string> lines;
};

BOOL CALLBACK dumpControl(HWND window, LPARAM context) {
    auto* dump = reinterpret_cast<TextDump*>(context);
    if (!IsWindowVisible(window)) {
        return TRUE;
    }
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    if (lstrcmpiW(className, WC_LISTVIEWW) == 0) {
        std::vector<std::wstring> rows;
        if (!listRows(window, rows)) {
            dump->lines.push_back("(list view rows unreadable)");
        }
        for (const std::wstring& row : rows) {
            dump->lines.push_back("row: " + toUtf8(row));
        }
        return TRUE;
    }
    if (lstrcmpiW(className, WC_TREEVIEWW) == 0) {
        std::vector<std::wstring> rows;
        if (!treeRows(window, rows)) {
            dump->lines.push_back("(tree view items unreadable)");
        }
        for (const std::wstring& row : rows) {
            dump->lines.push_back("item: " + toUtf8(row));
        }
        return TRUE;
    }
    const std::wstring text = controlText(window);
    if (!text.empty()) {
        dump->lines.push_back(toUtf8(text));
    }
    return TRUE;
}

int windowTexts(const wchar_t* caption) {
    HWND window = enabledTopLevel(caption);
    if (window == nullptr) {
        return kExitNo;
    }
    TextDump dump;
    EnumChildWindows(window, dumpControl, reinterpret_cast<LPARAM>(&dump));
    for (const std::string& line : dump.lines) {
        std::printf("%s\n", line.c_str());
    }
    return 0;
}

int clickButton(const wchar_t* caption, const wchar_t* text) {
    HWND window = enabledTopLevel(caption);
    if (window == nullptr) {
        return kExitNo;
    }
    HWND button = findWindowWhere(window, [&](HWND control) {
        wchar_t className[64] = {};
        GetClassNameW(control, className, 64);
        if (lstrcmpiW(className, WC_BUTTONW) != 0 || !IsWindowVisible(control) ||
            !IsWindowEnabled(control)) {
            return false;
        }
        std::wstring label = controlText(control);
        label.erase(std::remove(label.begin(), label.end(), L'&'), label.end());
        return label == text;
    });
    if (button == nullptr) {
        return kExitNo;
    }
    // Posted, not sent: the press may open a modal message box that would hold the probe.
    return PostMessageW(button, BM_CLICK, 0, 0) ? 0 : systemError("PostMessage");
}

int fileVersionString(const wchar_t* path, const wchar_t* name) {
    const DWORD size = GetFileVersionInfoSizeW(path, nullptr);
    std::vector<char> record(size);
    if (size == 0 || !GetFileVersionInfoW(path, 0, size, record.data())) {
        return kExitNo;
    }
    struct Translation {
        WORD language;
        WORD codePage;
    };
    Translation* translations = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(record.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translations), &length) ||
        length < sizeof(Translation)) {
        return kExitNo;
    }
    wchar_t key[128];
    std::swprintf(key, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translations[0].language,
                  translations[0].codePage, name);
    wchar_t* value = nullptr;
    if (!VerQueryValueW(record.data(), key, reinterpret_cast<void**>(&value), &length) ||
        length == 0) {
        return kExitNo;
    }
    std::printf("%s\n", toUtf8(value).c_str());
    return 0;
}

int dispatch(int argc, wchar_t** argv) {
    if (argc < 2) {
        return usage();
    }
    const std::wstring command = argv[1];
    unsigned long a = 0;
    unsigned long b = 0;
    if (command == L"--help" || command == L"-h") {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (command == L"run" && (argc == 3 || (argc == 4 && parseNumber(argv[3], a)))) {
        return runChild(argv[2], argc == 4 ? static_cast<DWORD>(a) : kDefaultRunTimeoutMs);
    }
    if (command == L"exec" && argc >= 4 && parseNumber(argv[2], a)) {
        std::wstring arguments;
        for (int i = 4; i < argc; ++i) {
            arguments += (i > 4 ? L" " : L"") + std::wstring(argv[i]);
        }
        return runChild(argv[3], static_cast<DWORD>(a), arguments);
    }
    if (command == L"close" && argc == 3) {
        return closeWindow(argv[2]);
    }
    if (command == L"window" && argc == 3) {
        return windowExists(argv[2]);
    }
    if (command == L"saver-active" && argc == 2) {
        return saverActive();
    }
    if (command == L"desktop-pixel" && argc == 4 && parseNumber(argv[2], a) &&
        parseNumber(argv[3], b)) {
        return desktopPixel(static_cast<int>(a), static_cast<int>(b));
    }
    if (command == L"set-saver-active" && argc == 3 && parseNumber(argv[2], a)) {
        return setSaverActive(a);
    }
    if (command == L"processes" && argc == 3) {
        return countProcesses(argv[2]);
    }
    if (command == L"display-mode" && argc == 2) {
        return displayMode();
    }
    if (command == L"message-text" && argc == 3) {
        return messageText(argv[2]);
    }
    if (command == L"idle" && argc == 3 && parseNumber(argv[2], a)) {
        return idle(static_cast<DWORD>(a));
    }
    unsigned long c = 0;
    if (command == L"parent" && argc == 6 && parseNumber(argv[3], a) && parseNumber(argv[4], b) &&
        parseNumber(argv[5], c)) {
        return showParent(argv[2], static_cast<int>(a), static_cast<int>(b), static_cast<DWORD>(c));
    }
    if (command == L"notice" && argc == 9) {
        unsigned long n[5] = {};
        for (int i = 0; i < 5; ++i) {
            if (!parseNumber(argv[3 + i], n[i])) return usage();
        }
        const std::wstring how = argv[8];
        if (how != L"topmost" && how != L"foreground") return usage();
        const RECT place{static_cast<LONG>(n[0]), static_cast<LONG>(n[1]),
                         static_cast<LONG>(n[0] + n[2]), static_cast<LONG>(n[1] + n[3])};
        return showWindow(
            argv[2], place,
            how == L"topmost" ? Showing::TopmostWithoutFocus : Showing::TakingForeground,
            static_cast<DWORD>(n[4]));
    }
    if (command == L"set-display-mode" && argc == 4 && parseNumber(argv[2], a) &&
        parseNumber(argv[3], b)) {
        return setDisplayMode(a, b);
    }
    if (command == L"wait-gone" && argc >= 4 && argc - 3 <= 16 && parseNumber(argv[2], a)) {
        return waitGone(static_cast<DWORD>(a), argc - 3, argv + 3);
    }
    if (command == L"handle" && argc == 3) {
        return windowHandle(argv[2]);
    }
    if (command == L"desktop-handle" && argc == 2) {
        std::printf("%ld\n", static_cast<long>(reinterpret_cast<intptr_t>(GetDesktopWindow())));
        return 0;
    }
    if (command == L"terminate" && argc == 3) {
        return terminateProcesses(argv[2]);
    }
    if (command == L"child" && argc == 4) {
        return childInfo(argv[2], argv[3]);
    }
    if (command == L"window-rect" && argc == 3) {
        return windowRect(argv[2]);
    }
    if (command == L"close-box" && argc == 3) {
        return pressCloseBox(argv[2]);
    }
    if (command == L"record" && argc >= 3) {
        return record(argv[2], argc - 3, argv + 3);
    }
    if (command == L"monitors" && argc == 2) {
        return listMonitors();
    }
    if (command == L"children" && argc == 3) {
        return listChildren(argv[2]);
    }
    if (command == L"post" && argc == 4 && parseNumber(argv[3], a)) {
        return postMessage(argv[2], static_cast<UINT>(a));
    }
    if (command == L"cursor" && argc == 2) {
        return cursorPosition();
    }
    if (command == L"windows-of" && argc >= 3) {
        return windowsOf(argc - 2, argv + 2);
    }
    if (command == L"texts" && argc == 3) {
        return windowTexts(argv[2]);
    }
    if (command == L"click" && argc == 4) {
        return clickButton(argv[2], argv[3]);
    }
    if (command == L"file-version" && argc == 4) {
        return fileVersionString(argv[2], argv[3]);
    }
    return usage();
}

}  // namespace
}  // namespace varnolt

int main() {
    // Rectangles and sizes in the screen's real pixels at every dots-per-inch setting, as the
    // host, which is DPI-aware, sees them.
    SetProcessDPIAware();
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr) {
        return varnolt::systemError("CommandLineToArgvW");
    }
    const int result = varnolt::dispatch(argc, argv);
    LocalFree(argv);
    std::fflush(stdout);
    return result;
}
