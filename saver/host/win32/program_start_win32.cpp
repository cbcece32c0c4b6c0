// startProgramInJob: CreateProcess held suspended until the process is in its job.
#include "program_start_win32.h"

#include "forms_win32.h"

namespace varnolt {

bool startProgramInJob(const std::wstring& path, HANDLE job, HANDLE* started) {
    const std::wstring startable = forms::startablePath(path);
    if (startable.empty()) {
        return false;
    }
    // The command line is the quoted path alone: the program gets no arguments.
    std::wstring commandLine = L"\"" + startable + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process{};
    // Suspended until it is in the job, so that not one of its instructions runs outside it.
    const DWORD flags = job != nullptr ? CREATE_SUSPENDED : 0;
    if (!CreateProcessW(startable.c_str(), commandLine.data(), nullptr, nullptr, FALSE, flags,
                        nullptr, nullptr, &startup, &process)) {
        return false;
    }
    if (job != nullptr) {
        // A job that will not take it (this program inside a job that forbids nesting, before
        // Windows 8) leaves the program running untied: better than no program at all.
        AssignProcessToJobObject(job, process.hProcess);
        if (ResumeThread(process.hThread) == static_cast<DWORD>(-1)) {
            // A program that cannot be let run would sit suspended for ever.
            TerminateProcess(process.hProcess, 0);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
            return false;
        }
    }
    CloseHandle(process.hThread);
    if (started != nullptr) {
        *started = process.hProcess;
    } else {
        CloseHandle(process.hProcess);
    }
    return true;
}

}  // namespace varnolt
