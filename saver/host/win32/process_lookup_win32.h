// The renderer processes as the saver window deals with them: started from the renderer's
// file, looked up in the system's process list by the file name alone, and terminated.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "saver_watch.h"

namespace varnolt {

// The process identifier of the last renderer in the process list, or nothing when none runs
// or the list cannot be read.
std::optional<uint32_t> FindRendererProcess();

// What the saver window asks of the processes around it: it starts the renderer, its stop loop
// finds and terminates every running renderer (RendererProcesses), and then the host ends.
class SaverProcesses : public RendererProcesses {
public:
    // Starts the program file at path as startProgramInJob does, in job when one is given.
    virtual bool start(const std::wstring& path, HANDLE job, HANDLE* started) = 0;
    // Ends the host at once; the window runs nothing after it.
    virtual void endHost() = 0;
};

// The system's: a new process, the toolhelp lookup, TerminateProcess with exit code 0, and the
// end of the program.
class SystemProcesses : public SaverProcesses {
public:
    bool start(const std::wstring& path, HANDLE job, HANDLE* started) override;
    std::optional<uint32_t> find() override;
    bool terminate(uint32_t pid) override;
    void endHost() override;
};

}  // namespace varnolt
