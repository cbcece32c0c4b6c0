// A process that caught, ignored or blocked a signal still dies of it by dieBySignal.
#include <csignal>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "signal_death.h"

namespace varnolt {
namespace {

void dieInHandler(int signo) { dieBySignal(signo); }

// Returns to its caller, so were it still installed when dieBySignal raises the signal, raise
// would come back and the child would exit with 128 + signo instead of dying.
void ignoreInHandler(int /*signo*/) {}

enum class Before { Handled, Ignored, Blocked, InItsOwnHandler };

void prepare(int signo, Before before) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    switch (before) {
        case Before::Handled:
            action.sa_handler = ignoreInHandler;
            break;
        case Before::Ignored:
            action.sa_handler = SIG_IGN;
            break;
        // A raised signal that is blocked only becomes pending, so this child dies of SIGHUP only
        // if dieBySignal also unblocks it; restoring the default action is not enough.
        case Before::Blocked: {
            action.sa_handler = ignoreInHandler;
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, signo);
            sigprocmask(SIG_BLOCK, &set, nullptr);
            break;
        }
        case Before::InItsOwnHandler:
            // The signal is blocked while its handler runs.
            action.sa_handler = dieInHandler;
            break;
    }
    sigaction(signo, &action, nullptr);
}

TEST(SignalDeath, TheProcessDiesOfTheSignal) {
    struct Case {
        const char* name;
        int signo;
        Before before;
    };
    const Case cases[] = {
        {"SIGTERM with a handler", SIGTERM, Before::Handled},
        {"SIGPIPE ignored", SIGPIPE, Before::Ignored},
        {"SIGHUP blocked", SIGHUP, Before::Blocked},
        {"SIGINT from inside its handler", SIGINT, Before::InItsOwnHandler},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own child, so the changed signal action and mask never reach the test
        // process.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            prepare(c.signo, c.before);
            // Here the death comes through raise, then dieInHandler, then dieBySignal while the
            // handler is still running.
            if (c.before == Before::InItsOwnHandler) {
                raise(c.signo);
            } else {
                dieBySignal(c.signo);
            }
            // Reached only if raise returns, since dieBySignal does not; the status 0 then fails
            // the WIFSIGNALED check below.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), c.signo);
    }
}

// A signal whose default leaves the process alive still ends it, as a shell reports a death by
// that signal.
TEST(SignalDeath, ASignalIgnoredByDefaultEndsWith128PlusIt) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The default action for SIGCHLD is to ignore it, so raise returns and the _exit after it
        // sets the status: 145 where SIGCHLD is 17.
        dieBySignal(SIGCHLD);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGCHLD);
}

}  // namespace
}  // namespace varnolt
