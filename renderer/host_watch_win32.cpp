// The renderer's watch over the host that started it. A host that dies without running any
// code of its own (killed from outside, crashed) cannot give the display back; the renderer
// then shuts its display down in order, as on a close request, and ends.
#include "renderer_win32.h"

#include <windows.h>
#include <tlhelp32.h>

#include "renderer_contract.h"

namespace varnolt {

namespace {

// Time for the shutdown that a close request starts; Wine takes a shown window down in about
// 2 s without a window manager.
constexpr DWORD kOrderlyShutdownMs = 5000;

struct HostLink {
    HANDLE host = nullptr;
    HANDLE job = nullptr;
    HWND window = nullptr;
    HANDLE wait = nullptr;
};

HostLink link;

DWORD parentProcessId() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return 0;
    }
    const DWORD self = GetCurrentProcessId();
    DWORD parent = 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL read = Process32FirstW(snapshot, &entry); read;
         read = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == self) {
            parent = entry.th32ParentProcessID;
            break;
        }
    }
    CloseHandle(snapshot);
    return parent;
}

// Whether process was created no later than this one: a parent's identifier that a later
// process took over after the parent ended names no parent.
bool createdBeforeThisProcess(HANDLE process) {
    FILETIME created{};
    FILETIME ownCreated{};
    FILETIME unused[3];
    if (!GetProcessTimes(process, &created, &unused[0], &unused[1], &unused[2]) ||
        !GetProcessTimes(GetCurrentProcess(), &ownCreated, &unused[0], &unused[1], &unused[2])) {
        return false;
    }
    return CompareFileTime(&created, &ownCreated) <= 0;
}

void CALLBACK hostEnded(void*, BOOLEAN) {
    PostMessageA(link.window, WM_CLOSE, 0, 0);
    // The backstop: a shutdown that has not ended the process by now will not. Closing the
    // last handle of the host's job ends every process in it, this one included.
    Sleep(kOrderlyShutdownMs);
    CloseHandle(link.job);
}

}  // namespace

bool holdHostLink() {
    const DWORD parent = parentProcessId();
    if (parent == 0) {
        return false;
    }
    // Only a host makes a job of this name, and only the one that started this renderer
    // made it hold it.
    HANDLE job = OpenJobObjectW(JOB_OBJECT_QUERY, FALSE, rendererJobName(parent).c_str());
    if (job == nullptr) {
        return false;
    }
    BOOL inJob = FALSE;
    HANDLE host = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, parent);
    if (!IsProcessInJob(GetCurrentProcess(), job, &inJob) || !inJob || host == nullptr ||
        !createdBeforeThisProcess(host)) {
        // Not ours to hold: the job ends this renderer together with its host.
        if (host != nullptr) {
            CloseHandle(host);
        }
        CloseHandle(job);
        return false;
    }
    link.host = host;
    link.job = job;
    return true;
}

bool closeWhenHostEnds(HWND window) {
    if (link.host == nullptr || window == nullptr) {
        return false;
    }
    link.window = window;
    // A host that ended before this call signals at once.
    return RegisterWaitForSingleObject(&link.wait, link.host, hostEnded, nullptr, INFINITE,
                                       WT_EXECUTEONLYONCE | WT_EXECUTELONGFUNCTION) != FALSE;
}

}  // namespace varnolt
