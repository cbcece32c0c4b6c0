// The probe's commands over the controls of another program's window: their texts, the rows of
// its list and tree views, read from the owner's memory, and pressing a button.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "probe_win32.h"

namespace varnolt::probe {

namespace {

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
        if (c == L'\r' || c == L'\n' || c == L'\t') {
            c = L' ';
        }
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
        if (base_ != nullptr) {
            VirtualFreeEx(process_, base_, 0, MEM_RELEASE);
        }
        if (process_ != nullptr) {
            CloseHandle(process_);
        }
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
        if (!ReadProcessMemory(process_, this->text(), text, sizeof text - 2, nullptr)) {
            return {};
        }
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

}  // namespace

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

}  // namespace varnolt::probe
