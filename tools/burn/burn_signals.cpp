// varnolt-burn's signal handlers and the tidying up they share with a closed pipe (POSIX).
#include "burn_signals.h"

#include <csignal>

#include <signal.h>
#include <unistd.h>

#include "output_file.h"
#include "signal_death.h"

namespace varnolt {
namespace {

// What the signal handler tidies up: the folder this run made (it goes only while empty) and
// whether the progress line is on the terminal.
const char* volatile createdFolder = nullptr;
volatile std::sig_atomic_t progressShown = 0;

// Only async-signal-safe calls: it runs inside the signal handler too.
void tidyUp() {
    OutputFile::removePendingTemporaries();
    if (createdFolder != nullptr) {
        rmdir(createdFolder);
    }
    if (progressShown != 0) {
        static_cast<void>(write(STDERR_FILENO, "\r\33[K", 4) == 4);
    }
}

// The run ends inside the handler, wherever the signal finds it: inside the picture loader an
// interrupted read is reported as a bad picture, and a write blocks again on a stalled FIFO,
// so a flag checked between frames would misreport or wait.
void onStopSignal(int signo) {
    tidyUp();
    _exit(kExitSignalBase + signo);
}

}  // namespace

void installSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signo : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&action.sa_mask, signo);
    }
    action.sa_flags = 0;
    for (int signo : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signo, &action, nullptr);
    }
    // A closed pipe then shows as a write failing with EPIPE, after which the run tidies up
    // and ends by the signal itself.
    std::signal(SIGPIPE, SIG_IGN);
}

void tidyFolderOnSignal(const char* dir) { createdFolder = dir; }

void noteProgressShown(bool shown) { progressShown = shown ? 1 : 0; }

void endByClosedPipe() {
    tidyUp();
    dieBySignal(SIGPIPE);
}

}  // namespace varnolt
