// A process ended by a signal's default action (POSIX).
#include "signal_death.h"

#include <signal.h>
#include <unistd.h>

namespace varnolt {

void dieBySignal(int signo) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signo, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signo);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signo);
    _exit(128 + signo);
}

}  // namespace varnolt
