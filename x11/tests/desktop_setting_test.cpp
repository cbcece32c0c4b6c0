// grabDesktopImages as the daemon's two files give it, and the order they are read in.
#include "desktop_setting.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace varnolt {
namespace {

TEST(DesktopSetting, ReadsTheSettingFromEitherFile) {
    struct Case {
        const char* name;
        const char* text;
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
    auto write = [](const std::string& path, const char* text) { std::ofstream(path) << text; };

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

}  // namespace
}  // namespace varnolt
