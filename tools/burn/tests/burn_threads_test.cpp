// PNG frames and hash lines made on several threads are those of one: the same files byte for
// byte and the same lines in the same order, whatever the cores; and --png-level trades time for
// size without touching a pixel.
#include <filesystem>

#include <sched.h>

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

// Runs the program confined to the first core this test may use, as taskset would.
ProgramResult burnOnOneCore(const std::vector<std::string>& args) {
    cpu_set_t all;
    CPU_ZERO(&all);
    EXPECT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    EXPECT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    ProgramResult run = burn(args);
    EXPECT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    return run;
}

TEST(BurnThreads, OneCoreAndManyWriteTheSameBytes) {
    ScratchFolder folder;
    testing::writeFile(folder.file("desktop.png"),
                       testing::encodePng(testing::patternPicture(1024, 768)));
    auto args = [&](const std::string& dir) {
        return std::vector<std::string>{
            folder.file("desktop.png"), "-n", "60", "-e", "3", "-o", folder.file(dir), "--hashes"};
    };
    ProgramResult one = burnOnOneCore(args("one"));
    ProgramResult many = burn(args("many"));
    ASSERT_EQ(one.exitStatus, 0) << one.err;
    ASSERT_EQ(many.exitStatus, 0) << many.err;
    EXPECT_EQ(many.out, one.out);
    EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 61);
    const std::vector<std::string> names = namesIn(folder.file("one"));
    EXPECT_EQ(names.size(), 21u);
    ASSERT_EQ(namesIn(folder.file("many")), names);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(testing::readFile(folder.file("one/" + name)) ==
                    testing::readFile(folder.file("many/" + name)));
    }
}

TEST(BurnThreads, PngLevelChangesTheSizeNotThePixels) {
    ScratchFolder folder;
    testing::writeFile(folder.file("desktop.png"),
                       testing::encodePng(testing::patternPicture(1024, 768)));
    RawPicture reference;
    std::size_t previousSize = 0;
    // From the largest files to the smallest.
    for (const char* level : {"0", "1", "9"}) {
        SCOPED_TRACE(level);
        const std::string dir = folder.file(std::string("level") + level);
        ProgramResult run = burn(
            {folder.file("desktop.png"), "-n", "20", "-e", "20", "-o", dir, "--png-level", level});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        const Bytes file = testing::readFile(dir + "/frame-00020.png");
        RawPicture frame;
        ASSERT_TRUE(testing::decodeRgb(file, &frame));
        if (previousSize == 0) {
            reference = frame;
        } else {
            EXPECT_LT(file.size(), previousSize);
            EXPECT_TRUE(frame.pixels == reference.pixels);
        }
        previousSize = file.size();
    }
}

}  // namespace
}  // namespace varnolt
