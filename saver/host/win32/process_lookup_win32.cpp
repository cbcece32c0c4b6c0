// FindRendererProcess: a walk over a toolhelp snapshot of the processes.
#include "process_lookup_win32.h"

#include <windows.h>
#include <tlhelp32.h>

#include "renderer_contract.h"

namespace varnolt {

std::optional<uint32_t> FindRendererProcess() {
    std::optional<uint32_t> result;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return result;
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

}  // namespace varnolt
