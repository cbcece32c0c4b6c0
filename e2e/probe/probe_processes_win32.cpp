// The probe's commands over processes: starting a program and waiting for it, counting,
// ending and waiting out the processes of an executable.
#include <windows.h>

#include <tlhelp32.h>

#include <cstdio>
#include <string>

#include "probe_win32.h"

namespace varnolt::probe {

int runChild(const wchar_t* path, DWORD timeoutMs, const std::wstring& arguments) {
    // The command line is the quoted path, then the arguments as they are: the renderer is
    // started with none.
    std::wstring commandLine = L"\"" + std::wstring(path) + L"\"";
    // The blank is added only when something follows: the path C:\a b.exe with "/S" gives "C:\a
    // b.exe" /S, path quoted.
    if (!arguments.empty()) {
        commandLine += L" " + arguments;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    // CreateProcessW may write into the command line, so it gets the string's own buffer. The path
    // is also passed by itself, so the program is not worked out from the command line.
    if (!CreateProcessW(path, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &child)) {
        std::fprintf(stderr, "varnolt_probe: CreateProcess failed, error %lu\n", GetLastError());
        return kExitCouldNotStart;
    }
    CloseHandle(child.hThread);
    int result;
    DWORD code = 0;
    if (WaitForSingleObject(child.hProcess, timeoutMs) == WAIT_TIMEOUT) {
        // TerminateProcess only starts the ending; the wait after it makes sure the child is gone
        // before the timeout is reported.
        TerminateProcess(child.hProcess, kExitTimedOut);
        WaitForSingleObject(child.hProcess, INFINITE);
        std::printf("timeout\n");
        result = kExitTimedOut;
    } else if (!GetExitCodeProcess(child.hProcess, &code)) {
        result = systemError("GetExitCodeProcess");
    } else {
        std::printf("exit %lu\n", code);
        // The printed code is unsigned, the returned one is signed: 0xC0000005 prints as
        // 3221225477 and is returned as -1073741819.
        result = static_cast<int>(code);
    }
    CloseHandle(child.hProcess);
    return result;
}

// Returns -1 if the process list cannot be taken, so that a failure is not mistaken for "none
// running". The name is compared with the bare file name of each executable, so it must have no
// directory.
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

int waitGone(DWORD timeoutMs, int count, wchar_t** names) {
    const DWORD start = GetTickCount();
    int left = count;
    // Indexed by the position of the name; the command table admits at most kMostWaitedNames
    // names, which keeps i inside the array.
    bool gone[kMostWaitedNames] = {};
    while (left > 0) {
        for (int i = 0; i < count; ++i) {
            // A failed count is -1, not 0, so that name is simply looked at again in the next
            // round. A name once seen gone is not looked at again, even if a new process starts.
            if (!gone[i] && processCount(names[i]) == 0) {
                gone[i] = true;
                --left;
                std::printf("%ls %llu\n", names[i], unixTimeMs());
            }
        }
        // Tested after a full round, so even a timeout of 0 looks once, and names already gone
        // have been printed by the time 124 is returned.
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
        // Zero means no match so far. The time is taken before the first process is opened, so "0
        // T" with a real T means that matches were found but none could be ended.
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

}  // namespace varnolt::probe
