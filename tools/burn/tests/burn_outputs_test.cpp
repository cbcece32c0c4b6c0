// Where varnolt-burn's output goes: an existing file is replaced keeping its links and mode, a
// symbolic link's target is written, a device or a FIFO gets the bytes straight through, and a
// closed standard output is never taken by another file.
#include <csignal>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "run_program.h"
#include "test_pictures.h"

namespace varnolt {
namespace {

using testing::Bytes;
using testing::ProgramResult;
using testing::ScratchFolder;

// Three GIF frames (0, 2 and 4) of a small picture: quick, and enough to count.
std::vector<std::string> burnArgs(const ScratchFolder& folder, const std::string& gif) {
    return {
        VARNOLT_BURN_PATH, "--desktop", folder.file("desktop.png"), "--frames", "4", "--every", "2",
        "--gif",           gif};
}

void writeDesktop(const ScratchFolder& folder) {
    testing::writeFile(folder.file("desktop.png"),
                       testing::encodePng(testing::patternPicture(64, 48)));
}

struct stat statOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info;
}

// Reads a FIFO on a thread until its writer closes it, so that a program can write into it
// while the test waits for the program's end.
class FifoReader {
public:
    explicit FifoReader(std::string path) : path_(std::move(path)) {
        EXPECT_EQ(mkfifo(path_.c_str(), 0600), 0);
        thread_ = std::thread([this] {
            int fd = open(path_.c_str(), O_RDONLY);
            if (fd < 0) {
                return;
            }
            unsigned char buffer[65536];
            for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) {
                bytes_.insert(bytes_.end(), buffer, buffer + got);
            }
            close(fd);
        });
    }
    ~FifoReader() { finish(); }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

    // What was read; a writer that never came is stood in for, so that the thread ends.
    Bytes finish() {
        if (thread_.joinable()) {
            int release = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
            if (release >= 0) {
                close(release);
            }
            thread_.join();
        }
        return bytes_;
    }

private:
    std::string path_;
    Bytes bytes_;
    std::thread thread_;
};

TEST(BurnOutputs, ExistingFilesKeepTheirLinksAndMode) {
    ScratchFolder folder;
    writeDesktop(folder);
    // What every case must leave, byte for byte: the GIF written where nothing was.
    ProgramResult first = testing::runProgram(burnArgs(folder, folder.file("fresh.gif")));
    ASSERT_EQ(first.exitStatus, 0) << first.err;
    const Bytes fresh = testing::readFile(folder.file("fresh.gif"));
    ASSERT_EQ(testing::gifFrameCount(fresh), 3);
    testing::writeFile(folder.file("shared.gif"), std::string("old"));
    chmod(folder.file("shared.gif").c_str(), 0640);
    ASSERT_EQ(link(folder.file("shared.gif").c_str(), folder.file("shared-too.gif").c_str()), 0);
    // Copied into in place, a longer old content must not outlast the new one.
    testing::writeFile(folder.file("long.gif"), Bytes(fresh.size() * 3, 0x55));
    chmod(folder.file("long.gif").c_str(), 0660);
    ASSERT_EQ(link(folder.file("long.gif").c_str(), folder.file("long-too.gif").c_str()), 0);
    std::filesystem::create_directory(folder.file("sub"));
    testing::writeFile(folder.file("sub/target.gif"), std::string("old"));
    chmod(folder.file("sub/target.gif").c_str(), 0604);
    std::filesystem::create_symlink("sub/target.gif", folder.file("link.gif"));
    // Not even its owner's run may leave a set-user-ID picture.
    testing::writeFile(folder.file("set-id.gif"), std::string("old"));
    chmod(folder.file("set-id.gif").c_str(), 06755);
    testing::writeFile(folder.file("set-id-shared.gif"), std::string("old"));
    chmod(folder.file("set-id-shared.gif").c_str(), 06755);
    ASSERT_EQ(link(folder.file("set-id-shared.gif").c_str(),
                   folder.file("set-id-shared-too.gif").c_str()),
              0);
    testing::writeFile(folder.file("lone.gif"), std::string("old"));
    chmod(folder.file("lone.gif").c_str(), 0600);
    if (geteuid() == 0) {
        // Root's replacement would otherwise become root's.
        ASSERT_EQ(chown(folder.file("lone.gif").c_str(), 4321, 4321), 0);
    }
    const std::vector<std::string> names = folder.list();

    struct Case {
        const char* name;
        const char* given;    // the --gif path
        const char* written;  // where the GIF must be found
        mode_t mode;
    };
    const Case cases[] = {
        {"hard link", "shared.gif", "shared-too.gif", 0640},
        {"hard link to a longer file", "long.gif", "long-too.gif", 0660},
        {"symbolic link into a subfolder", "link.gif", "sub/target.gif", 0604},
        {"lone file", "lone.gif", "lone.gif", 0600},
        {"set-user-ID and set-group-ID file", "set-id.gif", "set-id.gif", 0755},
        {"set-ID file with another name", "set-id-shared.gif", "set-id-shared-too.gif", 0755},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct stat before = statOf(folder.file(c.written));
        ProgramResult run = testing::runProgram(burnArgs(folder, folder.file(c.given)));
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        const Bytes written = testing::readFile(folder.file(c.written));
        EXPECT_EQ(written.size(), fresh.size());
        EXPECT_TRUE(written == fresh) << "not the GIF that a fresh file gets";
        struct stat after = statOf(folder.file(c.written));
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        EXPECT_EQ(after.st_nlink, before.st_nlink);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
    }
    EXPECT_EQ(statOf(folder.file("shared.gif")).st_ino,
              statOf(folder.file("shared-too.gif")).st_ino);
    EXPECT_EQ(statOf(folder.file("long.gif")).st_ino, statOf(folder.file("long-too.gif")).st_ino);
    EXPECT_TRUE(S_ISLNK(statOf(folder.file("link.gif")).st_mode));
    EXPECT_EQ(folder.list(), names);
    EXPECT_EQ(std::filesystem::directory_iterator(folder.file("sub"))->path().filename(),
              "target.gif");
}

