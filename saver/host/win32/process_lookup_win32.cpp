// FindRendererProcess, a walk over a toolhelp snapshot of the processes, and the system's
// renderer processes built on it.
#include "process_lookup_win32.h"

#include <windows.h>
#include <tlhelp32.h>

#include "forms_win32.h"
#include "program_start_win32.h"
#include "renderer_contract.h"

namespace varnolt {

namespace {

constexpr UINT kTerminatedExitCode = 0;

}  // namespace

std::optional<uint32_t> FindRendererProcess() {
    std::optional<uint32_t> result;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return result;
    }
    // The narrow record; its size differs between the 32-bit and the 64-bit layout.
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL read = Process32First(snapshot, &entry); read;
         read = Process32Next(snapshot, &entry)) {
        // The last match in the list's order wins.
        if (isRendererName(entry.szExeFile, sizeof entry.szExeFile)) {
            result = entry.th32ProcessID;
        }
    }
    CloseHandle(snapshot);
    return result;
}

bool SystemProcesses::start(const std::wstring& path, HANDLE job, HANDLE* started) {
    return startProgramInJob(path, job, started);
}

std::optional<uint32_t> SystemProcesses::find() { return FindRendererProcess(); }

bool SystemProcesses::terminate(uint32_t pid) {
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
    if (process == nullptr) {
        return false;
    }
    const bool ended = TerminateProcess(process, kTerminatedExitCode) != FALSE;
    CloseHandle(process);
    return ended;
}

void SystemProcesses::endHost() { forms::endProgram(); }

}  // namespace varnolt
