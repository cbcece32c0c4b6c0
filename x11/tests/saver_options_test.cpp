// varnolt's command line: where it draws, with one dash or two, and what it refuses.
#include "saver_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnolt {
namespace {

// Feeds argument lists and a value for the XSCREENSAVER_WINDOW variable to the parser and checks
// the options it fills in, or the reason it gives for refusing. parse puts the program's name in
// front, so the cases list just what follows it. It also passes the variable's value as a
// parameter, so the tests do not depend on the environment they run in. parseWindowId is checked
// by itself first, and the later tests then cover ids that come from an option or from the
// variable.
bool parse(std::vector<const char*> args, const char* xscreensaverWindow, SaverOptions* options,
           std::string* error) {
    args.insert(args.begin(), "varnolt");
    return parseSaverOptions(static_cast<int>(args.size()), args.data(), xscreensaverWindow,
                             options, error);
}

TEST(WindowId, ReadsHexAndDecimalAndRefusesTheRest) {
    struct Case {
        const char* text;
        std::optional<unsigned long> id;
    };
    // An id is 1 to 4294967295, the range of 32 bits, so 0xffffffff passes and 0x100000000 does
    // not. Blanks and signs are listed because the C library's number parsers accept them in
    // front. The longest number does not fit in 64 bits either, so overflow has to be noticed and
    // not wrapped.
    const Case cases[] = {
        {"0x1a00007", 0x1a00007},     {"0X1A00007", 0x1a00007},
        {"27262983", 27262983},       {"0xffffffff", 0xffffffff},
        {"4294967295", 4294967295},   {"0x100000000", std::nullopt},
        {"4294967296", std::nullopt}, {"0", std::nullopt},
        {"0x0", std::nullopt},        {"0x", std::nullopt},
        {"", std::nullopt},           {" 12", std::nullopt},
        {"12 ", std::nullopt},        {"-12", std::nullopt},
        {"+12", std::nullopt},        {"0x12g", std::nullopt},
        {"1e3", std::nullopt},        {"99999999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseWindowId(c.text), c.id);
    }
}

TEST(SaverOptions, ChoosesWhereToDraw) {
    struct Case {
        const char* name;
        std::vector<const char*> args;
        // Null stands for a variable that is not set; an empty string must give the same result.
        const char* xscreensaverWindow;
        Target target;
        unsigned long windowId;
    };
    // The order of precedence is --window-id, then the variable, then --root or --fullscreen, and
    // last a window of its own. The ids are written in both bases on purpose: 4194305 is 0x400001
    // and 6291459 is 0x600003.
    const Case cases[] = {
        {"nothing: a window of its own", {}, nullptr, Target::Window, 0},
        {"--window", {"--window"}, nullptr, Target::Window, 0},
        {"-window", {"-window"}, nullptr, Target::Window, 0},
        {"--root", {"--root"}, nullptr, Target::Root, 0},
        {"-root", {"-root"}, nullptr, Target::Root, 0},
        {"--fullscreen", {"--fullscreen"}, nullptr, Target::Fullscreen, 0},
        {"--window-id hex", {"--window-id", "0x400001"}, nullptr, Target::WindowId, 0x400001},
        {"-window-id decimal", {"-window-id", "4194305"}, nullptr, Target::WindowId, 0x400001},
        {"--window-id=", {"--window-id=0x400001"}, nullptr, Target::WindowId, 0x400001},
        {"the daemon's variable, hex", {}, "0x600003", Target::WindowId, 0x600003},
        {"XSecureLock: -root and the variable in decimal",
         {"-root"},
         "6291459",
         Target::WindowId,
         0x600003},
        {"the variable over --fullscreen",
         {"--fullscreen"},
         "0x600003",
         Target::WindowId,
         0x600003},
        {"the settings' preview: --window-id over the variable",
         {"--window-id", "0x400001"},
         "0x600003",
         Target::WindowId,
         0x400001},
        {"an empty variable is none", {"-root"}, "", Target::Root, 0},
        {"--window-id over --root",
         {"--root", "--window-id", "0x400001"},
         nullptr,
         Target::WindowId,
         0x400001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaverOptions options;
        std::string error;
        ASSERT_TRUE(parse(c.args, c.xscreensaverWindow, &options, &error)) << error;
        EXPECT_EQ(options.target, c.target);
        // Stays 0 for every target but WindowId.
        EXPECT_EQ(options.windowId, c.windowId);
    }
}

TEST(SaverOptions, TakesThePictureTheHeldFrameAndTheDisplay) {
    SaverOptions options;
    std::string error;
    // Mixes the accepted spellings: one dash or two, and the value as the next argument or after
    // an equals sign.
    ASSERT_TRUE(parse({"-desktop", "a.png", "--hold-frame=300", "--display", ":5"}, nullptr,
                      &options, &error))
        << error;
    EXPECT_EQ(options.desktopPath, "a.png");
    EXPECT_EQ(options.holdFrame, 300);
    EXPECT_EQ(options.display, ":5");
    // Frame 0 is a valid frame to hold, the lowest one, as -1 is refused further down.
    ASSERT_TRUE(parse({"--hold-frame", "0"}, nullptr, &options, &error));
    EXPECT_EQ(options.holdFrame, 0);
    // Parses into the object used above, so a call without --hold-frame must leave no held frame
    // over from an earlier one.
    ASSERT_TRUE(parse({}, nullptr, &options, &error));
    EXPECT_FALSE(options.holdFrame);
}

TEST(SaverOptions, HelpAndVersionNeedNothingElseRight) {
    SaverOptions options;
    std::string error;
    // The value x is wrong for --hold-frame and comes before --help, so the parser may not give up
    // at the first error before it has looked for --help.
    ASSERT_TRUE(parse({"--hold-frame", "x", "--help"}, nullptr, &options, &error));
    EXPECT_TRUE(options.help);
    // The same holds for a bad variable: --version still has to succeed.
    ASSERT_TRUE(parse({"-version"}, "not an id", &options, &error));
    EXPECT_TRUE(options.version);
    // rfind with position 0 asks whether the text starts with the name and a blank.
    EXPECT_EQ(saverVersion().rfind("varnolt ", 0), 0u);
    // Keeps the usage text complete: options, the variable, the daemon's setting, the signal and
    // the exit status must all be named in it.
    for (const char* option : {"--window-id", "--root", "--fullscreen", "--window", "--desktop",
                               "--hold-frame", "--display", "--version", "XSCREENSAVER_WINDOW",
                               "grabDesktopImages", "SIGUSR1", "Exit status"}) {
        EXPECT_NE(std::string(saverUsage()).find(option), std::string::npos) << option;
    }
}

TEST(SaverOptions, RefusesABadCommandLineWithAReason) {
    struct Case {
        const char* name;
        std::vector<const char*> args;
        const char* xscreensaverWindow;
        // A part of the message that must occur in it, so the wording around it can change without
        // breaking the case.
        const char* reason;
    };
    // The -1 is taken as the value of --hold-frame and refused as a number, not mistaken for
    // another option. 2147483648 is one more than a signed 32-bit integer holds. An option with an
    // empty value, as in --desktop=, gets a reason of its own.
    const Case cases[] = {
        {"unknown option", {"--frobnicate"}, nullptr, "unknown option '--frobnicate'"},
        {"an argument", {"picture.png"}, nullptr, "unexpected argument 'picture.png'"},
        {"a lone dash", {"-"}, nullptr, "unexpected argument '-'"},
        {"a window id that is none",
         {"--window-id", "window"},
         nullptr,
         "--window-id must be a window id"},
        {"window id 0", {"--window-id", "0"}, nullptr, "not '0'"},
        {"no window id", {"--window-id"}, nullptr, "--window-id needs a value"},
        {"a bad variable", {}, "0xzz", "$XSCREENSAVER_WINDOW must be a window id, not '0xzz'"},
        {"a negative frame", {"--hold-frame", "-1"}, nullptr, "--hold-frame must be"},
        {"too far a frame", {"--hold-frame", "2147483648"}, nullptr, "--hold-frame must be"},
        {"an empty picture", {"--desktop="}, nullptr, "--desktop needs a picture file"},
        {"a value for a switch", {"--root=1"}, nullptr, "--root takes no value"},
        {"an empty display", {"--display", ""}, nullptr, "--display needs a display name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaverOptions options;
        std::string error;
        EXPECT_FALSE(parse(c.args, c.xscreensaverWindow, &options, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // A reason has to stay on one line.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace varnolt
