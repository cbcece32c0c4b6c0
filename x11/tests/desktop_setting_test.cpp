// grabDesktopImages as the daemon's two files give it, and the order they are read in.
#include "desktop_setting.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace varnolt {
namespace {

// Checks how one yes-or-no setting is found in X resource text and how the answers of two files
// are combined. The first test hands strings straight to grabDesktopImagesIn, which gives true,
// false or nothing at all. The other two write real files and call grabDesktopImages with a home
// folder and an app-defaults path. Their folders carry the process id, so test runs going on at
// the same time do not write over each other.
TEST(DesktopSetting, ReadsTheSettingFromEitherFile) {
    struct Case {
        const char* name;
        const char* text;
        // No value is not the same as false: it means the text does not settle the matter, which
        // lets grabDesktopImages go on to the app-defaults.
        std::optional<bool> value;
    };
    const Case cases[] = {
        {"user file, on", "mode:\t\tone\ngrabDesktopImages:\tTrue\nlock:\tFalse\n", true},
        {"user file, off", "grabDesktopImages:\tFalse\n", false},
        {"app-defaults wildcard", "*grabDesktopImages:\t\tFalse\n", false},
        {"app-defaults class", "XScreenSaver.grabDesktopImages: on\n", true},
        {"any case, yes and 1", "grabdesktopimages: YES\n", true},
        {"0", "grabDesktopImages: 0\n", false},
        {"the last line wins", "grabDesktopImages: True\ngrabDesktopImages: False\n", false},
        {"spaces and a CR", "  grabDesktopImages  :  True \r\n", true},
        {"not named", "grabVideoFrames: True\nchooseRandomImages: True\n", std::nullopt},
        {"a longer name", "noGrabDesktopImages: True\n", std::nullopt},
        {"a comment", "! grabDesktopImages: True\n# grabDesktopImages: True\n", std::nullopt},
        {"no truth value", "grabDesktopImages: maybe\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(grabDesktopImagesIn(c.text), c.value);
    }
}

TEST(DesktopSetting, TheUsersFileComesFirstAndOffIsTheDefault) {
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) /
                                         ("desktop_setting." + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "home");
    const std::string home = (folder / "home").string();
    const std::string appDefaults = (folder / "XScreenSaver").string();
    // The stream is a temporary that truncates on opening and closes at the end of the statement,
    // so the next call reads the new text alone.
    auto write = [](const std::string& path, const char* text) { std::ofstream(path) << text; };

    // Must run before the first write, as false is expected here because neither file exists. The
    // later steps build on the files left by the earlier ones.
    EXPECT_FALSE(grabDesktopImages(home, appDefaults)) << "neither file";
    write(appDefaults, "*grabDesktopImages: True\n");
    EXPECT_TRUE(grabDesktopImages(home, appDefaults)) << "the app-defaults alone";
    EXPECT_TRUE(grabDesktopImages("", appDefaults)) << "no home";
    write(home + "/.xscreensaver", "mode: one\n");
    EXPECT_TRUE(grabDesktopImages(home, appDefaults)) << "a user file that does not say";
    write(home + "/.xscreensaver", "grabDesktopImages: False\n");
    EXPECT_FALSE(grabDesktopImages(home, appDefaults)) << "the user's word over the default";
    std::filesystem::remove_all(folder);
}

// A ~/.xscreensaver that is no plain file counts as absent and is never waited on or read
// whole; the app-defaults' "on" shows where it was passed over.
TEST(DesktopSetting, AUserFileThatIsNoPlainFileIsPassedOver) {
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) /
                                         ("desktop_setting_odd." + std::to_string(getpid()));
    const std::string appDefaults = (folder / "XScreenSaver").string();
    std::filesystem::create_directories(folder);
    std::ofstream(appDefaults) << "*grabDesktopImages: True\n";
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        // True means the app-defaults answered, false that .xscreensaver itself was read. The last
        // case is a plain file and so the one that expects false.
        bool grab;
    };
    // Puts the setting 200000 bytes into the file: a reader that gave up earlier would miss it and
    // answer with the app-defaults' True.
    const std::string longFile(200000, '\n');
    const Case cases[] = {
        {"a folder", [](const auto& p) { std::filesystem::create_directory(p); }, true},
        {"a FIFO nobody writes", [](const auto& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         true},
        {"endless zeros", [](const auto& p) { std::filesystem::create_symlink("/dev/zero", p); },
         true},
        {"the setting after many lines",
         [&](const auto& p) { std::ofstream(p) << longFile << "grabDesktopImages: False\n"; },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path home = folder / "home";
        std::filesystem::create_directories(home);
        // Needs a free name, since mkfifo and create_symlink fail on one that exists; hence the
        // home folder is made and removed for each case.
        c.make(home / ".xscreensaver");
        EXPECT_EQ(grabDesktopImages(home.string(), appDefaults), c.grab);
        // Removes the link to /dev/zero itself and does not follow it.
        std::filesystem::remove_all(home);
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace varnolt
