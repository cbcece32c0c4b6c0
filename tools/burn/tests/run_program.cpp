// posix_spawn with captured output and a polled deadline.
#include "run_program.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare; glibc declares it only with _GNU_SOURCE.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace varnolt::testing {
namespace {

// mkstemp replaces the six X's in place and creates the file, so the returned name is unique. The
// descriptor is closed because the child reopens the file by path; the caller must remove it.
std::string makeCaptureFile(const char* label) {
    std::string pattern = "/tmp/varnolt-burn-test-" + std::string(label) + "-XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) {
        throw std::runtime_error("cannot make a capture file");
    }
    close(fd);
    return pattern;
}

std::string readAndRemove(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    return text;
}

}  // namespace

RunningProgram::RunningProgram(const std::vector<std::string>& argv, const std::string& stdoutPath,
                               const std::string& stdinPath, int stderrFd) {
    outPath_ = makeCaptureFile("out");
    errPath_ = makeCaptureFile("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // None of these opens passes O_CREAT, so a given path must already exist. A FIFO opened here
    // blocks until its other end is open.
    posix_spawn_file_actions_addopen(
        &actions, 0, stdinPath.empty() ? "/dev/null" : stdinPath.c_str(), O_RDONLY, 0);
    const std::string& out = stdoutPath.empty() ? outPath_ : stdoutPath;
    if (stdoutPath == kStdoutClosed) {
        posix_spawn_file_actions_addclose(&actions, 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_TRUNC, 0);
    }
    if (stderrFd >= 0) {
        // Actions run in the order added, so a stderrFd of 1 would mean the child's new standard
        // output. The capture file then stays empty, and so does err.
        posix_spawn_file_actions_adddup2(&actions, stderrFd, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), O_WRONLY | O_TRUNC, 0);
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // A constructor that throws gets no destructor call, so the capture files are removed
        // here.
        pid_ = -1;
        std::remove(outPath_.c_str());
        std::remove(errPath_.c_str());
        throw std::runtime_error("cannot start " + argv[0]);
    }
}

RunningProgram::~RunningProgram() {
    // Still positive only when wait() has not reaped the child; the waitpid after the kill leaves
    // no zombie.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    std::remove(outPath_.c_str());
    std::remove(errPath_.c_str());
}

void RunningProgram::sendSignal(int signo) const {
    // kill with -1 would signal every process the test may signal.
    if (pid_ > 0) {
        kill(pid_, signo);
    }
}

ProgramResult RunningProgram::wait(std::chrono::milliseconds timeout) {
    ProgramResult result;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child runs and its pid once reaped, which fills
    // status.
    bool ended =
        pollUntil([&] { return pid_ <= 0 || waitpid(pid_, &status, WNOHANG) == pid_; }, timeout);
    if (!ended) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        result.timedOut = true;
    }
    // A reaped pid may be reused, so neither sendSignal nor the destructor may see it again.
    pid_ = -1;
    // A child killed at the deadline reports signal 9 and keeps exitStatus -1; one that catches
    // SIGINT and exits with 130 counts as exited.
    if (WIFEXITED(status)) {
        result.exited = true;
        result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    result.out = readAndRemove(outPath_);
    result.err = readAndRemove(errPath_);
    return result;
}

ProgramResult runProgram(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    RunningProgram program(argv);
    return program.wait(timeout);
}

}  // namespace varnolt::testing