TEST(BurnOutputs, DevicesAndFifosAreWrittenStraightThrough) {
    ScratchFolder folder;
    writeDesktop(folder);

    {
        SCOPED_TRACE("FIFO");
        FifoReader reader(folder.file("burn.gif"));
        ProgramResult run = testing::runProgram(burnArgs(folder, folder.file("burn.gif")));
        Bytes gif = reader.finish();
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(testing::gifFrameCount(gif), 3);
        EXPECT_TRUE(S_ISFIFO(statOf(folder.file("burn.gif")).st_mode));
    }
    {
        // As root a wrong rename would replace the device, so root writes to a node of its
        // own that stands for /dev/null; anyone else cannot replace /dev/null itself.
        SCOPED_TRACE("device");
        std::string device = "/dev/null";
        if (geteuid() == 0) {
            device = folder.file("null");
            ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, statOf("/dev/null").st_rdev), 0);
        }
        ProgramResult run = testing::runProgram(burnArgs(folder, device));
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_TRUE(S_ISCHR(statOf(device).st_mode));
        EXPECT_EQ(statOf(device).st_rdev, statOf("/dev/null").st_rdev);
    }
    for (const char* name : {"/dev/stdout", "/proc/self/fd/1"}) {
        SCOPED_TRACE(name);
        ProgramResult toFile = testing::runProgram(burnArgs(folder, name));
        EXPECT_EQ(toFile.exitStatus, 0) << toFile.err;
        EXPECT_EQ(testing::gifFrameCount(Bytes(toFile.out.begin(), toFile.out.end())), 3);

        FifoReader reader(folder.file("stdout"));
        testing::RunningProgram program(burnArgs(folder, name), folder.file("stdout"));
        ProgramResult toPipe = program.wait(std::chrono::seconds(60));
        EXPECT_EQ(toPipe.exitStatus, 0) << toPipe.err;
        EXPECT_EQ(testing::gifFrameCount(reader.finish()), 3);
        std::filesystem::remove(folder.file("stdout"));
    }
    EXPECT_EQ(folder.list(), geteuid() == 0
                                 ? (std::vector<std::string>{"burn.gif", "desktop.png", "null"})
                                 : (std::vector<std::string>{"burn.gif", "desktop.png"}));
}

// With standard output closed the GIF's temporary file once took descriptor 1 and the hash
// lines went into the GIF.
TEST(BurnOutputs, ClosedStandardOutputIsNeverWrittenInto) {
    ScratchFolder folder;
    writeDesktop(folder);
    const std::string gif = folder.file("burn.gif");

    testing::RunningProgram withHashes({VARNOLT_BURN_PATH, "--desktop", folder.file("desktop.png"),
                                        "--frames", "2", "--gif", gif, "--hashes"},
                                       testing::kStdoutClosed);
    ProgramResult failed = withHashes.wait(std::chrono::seconds(60));
    EXPECT_EQ(failed.exitStatus, 1);
    EXPECT_NE(failed.err.find("cannot write the hashes: Bad file descriptor"), std::string::npos)
        << failed.err;
    EXPECT_EQ(folder.list(), (std::vector<std::string>{"desktop.png"}));

    testing::RunningProgram gifOnly(burnArgs(folder, gif), testing::kStdoutClosed);
    ProgramResult done = gifOnly.wait(std::chrono::seconds(60));
    EXPECT_EQ(done.exitStatus, 0) << done.err;
    EXPECT_EQ(testing::gifFrameCount(testing::readFile(gif)), 3);
}

