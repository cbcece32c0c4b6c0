// Starting a program for an end-to-end test: no shell, output captured, a deadline after
// which it is killed, and never left running when the test ends (POSIX).
#pragma once

#include <sys/types.h>
#include <chrono>
#include <string>
#include <vector>

namespace varnolt::testing {

struct ProgramResult {
    bool timedOut = false;
    bool exited = false;
    int exitStatus = -1;  // when exited
    int signal = 0;       // the signal that ended it, when it did not exit
    std::string out;
    std::string err;
};

// As stdoutPath: start the program with its standard output closed.
inline const std::string kStdoutClosed = "(closed)";

class RunningProgram {
public:
    // Starts argv[0] (a path) with standard input from stdinPath (/dev/null when none is
    // given), standard output into stdoutPath when one is given, and standard error onto the
    // descriptor stderrFd when one is given (instead of being captured). Throws when it cannot.
    explicit RunningProgram(const std::vector<std::string>& argv,
                            const std::string& stdoutPath = "", const std::string& stdinPath = "",
                            int stderrFd = -1);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    pid_t pid() const { return pid_; }
    void sendSignal(int signo) const;
    // Waits for the end, polling; past the deadline kills it and reports timedOut.
    ProgramResult wait(std::chrono::milliseconds timeout);

private:
    pid_t pid_ = -1;
    std::string outPath_;
    std::string errPath_;
};

ProgramResult runProgram(const std::vector<std::string>& argv,
                         std::chrono::milliseconds timeout = std::chrono::seconds(60));

// Calls done() every few milliseconds until it is true or the time is up; returns its last
// answer.
template <typename Done>
bool pollUntil(Done done, std::chrono::milliseconds timeout);

}  // namespace varnolt::testing

#include <thread>

template <typename Done>
bool varnolt::testing::pollUntil(Done done, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return done();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
