// varnolt-burn among other tools: the standard streams as picture and outputs, a reader that
// closes its pipe, a terminal that is shown progress and a summary, and a frame folder that
// an earlier run left.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "burn_runs.h"
#include "run_program.h"
#include "test_pictures.h"
#include "webp_frames.h"

namespace varnolt {
namespace {

using testing::burn;
using testing::burnCommand;
using testing::Bytes;
using testing::namesIn;
using testing::ProgramResult;
using testing::ScratchFolder;

TEST(BurnManners, StandardStreamsForThePictureAndTheOutputs) {
    ScratchFolder folder;
    const std::string picture = folder.file("desktop.png");
    testing::writeFile(picture, testing::encodePng(testing::patternPicture(40, 30)));

    ProgramResult version = burn({"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out.rfind("varnolt-burn ", 0), 0u) << version.out;
    EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1);

    const ProgramResult named = burn({picture, "-n", "4", "--hashes"});
    ASSERT_EQ(named.exitStatus, 0) << named.err;
    testing::RunningProgram fromInput(burnCommand({"-", "-n", "4", "--hashes"}), "", picture);
    const ProgramResult piped = fromInput.wait(std::chrono::seconds(60));
    EXPECT_EQ(piped.exitStatus, 0) << piped.err;
    EXPECT_EQ(piped.out, named.out);
    // Read through standard input, the picture is still the picture, by any of its names.
    std::filesystem::create_hard_link(picture, folder.file("desktop"));
    testing::RunningProgram ontoItself(
        burnCommand({"-", "-n", "2", "--gif", folder.file("desktop")}), "", picture);
    const Bytes original = testing::readFile(picture);
    const ProgramResult refused = ontoItself.wait(std::chrono::seconds(60));
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_NE(refused.err.find("is the picture itself"), std::string::npos) << refused.err;
    EXPECT_TRUE(testing::readFile(picture) == original);
    std::filesystem::remove(folder.file("desktop"));

    const std::vector<std::string> common = {picture, "-n", "4", "-e", "2"};
    for (const char* option : {"--gif", "--webp", "--raw"}) {
        SCOPED_TRACE(option);
        std::vector<std::string> args = common;
        args.insert(args.end(), {option, "-"});
        const ProgramResult run = burn(args);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        const Bytes out(run.out.begin(), run.out.end());
        const std::string o = option;
        if (o == "--gif") {
            EXPECT_EQ(testing::gifFrames(out).frames.size(), 3u);
        } else if (o == "--webp") {
            EXPECT_EQ(testing::webpFrames(out).width, 1024);
        } else {
            EXPECT_EQ(out.size(), 3u * 1024 * 768 * 3);
        }
    }
    // Nothing was written under the name "-".
    EXPECT_EQ(folder.list(), std::vector<std::string>{"desktop.png"});
}

// A reader that stops reading, as `head` does: the run ends as if killed by SIGPIPE, silently,
// and leaves no temporary file.
TEST(BurnManners, ClosedPipeEndsTheRunAsSigpipe) {
    struct Case {
        const char* name;
        std::vector<std::string> outputs;
        std::size_t readBeforeClosing;
    };
    const Case cases[] = {
        {"hash lines, as --hashes | head -2", {"--hashes"}, 2 * 19},
        {"raw frames", {"--raw", "-", "-e", "1"}, 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        testing::writeFile(folder.file("desktop.png"),
                           testing::encodePng(testing::patternPicture(16, 16)));
        const std::string fifo = folder.file("pipe");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        std::vector<std::string> args = {folder.file("desktop.png"), "-n", "1000000", "--gif",
                                         folder.file("burn.gif")};
        args.insert(args.end(), c.outputs.begin(), c.outputs.end());
        testing::RunningProgram program(burnCommand(args), fifo);
        std::size_t got = 0;
        char buffer[65536];
        while (got < c.readBeforeClosing) {
            pollfd ready{reader, POLLIN, 0};
            ASSERT_GT(poll(&ready, 1, 60000), 0);
            const ssize_t n =
                read(reader, buffer, std::min(sizeof buffer, c.readBeforeClosing - got));
            ASSERT_GT(n, 0);
            got += static_cast<std::size_t>(n);
        }
        close(reader);
        const ProgramResult run = program.wait(std::chrono::seconds(60));
        EXPECT_FALSE(run.timedOut);
        EXPECT_FALSE(run.exited) << "exit status " << run.exitStatus << ": " << run.err;
        EXPECT_EQ(run.signal, SIGPIPE);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(folder.list(), (std::vector<std::string>{"desktop.png", "pipe"}));
    }
}

// What a terminal on standard error shows; a pseudo-terminal stands in for it.
std::string onTerminal(const std::vector<std::string>& args, const std::string& stdinPath = "") {
    int terminal = -1;
    int side = -1;
    if (openpty(&terminal, &side, nullptr, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return "";
    }
    fcntl(terminal, F_SETFD, FD_CLOEXEC);
    testing::RunningProgram program(burnCommand(args), "", stdinPath, side);
    close(side);
    ProgramResult run = program.wait(std::chrono::seconds(60));
    EXPECT_EQ(run.exitStatus, 0);
    std::string shown;
    char buffer[4096];
    for (;;) {
        pollfd ready{terminal, POLLIN, 0};
        if (poll(&ready, 1, 1000) <= 0) {
            break;
        }
        const ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n <= 0) {
            break;  // EIO once the program's side is closed
        }
        shown.append(buffer, static_cast<std::size_t>(n));
    }
    close(terminal);
    return shown;
}

TEST(BurnManners, TerminalGetsASummaryLineUnlessQuiet) {
    ScratchFolder folder;
    testing::writeFile(folder.file("desktop.png"),
                       testing::encodePng(testing::patternPicture(32, 24)));
    // Stored as a camera held upright would store it: the top of the scene on the left.
    testing::writeFile(
        folder.file("photo.jpg"),
        testing::withExifOrientation(testing::encodeJpeg(testing::patternPicture(32, 24)), 6));
    const std::string frames = folder.file("frames");
    const std::string summary = "varnolt-burn: 3 frames saved, 3 files, ";
    std::string shown = onTerminal(
        {folder.file("desktop.png"), "-n", "30", "-e", "15", "-o", frames, "--overwrite"});
    EXPECT_NE(shown.find(summary), std::string::npos) << shown;
    EXPECT_NE(shown.find(" MB, "), std::string::npos) << shown;
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 1) << shown;

    EXPECT_EQ(
        onTerminal({folder.file("desktop.png"), "-n", "30", "-o", frames, "-q", "--overwrite"}),
        "");

    shown = onTerminal({folder.file("photo.jpg"), "-n", "3", "-o", frames, "--overwrite"});
    EXPECT_NE(shown.find("is stored turned (Exif orientation 6); --fit contain or cover shows "
                         "it upright"),
              std::string::npos)
        << shown;
    EXPECT_TRUE(onTerminal({folder.file("photo.jpg"), "-n", "3", "-o", frames, "--fit", "contain",
                            "--overwrite"})
                    .find("orientation") == std::string::npos);

    // A run of frame 0 alone, its picture arriving late through a pipe, so that the progress
    // line is due (after half a second) when that frame is done.
    const std::string pipe = folder.file("pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const int feed = open(pipe.c_str(), O_RDWR | O_CLOEXEC);  // the program's open then returns
    ASSERT_GE(feed, 0);
    std::thread feeder([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        const Bytes png = testing::readFile(folder.file("desktop.png"));
        EXPECT_EQ(write(feed, png.data(), png.size()), static_cast<ssize_t>(png.size()));
        close(feed);
    });
    shown = onTerminal({"-", "-n", "0", "-o", frames, "--overwrite"}, pipe);
    feeder.join();
    EXPECT_NE(shown.find("varnolt-burn: 1 frame saved, 1 file, "), std::string::npos) << shown;
}

TEST(BurnManners, TerminalIsNeitherPictureNorAnimation) {
    int terminal = -1;
    int side = -1;
    ASSERT_EQ(openpty(&terminal, &side, nullptr, nullptr, nullptr), 0);
    fcntl(terminal, F_SETFD, FD_CLOEXEC);
    fcntl(side, F_SETFD, FD_CLOEXEC);
    const std::string name = ttyname(side);
    ScratchFolder folder;
    testing::writeFile(folder.file("desktop.png"),
                       testing::encodePng(testing::patternPicture(16, 16)));
    const struct {
        std::vector<std::string> args;
        const char* stdinPath;
        const char* stdoutPath;
        const char* expected;
    } cases[] = {
        {{"-", "--hashes"}, name.c_str(), "", "standard input is a terminal"},
        {{folder.file("desktop.png"), "--webp", "-"},
         "",
         name.c_str(),
         "--webp - would write onto the terminal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        testing::RunningProgram program(burnCommand(c.args), c.stdoutPath, c.stdinPath);
        const ProgramResult run = program.wait(std::chrono::seconds(60));
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_NE(run.err.find(c.expected), std::string::npos) << run.err;
    }
    close(side);
    close(terminal);
    EXPECT_EQ(folder.list(), std::vector<std::string>{"desktop.png"});
}

TEST(BurnManners, EarlierRunsFramesAreRefusedOrRemovedWithOverwrite) {
    ScratchFolder folder;
    testing::writeFile(folder.file("desktop.png"),
                       testing::encodePng(testing::patternPicture(16, 16)));
    const std::string frames = folder.file("frames");
    ASSERT_EQ(burn({folder.file("desktop.png"), "-n", "60", "-e", "10", "-o", frames}).exitStatus,
              0);
    // Beside them a file of the user's, and frame files of other forms.
    testing::writeFile(frames + "/notes.txt", std::string("mine"));
    testing::writeFile(frames + "/frame-1.png", std::string("other width"));
    testing::writeFile(frames + "/frame-000010.png", std::string("a wider run's frame 10"));
    // Names of the form without its number are the user's.
    testing::writeFile(frames + "/frame-.png", std::string("mine too"));
    const std::vector<std::string> before = namesIn(frames);

    const ProgramResult refused =
        burn({folder.file("desktop.png"), "-n", "25", "-e", "10", "-o", frames});
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_NE(refused.err.find("holds 6 frame files that this run would not write "
                               "(frame-000010.png ... frame-1.png)"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(namesIn(frames), before);

    // A GIF among the frames is no frame file.
    const ProgramResult replaced = burn({folder.file("desktop.png"), "-n", "25", "-e", "10", "-o",
                                         frames, "--overwrite", "--gif", frames + "/burn.gif"});
    EXPECT_EQ(replaced.exitStatus, 0) << replaced.err;
    EXPECT_EQ(namesIn(frames), (std::vector<std::string>{
                                   "burn.gif", "frame-.png", "frame-00000.png", "frame-00010.png",
                                   "frame-00020.png", "frame-00025.png", "notes.txt"}));
}

// Video tools read frame-%05d.png from 0 without gaps: --number sequence numbers the saved
// frames so, and a folder of the other numbering is an earlier run's.
TEST(BurnManners, SequenceNumbersTheSavedFramesInOrder) {
    ScratchFolder folder;
    testing::writeFile(folder.file("desktop.png"),
                       testing::encodePng(testing::patternPicture(16, 16)));
    const std::string steps = folder.file("steps");
    const std::string sequence = folder.file("sequence");
    ASSERT_EQ(burn({folder.file("desktop.png"), "-n", "7", "-e", "3", "-o", steps}).exitStatus, 0);
    const ProgramResult run = burn(
        {folder.file("desktop.png"), "-n", "7", "-e", "3", "-o", sequence, "--number", "sequence"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::vector<std::string> stepNames = namesIn(steps);
    EXPECT_EQ(stepNames, (std::vector<std::string>{"frame-00000.png", "frame-00003.png",
                                                   "frame-00006.png", "frame-00007.png"}));
    const std::vector<std::string> names = namesIn(sequence);
    ASSERT_EQ(names, (std::vector<std::string>{"frame-00000.png", "frame-00001.png",
                                               "frame-00002.png", "frame-00003.png"}));
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_TRUE(testing::readFile(sequence + "/" + names[i]) ==
                    testing::readFile(steps + "/" + stepNames[i]))
            << names[i];
    }
    const ProgramResult mixed = burn(
        {folder.file("desktop.png"), "-n", "7", "-e", "3", "-o", steps, "--number", "sequence"});
    EXPECT_EQ(mixed.exitStatus, 2);
    EXPECT_NE(mixed.err.find("holds 2 frame files that this run would not write "
                             "(frame-00006.png ... frame-00007.png)"),
              std::string::npos)
        << mixed.err;
}

// Without --fit a photo burns only its top-left corner: a terminal is told once, in a line.
TEST(BurnManners, TerminalHintsAtFitForPhotos) {
    ScratchFolder folder;
    testing::writeFile(
        folder.file("camera.jpg"),
        testing::withExifOrientation(testing::encodeJpeg(testing::patternPicture(1200, 900)), 1));
    testing::writeFile(folder.file("screen.png"),
                       testing::encodePng(testing::patternPicture(1280, 800)));
    testing::writeFile(folder.file("tall.png"),
                       testing::encodePng(testing::patternPicture(800, 1200)));
    testing::writeFile(
        folder.file("small.jpg"),
        testing::withExifOrientation(testing::encodeJpeg(testing::patternPicture(640, 480)), 1));
    const std::string hint = "only its top-left 1024 x 768 is burnt";
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* expected;  // nullptr: no hint
    } cases[] = {
        {"a camera's photo", {"camera.jpg"}, "'camera.jpg' is 1200 x 900, a photo; "},
        {"taller than wide", {"tall.png"}, "'tall.png' is 800 x 1200, not a screen's shape; "},
        {"a screenshot", {"screen.png"}, nullptr},
        {"a photo smaller than the frame", {"small.jpg"}, nullptr},
        {"a photo cropped on purpose", {"camera.jpg", "--fit", "crop"}, nullptr},
    };
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-n", "0", "-o", "frames", "--overwrite"});
        const std::string shown = onTerminal(args);
        if (c.expected == nullptr) {
            EXPECT_EQ(shown.find(hint), std::string::npos) << shown;
        } else {
            EXPECT_NE(shown.find(std::string(c.expected) + hint), std::string::npos) << shown;
        }
    }
    std::filesystem::current_path(before);
}

// A misspelt VARNOLT_SIMD changes nothing of the burn, but is not passed over in silence.
TEST(BurnManners, UnknownSimdLevelIsWarnedOf) {
    ScratchFolder folder;
    testing::writeFile(folder.file("desktop.png"),
                       testing::encodePng(testing::patternPicture(64, 48)));
    const std::vector<std::string> args = {folder.file("desktop.png"), "-n", "30", "--hashes"};
    const ProgramResult plain = burn(args);
    ASSERT_EQ(plain.exitStatus, 0) << plain.err;
    const struct {
        const char* value;
        const char* warning;  // nullptr: none
    } cases[] = {
        {"avx3",
         "varnolt-burn: warning: VARNOLT_SIMD 'avx3' is none of scalar, sse2, ssse3 "
         "and avx2; "},
        {"scalar", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        setenv("VARNOLT_SIMD", c.value, 1);
        const ProgramResult run = burn(args);
        unsetenv("VARNOLT_SIMD");
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.out, plain.out);
        EXPECT_EQ(run.err.rfind(c.warning == nullptr ? "" : c.warning, 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), c.warning == nullptr ? 0 : 1);
    }
}

}  // namespace
}  // namespace varnolt
