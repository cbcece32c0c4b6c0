// varnolt_probe: the end-to-end tests' hands and eyes inside Wine. It starts the renderer the
// way the host does (CreateProcess), closes windows and reads state that only Win32 can see.
#include <windows.h>

#include <shellapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <string>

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

int runChild(const wchar_t* path, DWORD timeoutMs) {
    // The command line is the quoted path alone: the renderer is started with no arguments.
    std::wstring commandLine = L"\"" + std::wstring(path) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(path, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &child)) {
        std::fprintf(stderr, "varnolt_probe: CreateProcess failed, error %lu\n",
                     GetLastError());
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

int showParent(const wchar_t* caption, int width, int height, DWORD timeoutMs) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = parentProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"VarnoltProbeParent";
    // A colour no preview picture shows, so that its own area can be told apart.
    windowClass.hbrBackground = CreateSolidBrush(RGB(255, 0, 255));
    if (!RegisterClassW(&windowClass)) {
        return systemError("RegisterClass");
    }
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, caption,
                                  WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width, height,
                                  nullptr, nullptr, windowClass.hInstance, nullptr);
    if (window == nullptr) {
        return systemError("CreateWindowEx");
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

int windowHandle(const wchar_t* caption) {
    HWND window = FindWindowW(nullptr, caption);
    if (window == nullptr) {
        return kExitNo;
    }
    std::printf("%ld\n", static_cast<long>(reinterpret_cast<intptr_t>(window)));
    return 0;
}

struct ChildSearch {
    const wchar_t* caption;
    HWND found;
};

BOOL CALLBACK findChild(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<ChildSearch*>(context);
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    if (std::wcscmp(text, search->caption) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

int childInfo(const wchar_t* caption, const wchar_t* parentCaption) {
    HWND parent = FindWindowW(nullptr, parentCaption);
    if (parent == nullptr) {
        return kExitNo;
    }
    ChildSearch search{caption, nullptr};
    EnumChildWindows(parent, findChild, reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) {
        return kExitNo;
    }
    RECT child{};
    RECT parentClient{};
    GetWindowRect(search.found, &child);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&child), 2);
    GetClientRect(parent, &parentClient);
    std::printf("%d %d %ld %ld %ld %ld %ld %ld\n", IsChild(parent, search.found) ? 1 : 0,
                GetParent(search.found) == parent ? 1 : 0, child.left, child.top,
                child.right - child.left, child.bottom - child.top, parentClient.right,
                parentClient.bottom);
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
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, values[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(bytes > 0 ? bytes - 1 : 0, '\0');
        if (bytes > 1) {
            WideCharToMultiByte(CP_UTF8, 0, values[i], -1, &text[0], bytes, nullptr, nullptr);
        }
        std::fprintf(file, "%s\n", text.c_str());
    }
    if (std::fclose(file) != 0) {
        return systemError("fclose");
    }
    return MoveFileExW(partial.c_str(), path, MOVEFILE_REPLACE_EXISTING) ? 0 : systemError("MoveFileEx");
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
    return usage();
}

}  // namespace
}  // namespace varnolt

int main() {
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
