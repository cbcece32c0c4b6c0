// The outputs of a run are refused when one is the picture, a frame file of --out, or another
// output under a second name; files that do not exist yet are told apart by their folder and
// name.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "file_identity.h"
#include "frame_folder.h"
#include "outputs_apart.h"
#include "test_pictures.h"

namespace varnolt {
namespace {

using testing::ScratchFolder;

// One scratch folder is set up first and shared by the whole table of cases, so every file, link
// and folder that a case relies on has to exist before the loop starts.
TEST(OutputsApart, OneFileUnderTwoNamesIsRefused) {
    ScratchFolder folder;
    const auto at = [&](const std::string& name) { return folder.file(name); };
    testing::writeFile(at("desktop.png"), std::string("picture"));
    testing::writeFile(at("a.gif"), std::string("old"));
    // A hard link gives one file a second, equal name, so comparing resolved path texts cannot
    // show that the two are the same. The set-up steps use ASSERT because the cases below mean
    // nothing without the links.
    ASSERT_EQ(link(at("a.gif").c_str(), at("b.gif").c_str()), 0);
    ASSERT_EQ(link(at("desktop.png").c_str(), at("desktop-too.png").c_str()), 0);
    // The target is relative and is resolved from the link's own folder, so it reaches a.gif in
    // the scratch folder whatever the working directory.
    std::filesystem::create_symlink("a.gif", at("link.gif"));
    std::filesystem::create_directory(at("sub"));
    // Gives sub a second path, so that a file not yet created can be named through either one.
    std::filesystem::create_directory_symlink("sub", at("sub-link"));
    std::filesystem::create_directory(at("frames"));
    // An earlier run's frame, which this run (frames 0, 2 and 4) would not write.
    testing::writeFile(at("frames/frame-00007.png"), std::string("frame"));
    FrameFolder frames;
    std::string error;
    // Prepared after frame-00007.png was written, so the folder already holds a frame outside this
    // run's schedule when it is taken over.
    ASSERT_TRUE(frames.prepare(at("frames"), FrameSchedule(4, 2), Numbering::Steps, &error))
        << error;

    // A null picture and a null refusal mean different things: the first withholds the picture's
    // identity from the check, the second expects the outputs to be accepted.
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, std::string>> outputs;
        const char* picture;  // relative to the folder, or null: of no known identity
        const char* refusal;  // a part of the reason, or null: accepted
    };
    // Names such as sub/new, new.webp and no/x are left uncreated on purpose: they have no
    // identity of their own to compare. A refusal names the two options in the order in which the
    // case lists them.
    const Case cases[] = {
        {"distinct files, existing and not",
         {{"--gif", at("a.gif")}, {"--webp", at("new.webp")}, {"--raw", at("sub/new")}},
         "desktop.png",
         nullptr},
        {"one name in two folders",
         {{"--gif", at("sub/new")}, {"--webp", at("new")}},
         "desktop.png",
         nullptr},
        {"a hard link",
         {{"--gif", at("a.gif")}, {"--webp", at("b.gif")}},
         "desktop.png",
         "--gif and --webp name one file"},
        {"a symbolic link",
         {{"--gif", at("link.gif")}, {"--raw", at("a.gif")}},
         "desktop.png",
         "--gif and --raw name one file"},
        {"a new file spelt with a dot",
         {{"--y4m", at("sub/new")}, {"--raw", at("sub/./new")}},
         "desktop.png",
         "--y4m and --raw name one file"},
        {"a new file through a linked folder",
         {{"--gif", at("sub-link/new")}, {"--y4m", at("sub/new")}},
         "desktop.png",
         "--gif and --y4m name one file"},
        {"a new file in a missing folder",
         {{"--webp", at("no/x")}, {"--raw", at("no/../no/x")}},
         "desktop.png",
         "--webp and --raw name one file"},
        {"the picture under another name",
         {{"--webp", at("desktop-too.png")}},
         "desktop.png",
         "is the picture itself"},
        {"the picture of no known identity", {{"--webp", at("desktop.png")}}, nullptr, nullptr},
        {"a frame file this run writes",
         {{"--gif", at("frames/frame-00002.png")}},
         "desktop.png",
         "is a frame file of --out"},
        {"an earlier run's frame file",
         {{"--raw", at("frames/frame-00007.png")}},
         "desktop.png",
         "is a frame file of --out"},
        {"the picture is a frame file",
         {},
         "frames/frame-00007.png",
         "the picture is one of the frame files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<NamedOutput> outputs;
        for (const auto& [option, path] : c.outputs) {
            outputs.push_back(NamedOutput{option, path});
        }
        // Stays unused when the case names no picture; the check then gets a null pointer, not an
        // empty identity.
        FileIdentity picture;
        if (c.picture != nullptr) {
            ASSERT_TRUE(identityOf(at(c.picture), &picture));
        }
        // The string is shared by all cases, so a reason left by an earlier refusal could
        // otherwise satisfy the search below.
        error.clear();
        const bool apart =
            checkOutputsApart(outputs, c.picture != nullptr ? &picture : nullptr, &frames, &error);
        if (c.refusal == nullptr) {
            EXPECT_TRUE(apart) << error;
        } else {
            EXPECT_FALSE(apart);
            // Only a part of the reason is compared, which leaves the paths and the rest of the
            // wording free to change.
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
        }
    }
}

}  // namespace
}  // namespace varnolt
