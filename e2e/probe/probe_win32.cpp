// varnolt_probe: the end-to-end tests' hands and eyes inside Wine. It starts the renderer the
// way the host does (CreateProcess), closes windows and reads state that only Win32 can see.
#include <windows.h>

#include <shellapi.h>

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
