// Starting a program inside a job, as the saver window starts the renderer.
#pragma once

#include <windows.h>

#include <string>

namespace varnolt {

// Starts the program file at path as a new process with no arguments, shown normally
// (SW_SHOWNORMAL), without waiting for it. Given a job, the process is placed in it before it
// runs its first instruction; a job that refuses it leaves it running outside. Given started,
// it receives a handle of the started process, which the caller closes.
bool startProgramInJob(const std::wstring& path, HANDLE job, HANDLE* started = nullptr);

}  // namespace varnolt
