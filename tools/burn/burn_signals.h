// How varnolt-burn ends on a signal or a closed pipe: at once, wherever it is, leaving no
// temporary file, no empty folder of its own and no progress line behind.
#pragma once

namespace varnolt {

constexpr int kExitSignalBase = 128;

// SIGINT, SIGTERM and SIGHUP end the run inside their handler with 128 + the signal; SIGPIPE is
// ignored, so that a closed pipe shows as a write failing with EPIPE (see endByClosedPipe).
void installSignalHandlers();

// The folder this run made, removed on such an end while it is empty; null for none. The
// string must outlive the run.
void tidyFolderOnSignal(const char* dir);
// Whether the progress line is on the terminal, to be cleared on such an end.
void noteProgressShown(bool shown);

// A reader that closed its pipe wants no more: the run ends as a tool without a handler would,
// killed by SIGPIPE, but without leaving temporary files behind.
[[noreturn]] void endByClosedPipe();

}  // namespace varnolt