// Names of one file, spelt so that their paths differ: each pair once went through, and one
// output silently replaced the other.
TEST(BurnOutputs, OneFileUnderTwoNamesIsRefused) {
    ScratchFolder folder;
    writeDesktop(folder);
    const std::string& here = folder.path();
    const std::string up = "../" + std::filesystem::path(here).filename().string() + "/";
    struct Case {
        const char* name;
        std::vector<std::string> outputs;
        const char* expected;
    };
    const Case cases[] = {
        {"relative and dot-relative", {"-g", "x.bin", "-w", "./x.bin"}, "--gif and --webp"},
        {"absolute and relative", {"-g", here + "/x.bin", "-w", "x.bin"}, "--gif and --webp"},
        {"through the parent", {"-g", "x.bin", "-r", up + "x.bin"}, "--gif and --raw"},
        {"through a missing folder", {"-w", "no/../x", "-r", "x"}, "--webp and --raw"},
    };
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(here);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {VARNOLT_BURN_PATH, "desktop.png", "-n", "2"};
        args.insert(args.end(), c.outputs.begin(), c.outputs.end());
        ProgramResult run = testing::runProgram(args);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_NE(run.err.find(std::string(c.expected) + " name one file"), std::string::npos)
            << run.err;
        EXPECT_EQ(folder.list(), (std::vector<std::string>{"desktop.png"}));
    }
    std::filesystem::current_path(before);
}

// Where files cannot be made nameless, a killed run leaves its hidden temporary behind; the
// next run into the same place removes those of its own outputs that nobody holds locked.
TEST(BurnOutputs, KilledRunsTemporariesAreRemovedByTheNext) {
    ScratchFolder folder;
    writeDesktop(folder);
    std::filesystem::create_directory(folder.file("frames"));
    const char* stale[] = {".burn.gif.varnolt-Ab12Cd", "frames/.frame-00002.png.varnolt-Qw56Er"};
    // Held by a run still writing, another output's, another program's, not a temporary name.
    const char* kept[] = {".burn.gif.varnolt-Lock3d", ".other.gif.varnolt-Xy34Ef",
                          ".burn.gif.backup", ".burn.gif.varnolt-toolong",
                          "frames/.notes.txt.varnolt-Zx78Cv"};
    for (const char* name : stale) {
        testing::writeFile(folder.file(name), std::string("partial"));
    }
    for (const char* name : kept) {
        testing::writeFile(folder.file(name), std::string("partial"));
    }
    // A run still writing holds its temporary locked.
    const int held = open(folder.file(kept[0]).c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    std::vector<std::string> args = burnArgs(folder, folder.file("burn.gif"));
    args.insert(args.end(), {"-o", folder.file("frames")});
    ProgramResult run = testing::runProgram(args);
    close(held);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    for (const char* name : stale) {
        EXPECT_FALSE(std::filesystem::exists(folder.file(name))) << name;
    }
    for (const char* name : kept) {
        EXPECT_TRUE(std::filesystem::exists(folder.file(name))) << name;
    }
}

// Two runs into one frame folder once both ended 0 with their frames mixed.
TEST(BurnOutputs, SecondRunIntoABusyFrameFolderIsRefused) {
    ScratchFolder folder;
    writeDesktop(folder);
    const std::string frames = folder.file("frames");
    testing::RunningProgram first(
        {VARNOLT_BURN_PATH, folder.file("desktop.png"), "-n", "1000000", "-e", "1", "-o", frames});
    ASSERT_TRUE(
        testing::pollUntil([&] { return std::filesystem::exists(frames + "/frame-0000000.png"); },
                           std::chrono::seconds(60)));
    ProgramResult second = testing::runProgram(
        {VARNOLT_BURN_PATH, folder.file("desktop.png"), "-n", "4", "-o", frames});
    EXPECT_EQ(second.exitStatus, 2);
    EXPECT_NE(second.err.find("another varnolt-burn run is writing frames into '" + frames + "'"),
              std::string::npos)
        << second.err;
    first.sendSignal(SIGTERM);
    EXPECT_EQ(first.wait(std::chrono::seconds(10)).exitStatus, 128 + SIGTERM);
    // Once the first has ended, the folder is free again.
    ProgramResult third = testing::runProgram(
        {VARNOLT_BURN_PATH, folder.file("desktop.png"), "-n", "4", "-o", frames, "--overwrite"});
    EXPECT_EQ(third.exitStatus, 0) << third.err;
}

}  // namespace
}  // namespace varnolt
