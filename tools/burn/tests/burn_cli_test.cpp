// varnolt-burn end to end, started as a program: what a good run writes and prints, and that
// every bad input ends with status 2, one line on standard error and nothing written.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "burn_runs.h"
#include "run_program.h"
#include "test_pictures.h"

namespace varnolt {
namespace {

using testing::burn;
using testing::Bytes;
using testing::namesIn;
using testing::ProgramResult;
using testing::RawPicture;
using testing::ScratchFolder;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

// The hash printed for each frame, checked for the exact "k HASH" form and order.
std::vector<uint64_t> parseHashes(const std::string& out) {
    std::vector<uint64_t> hashes;
    for (const std::string& line : lines(out)) {
        std::string number = std::to_string(hashes.size()) + " ";
        std::string hex = line.substr(std::min(line.size(), number.size()));
        bool wellFormed = line.rfind(number, 0) == 0 && hex.size() == 16 &&
                          hex.find_first_not_of("0123456789abcdef") == std::string::npos;
        if (!wellFormed) {
            ADD_FAILURE() << "bad hash line '" << line << "'";
            return {};
        }
        hashes.push_back(std::stoull(hex, nullptr, 16));
    }
    return hashes;
}

RawPicture framePicture(const Bytes& png) {
    RawPicture frame;
    EXPECT_TRUE(testing::decodeRgb(png, &frame));
    EXPECT_EQ(frame.width, 1024);
    EXPECT_EQ(frame.height, 768);
    return frame;
}

TEST(BurnCli, GoodRunWritesFramesGifAndHashes) {
    ScratchFolder folder;
    RawPicture desktop = testing::patternPicture(1024, 768);
    testing::writeFile(folder.file("desktop.png"), testing::encodePng(desktop));

    // 7 is no multiple of 3: the last frame is saved all the same.
    ProgramResult run = burn({folder.file("desktop.png"), "--frames", "7", "--every", "3", "-o",
                              folder.file("frames"), "--gif", folder.file("burn.gif"), "--hashes"});
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");

    std::vector<uint64_t> hashes = parseHashes(run.out);
    ASSERT_EQ(hashes.size(), 8u) << run.out;
    EXPECT_EQ(folder.list(), (std::vector<std::string>{"burn.gif", "desktop.png", "frames"}));
    EXPECT_EQ(namesIn(folder.file("frames")),
              (std::vector<std::string>{"frame-00000.png", "frame-00003.png", "frame-00006.png",
                                        "frame-00007.png"}));

    // Frame 0 is the desktop itself; the hashes and the saved frames describe the same pixels.
    RawPicture first = framePicture(testing::readFile(folder.file("frames/frame-00000.png")));
    EXPECT_TRUE(first.pixels == desktop.pixels);
    EXPECT_EQ(hashes[0], testing::rgbFrameHash(desktop.pixels));
    RawPicture last = framePicture(testing::readFile(folder.file("frames/frame-00007.png")));
    EXPECT_EQ(hashes[7], testing::rgbFrameHash(last.pixels));
    EXPECT_NE(hashes[7], hashes[0]);

    EXPECT_EQ(testing::gifFrameCount(testing::readFile(folder.file("burn.gif"))), 4);

    // The same picture burns the same way, named the old way, and without a picture output
    // nothing is written.
    ProgramResult again = burn({"--frames=7", "--hashes", "--desktop", folder.file("desktop.png")});
    EXPECT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_EQ(again.out, run.out);
    EXPECT_EQ(folder.list(), (std::vector<std::string>{"burn.gif", "desktop.png", "frames"}));

    // --frames 0 saves frame 0.
    ProgramResult still =
        burn({folder.file("desktop.png"), "-n", "0", "-o", folder.file("still"), "--hashes"});
    EXPECT_EQ(still.exitStatus, 0) << still.err;
    EXPECT_EQ(parseHashes(still.out), std::vector<uint64_t>{hashes[0]});
    EXPECT_EQ(namesIn(folder.file("still")), std::vector<std::string>{"frame-00000.png"});
}

TEST(BurnCli, BadInputEndsWithStatusTwoAndWritesNothing) {
    ScratchFolder folder;
    testing::writeFile(folder.file("good.png"),
                       testing::encodePng(testing::patternPicture(64, 48)));
    Bytes png = testing::encodePng(testing::patternPicture(64, 48));
    png.resize(png.size() / 2);
    testing::writeFile(folder.file("cut.png"), png);
    testing::writeFile(folder.file("notes.txt"), std::string("not a picture\n"));
    std::filesystem::create_directory(folder.file("folder"));
    std::filesystem::create_symlink("gone.gif", folder.file("dangling.gif"));
    std::filesystem::create_symlink("gone", folder.file("dangling"));
    std::filesystem::create_hard_link(folder.file("good.png"), folder.file("linked"));
    std::filesystem::create_symlink("good.png", folder.file("alias.raw"));
    // An earlier run's frames: 0 and 600 of a 600-frame run.
    std::filesystem::create_directory(folder.file("old"));
    testing::writeFile(folder.file("old/frame-00000.png"),
                       testing::encodePng(testing::patternPicture(8, 8)));
    testing::writeFile(folder.file("old/frame-00600.png"), std::string("earlier"));
    testing::writeFile(folder.file("old/notes.txt"), std::string("kept"));
    std::filesystem::create_symlink("frame-00600.png", folder.file("old/frame-link.gif"));
    const std::vector<std::string> inputs = {"alias.raw",    "cut.png",   "dangling",
                                             "dangling.gif", "folder",    "good.png",
                                             "linked",       "notes.txt", "old"};
    const std::vector<std::string> oldFrames = {"frame-00000.png", "frame-00600.png",
                                                "frame-link.gif", "notes.txt"};

    const std::string good = folder.file("good.png");
    const std::string out = folder.file("frames");
    const std::string gif = folder.file("burn.gif");
    const std::string old = folder.file("old");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"count not a number",
         {"--desktop", good, "--frames", "many", "--out", out},
         "--frames must be a whole number"},
        {"zero every", {good, "--every", "0", "--gif", gif}, "--every must be"},
        {"no picture named", {"--out", out}, "no picture given"},
        {"missing picture", {folder.file("gone.png"), "--out", out, "--gif", gif}, "cannot open"},
        {"truncated picture", {folder.file("cut.png"), "--out", out, "--gif", gif}, "is truncated"},
        {"text as picture",
         {folder.file("notes.txt"), "--out", out, "--gif", gif},
         "is not a PNG, JPEG or BMP picture"},
        {"folder as picture", {folder.file("folder"), "--out", out}, "is a folder"},
        {"empty standard input as picture", {"-", "--out", out}, "'standard input' is empty"},
        {"out is a file",
         {good, "--out", folder.file("notes.txt"), "--gif", gif},
         "it is not a folder"},
        {"out inside a file", {good, "--out", folder.file("notes.txt/frames")}, "cannot"},
        {"out in a missing folder",
         {good, "--out", folder.file("no/frames")},
         "cannot create folder"},
        // The frame folder is made before the GIF is refused, and must go again.
        {"gif in a missing folder",
         {good, "--out", out, "--gif", folder.file("no/burn.gif")},
         "cannot write"},
        {"gif is a folder", {good, "--out", out, "--gif", folder.file("folder")}, "it is a folder"},
        // The user's own empty folder stays, though the run leaves nothing in it.
        {"gif in a missing folder, frames into the user's empty folder",
         {good, "--out", folder.file("folder"), "--gif", folder.file("no/burn.gif")},
         "cannot write"},
        {"gif is a link to a frame file",
         {good, "-o", old, "-n", "600", "-e", "600", "--gif", folder.file("old/frame-link.gif")},
         "is a frame file of --out"},
        {"gif is a link to nothing",
         {good, "--out", out, "--gif", folder.file("dangling.gif")},
         "it is a link to 'gone.gif', which does not exist"},
        {"out is a link to nothing",
         {good, "--out", folder.file("dangling")},
         "it is a link to 'gone', which does not exist"},
        {"gif followed by an option",
         {good, "--gif", "--out", out},
         "--gif needs a value, not the option '--out'"},
        {"nothing to save", {good, "--frames", "3"}, "nothing to save"},
        {"gif is the picture",
         {good, "--out", out, "--gif", folder.file("linked")},
         "--gif '" + folder.file("linked") + "' is the picture itself"},
        {"webp is another name of the picture",
         {good, "--webp", folder.file("linked")},
         "is the picture itself"},
        {"raw is a link to the picture",
         {good, "--raw", folder.file("alias.raw")},
         "is the picture itself"},
        {"two outputs in one file",
         {good, "--gif", folder.file("burn"), "--webp", out + "/../burn"},
         "--gif and --webp name one file"},
        {"picture among the frames",
         {folder.file("old/frame-00000.png"), "-o", old, "-n", "600"},
         "the picture is one of the frame files in --out"},
        {"gif among the frames",
         {good, "-o", old, "-n", "600", "--gif", folder.file("old/frame-00030.png")},
         "is the name of a PNG picture"},
        {"an earlier run's frames",
         {good, "-o", old, "-n", "90"},
         "holds 1 frame file that this run would not write (frame-00600.png), an earlier "
         "run's; give --overwrite to remove them"},
        {"a WebP longer than its timestamps hold",
         {good, "--frames", "2147483647", "--webp", folder.file("burn.webp")},
         "--webp holds at most 128849018 frames of burn (24 days), the last one's time included, "
         "not --frames 2147483647 with --every 30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramResult run = burn(c.args);
        ASSERT_TRUE(run.exited) << "signal " << run.signal;
        EXPECT_EQ(run.exitStatus, 2);
        std::vector<std::string> errLines = lines(run.err);
        ASSERT_EQ(errLines.size(), 1u) << run.err;
        EXPECT_EQ(errLines[0].rfind("varnolt-burn: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.expected), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(folder.list(), inputs);
        EXPECT_EQ(namesIn(old), oldFrames);
        EXPECT_TRUE(std::filesystem::is_empty(folder.file("folder")));
    }
}

TEST(BurnCli, FailedWriteOfHashesIsReported) {
    ScratchFolder folder;
    testing::writeFile(folder.file("good.png"), testing::encodePng(testing::patternPicture(8, 8)));
    testing::RunningProgram program(
        {VARNOLT_BURN_PATH, "--desktop", folder.file("good.png"), "--frames", "2000", "--hashes",
         "--gif", folder.file("burn.gif")},
        "/dev/full");
    ProgramResult run = program.wait(std::chrono::seconds(60));
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(lines(run.err).size(), 1u) << run.err;
    EXPECT_NE(run.err.find("cannot write the hashes: No space left on device"), std::string::npos)
        << run.err;
    EXPECT_EQ(folder.list(), (std::vector<std::string>{"good.png"}));
}

// The help, longer than stdio's buffer, once ended 0 into a full or closed standard output.
TEST(BurnCli, FailedWriteOfHelpOrVersionEndsWithStatusOne) {
    for (const char* option : {"--help", "--version"}) {
        for (const std::string& out : {std::string("/dev/full"), testing::kStdoutClosed}) {
            SCOPED_TRACE(std::string(option) + " into " + out);
            testing::RunningProgram program({VARNOLT_BURN_PATH, option}, out);
            ProgramResult run = program.wait(std::chrono::seconds(60));
            ASSERT_TRUE(run.exited);
            EXPECT_EQ(run.exitStatus, 1);
        }
    }
}

TEST(BurnCli, InterruptedRunLeavesOnlyCompleteFiles) {
    ScratchFolder folder;
    testing::writeFile(folder.file("good.png"),
                       testing::encodePng(testing::patternPicture(300, 200)));
    const std::string frames = folder.file("frames");
    testing::RunningProgram program({VARNOLT_BURN_PATH, folder.file("good.png"), "--frames",
                                     "2000000000", "--every", "1", "--out", frames, "--gif",
                                     folder.file("burn.gif"), "--hashes"});
    ASSERT_TRUE(testing::pollUntil(
        [&] { return std::filesystem::exists(frames + "/frame-0000000002.png"); },
        std::chrono::seconds(60)));
    program.sendSignal(SIGINT);
    ProgramResult run = program.wait(std::chrono::seconds(60));
    EXPECT_FALSE(run.timedOut);
    EXPECT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.exitStatus, 128 + SIGINT) << run.err;
    // The hashes printed so far end with a whole line.
    ASSERT_FALSE(run.out.empty());
    EXPECT_EQ(run.out.back(), '\n');
    EXPECT_GE(parseHashes(run.out).size(), 3u);

    EXPECT_EQ(folder.list(), (std::vector<std::string>{"frames", "good.png"}));
    for (const auto& entry : std::filesystem::directory_iterator(frames)) {
        SCOPED_TRACE(entry.path().string());
        EXPECT_EQ(entry.path().filename().string().rfind("frame-", 0), 0u);
        framePicture(testing::readFile(entry.path().string()));
    }
}

}  // namespace
}  // namespace varnolt
