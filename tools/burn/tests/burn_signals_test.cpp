// varnolt-burn stopped by SIGINT, SIGTERM or SIGHUP wherever it is blocked: in opening or
// reading a picture FIFO, in writing hashes or a GIF to a reader that stopped reading. It
// ends with 128 + the signal and leaves no temporary file.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "run_program.h"
#include "test_pictures.h"

namespace varnolt {
namespace {

using testing::ProgramResult;
using testing::ScratchFolder;

// True once the program handles the three signals and sleeps: it has nothing else to wait for
// than the blocked FIFO or pipe.
bool blockedWithHandlers(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    bool sleeping = false;
    unsigned long long caught = 0;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("State:", 0) == 0) {
            std::size_t state = line.find_first_not_of(" \t", 6);
            sleeping = state != std::string::npos && line[state] == 'S';
        } else if (line.rfind("SigCgt:", 0) == 0) {
            caught = std::stoull(line.substr(7), nullptr, 16);
        }
    }
    const unsigned long long wanted =
        (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1)) | (1ull << (SIGHUP - 1));
    return sleeping && (caught & wanted) == wanted;
}

// A FIFO in the test's folder and the end the test holds open on it, if any.
class Fifo {
public:
    Fifo(const std::string& path, int flags) {
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
        if (flags >= 0) {
            fd_ = open(path.c_str(), flags);
            EXPECT_GE(fd_, 0) << path;
            // The smallest pipe fills after one GIF frame or a few hundred hash lines.
            fcntl(fd_, F_SETPIPE_SZ, 4096);
        }
    }
    ~Fifo() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

std::vector<std::string> allNames(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

TEST(BurnSignals, EndTheRunWhereverItIsBlocked) {
    constexpr int kNoEnd = -1;
    struct Case {
        const char* name;
        int signo;
        const char* fifo;
        int testEnd;  // how the test opens the FIFO, or kNoEnd
        bool fifoIsStdout;
        std::function<std::vector<std::string>(const ScratchFolder&)> args;
    };
    const std::string burn = VARNOLT_BURN_PATH;
    const Case cases[] = {
        {"picture FIFO that never gets a writer", SIGINT, "in.png", kNoEnd, false,
         [&](const ScratchFolder& f) {
             return std::vector<std::string>{burn,    "--desktop",      f.file("in.png"),
                                             "--out", f.file("frames"), "--hashes"};
         }},
        {"picture FIFO whose writer stalls", SIGTERM, "in.png", O_RDWR | O_NONBLOCK, false,
         [&](const ScratchFolder& f) {
             return std::vector<std::string>{burn, "--desktop", f.file("in.png"), "--hashes"};
         }},
        {"hashes into a pipe nobody reads", SIGHUP, "stdout", O_RDONLY | O_NONBLOCK, true,
         [&](const ScratchFolder& f) {
             return std::vector<std::string>{burn,       "--desktop",       f.file("desktop.png"),
                                             "--frames", "1000000",         "--hashes",
                                             "--gif",    f.file("burn.gif")};
         }},
        {"GIF into a FIFO nobody reads", SIGINT, "burn.gif", O_RDONLY | O_NONBLOCK, false,
         [&](const ScratchFolder& f) {
             return std::vector<std::string>{
                 burn, "--desktop", f.file("desktop.png"), "--frames", "1000000",         "--every",
                 "1",  "--out",     f.file("frames"),      "--gif",    f.file("burn.gif")};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        testing::writeFile(folder.file("desktop.png"),
                           testing::encodePng(testing::patternPicture(16, 16)));
        Fifo fifo(folder.file(c.fifo), c.testEnd);
        if (c.testEnd == (O_RDWR | O_NONBLOCK)) {
            // The first bytes of a PNG, then nothing more.
            ASSERT_EQ(write(fifo.fd(), "\x89PNG\r\n\x1a\n", 8), 8);
        }
        testing::RunningProgram program(c.args(folder), c.fifoIsStdout ? folder.file(c.fifo) : "");
        ASSERT_TRUE(testing::pollUntil([&] { return blockedWithHandlers(program.pid()); },
                                       std::chrono::seconds(60)));
        program.sendSignal(c.signo);
        // A deadline, not a measure: before, such a run waited for the other side for ever.
        ProgramResult run = program.wait(std::chrono::seconds(5));
        EXPECT_FALSE(run.timedOut);
        EXPECT_TRUE(run.exited) << "signal " << run.signal;
        EXPECT_EQ(run.exitStatus, 128 + c.signo) << run.err;
        EXPECT_EQ(run.err, "");
        for (const std::string& name : allNames(folder.path())) {
            EXPECT_NE(name[0], '.') << "left behind: " << name;
        }
    }
}

// SIGKILL gives no chance to tidy up: a file is written without a name until it is complete, so
// nothing of it is left. A killed run once left 116 MB of hidden temporaries after 4 s.
TEST(BurnSignals, KilledRunLeavesNoTemporary) {
    ScratchFolder folder;
    testing::writeFile(folder.file("desktop.png"),
                       testing::encodePng(testing::patternPicture(64, 48)));
    testing::RunningProgram program({VARNOLT_BURN_PATH, folder.file("desktop.png"), "-n", "1000000",
                                     "-e", "1", "-o", folder.file("frames"), "--gif",
                                     folder.file("burn.gif"), "-r", folder.file("burn.raw")});
    ASSERT_TRUE(testing::pollUntil(
        [&] { return std::filesystem::exists(folder.file("frames/frame-0000003.png")); },
        std::chrono::seconds(60)));
    program.sendSignal(SIGKILL);
    ProgramResult run = program.wait(std::chrono::seconds(10));
    EXPECT_EQ(run.signal, SIGKILL);
    EXPECT_EQ(folder.list(), (std::vector<std::string>{"desktop.png", "frames"}));
    for (const std::string& name : allNames(folder.path())) {
        EXPECT_NE(name[0], '.') << "left behind: " << name;
    }
}

}  // namespace
}  // namespace varnolt
