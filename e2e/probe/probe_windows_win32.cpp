// The probe's commands over other programs' windows: finding them by caption, their places,
// children and handles, and the messages a user's close sends.
#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "probe_win32.h"

namespace varnolt::probe {

namespace {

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
    if (style & WS_POPUP) {
        flags += 'p';
    }
    if (style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME)) {
        flags += 'b';
    }
    if (extended & WS_EX_TOPMOST) {
        flags += 't';
    }
    if (extended & WS_EX_TOOLWINDOW) {
        flags += 'w';
    }
    if (extended & WS_EX_NOACTIVATE) {
        flags += 'n';
    }
    if (GetForegroundWindow() == window) {
        flags += 'f';
    }
    if (flags.empty()) {
        flags = "-";
    }
    RECT r{};
    GetWindowRect(window, &r);
    wchar_t caption[256] = {};
    GetWindowTextW(window, caption, 256);
    std::printf("%ld %ld %ld %ld %s%s%ls\n", r.left, r.top, r.right, r.bottom, flags.c_str(),
                caption[0] != L'\0' ? " " : "", caption);
    ++search->found;
    return TRUE;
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

}  // namespace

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

int windowHandle(const wchar_t* caption) {
    HWND window = FindWindowW(nullptr, caption);
    if (window == nullptr) {
        return kExitNo;
    }
    std::printf("%ld\n", static_cast<long>(reinterpret_cast<intptr_t>(window)));
    return 0;
}

int desktopHandle() {
    std::printf("%ld\n", static_cast<long>(reinterpret_cast<intptr_t>(GetDesktopWindow())));
    return 0;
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

}  // namespace varnolt::probe
