// varnolt-burn end to end, started as a program: what a good run writes and prints, and that
// every bad input ends with status 2, one line on standard error and nothing written.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "run_program.h"
#include "test_pictures.h"

namespace varnolt {
namespace {

using testing::Bytes;
using testing::ProgramResult;
using testing::RawPicture;
using testing::ScratchFolder;

ProgramResult burn(std::vector<std::string> args) {
    args.insert(args.begin(), VARNOLT_BURN_PATH);
    return testing::runProgram(args);
}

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

    ProgramResult run = burn({"--desktop", folder.file("desktop.png"), "--frames", "4", "--every",
                              "2", "--out", folder.file("frames"), "--gif",
                              folder.file("burn.gif"), "--hashes"});
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");

    std::vector<uint64_t> hashes = parseHashes(run.out);
    ASSERT_EQ(hashes.size(), 5u) << run.out;
    EXPECT_EQ(folder.list(), (std::vector<std::string>{"burn.gif", "desktop.png", "frames"}));
    std::vector<std::string> frames;
    for (const auto& entry : std::filesystem::directory_iterator(folder.file("frames"))) {
        frames.push_back(entry.path().filename().string());
    }
    std::sort(frames.begin(), frames.end());
    EXPECT_EQ(frames, (std::vector<std::string>{"frame-00000.png", "frame-00002.png",
                                                "frame-00004.png"}));

    // Frame 0 is the desktop itself; the hashes and the saved frames describe the same pixels.
    RawPicture first = framePicture(testing::readFile(folder.file("frames/frame-00000.png")));
    EXPECT_TRUE(first.pixels == desktop.pixels);
    EXPECT_EQ(hashes[0], testing::rgbFrameHash(desktop.pixels));
    RawPicture last = framePicture(testing::readFile(folder.file("frames/frame-00004.png")));
    EXPECT_EQ(hashes[4], testing::rgbFrameHash(last.pixels));
    EXPECT_NE(hashes[4], hashes[0]);

    EXPECT_EQ(testing::gifFrameCount(testing::readFile(folder.file("burn.gif"))), 3);

    // The same picture burns the same way, and without --out or --gif nothing is written.
    ProgramResult again =
        burn({"--frames=4", "--hashes", "--desktop", folder.file("desktop.png")});
    EXPECT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_EQ(again.out, run.out);
    EXPECT_EQ(folder.list(), (std::vector<std::string>{"burn.gif", "desktop.png", "frames"}));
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
    const std::vector<std::string> inputs = {"cut.png", "dangling.gif", "folder", "good.png",
                                             "notes.txt"};

    const std::string good = folder.file("good.png");
    const std::string out = folder.file("frames");
    const std::string gif = folder.file("burn.gif");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"count not a number", {"--desktop", good, "--frames", "many", "--out", out},
         "--frames must be a positive whole number"},
        {"zero every", {"--desktop", good, "--every", "0", "--gif", gif}, "--every must be"},
        {"no picture named", {"--out", out}, "--desktop PICTURE is required"},
        {"missing picture", {"--desktop", folder.file("gone.png"), "--out", out, "--gif", gif},
         "cannot open"},
        {"truncated picture", {"--desktop", folder.file("cut.png"), "--out", out, "--gif", gif},
         "is truncated"},
        {"text as picture",
         {"--desktop", folder.file("notes.txt"), "--out", out, "--gif", gif},
         "is not a PNG, JPEG or BMP picture"},
        {"folder as picture", {"--desktop", folder.file("folder"), "--out", out},
         "is a folder"},
        {"out is a file", {"--desktop", good, "--out", folder.file("notes.txt"), "--gif", gif},
         "it is not a folder"},
        {"out inside a file", {"--desktop", good, "--out", folder.file("notes.txt/frames")},
         "cannot"},
        {"out in a missing folder", {"--desktop", good, "--out", folder.file("no/frames")},
         "cannot create folder"},
        // The frame folder is made before the GIF is refused, and must go again.
        {"gif in a missing folder",
         {"--desktop", good, "--out", out, "--gif", folder.file("no/burn.gif")},
         "cannot write"},
        {"gif is a folder", {"--desktop", good, "--out", out, "--gif", folder.file("folder")},
         "it is a folder"},
        {"gif is a link to nothing",
         {"--desktop", good, "--out", out, "--gif", folder.file("dangling.gif")},
         "it is a link to 'gone.gif', which does not exist"},
        {"out is a link to nothing", {"--desktop", good, "--out", folder.file("dangling.gif")},
         "it is a link to 'gone.gif', which does not exist"},
        {"gif followed by an option", {"--desktop", good, "--gif", "--out", out},
         "--gif needs a value, not the option '--out'"},
        {"nothing to save", {"--desktop", good, "--frames", "3"}, "nothing to save"},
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
        EXPECT_TRUE(std::filesystem::is_empty(folder.file("folder")));
    }
}

TEST(BurnCli, FailedWriteOfHashesIsReported) {
    ScratchFolder folder;
    testing::writeFile(folder.file("good.png"),
                       testing::encodePng(testing::patternPicture(8, 8)));
    testing::RunningProgram program({VARNOLT_BURN_PATH, "--desktop", folder.file("good.png"),
                                     "--frames", "2000", "--hashes", "--gif",
                                     folder.file("burn.gif")},
                                    "/dev/full");
    ProgramResult run = program.wait(std::chrono::seconds(60));
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(lines(run.err).size(), 1u) << run.err;
    EXPECT_NE(run.err.find("cannot write the hashes: No space left on device"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(folder.list(), (std::vector<std::string>{"good.png"}));
}

TEST(BurnCli, InterruptedRunLeavesOnlyCompleteFiles) {
    ScratchFolder folder;
    testing::writeFile(folder.file("good.png"),
                       testing::encodePng(testing::patternPicture(300, 200)));
    const std::string frames = folder.file("frames");
    testing::RunningProgram program({VARNOLT_BURN_PATH, "--desktop", folder.file("good.png"),
                                     "--frames", "2000000000", "--every", "1", "--out", frames,
                                     "--gif", folder.file("burn.gif"), "--hashes"});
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
