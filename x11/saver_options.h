// The command line of varnolt, the X11 screen saver: where to draw, what to burn, and the
// window id text the daemons pass; kept free of I/O so that it is tested on its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace varnolt {

// Where the burn is shown.
enum class Target {
    WindowId,    // a window the caller made (--window-id, $XSCREENSAVER_WINDOW)
    Root,        // the root window, or the virtual root that a window manager puts over it
    Fullscreen,  // windows of its own over every monitor, ended by the keyboard or the mouse
    Window,      // a window of its own, for trying it
};

struct SaverOptions {
    Target target = Target::Window;
    unsigned long windowId = 0;  // for Target::WindowId
    std::string display;         // empty: $DISPLAY
    std::string desktopPath;     // empty: the screenshot, the wallpaper or the sample desktop
    std::optional<int64_t> holdFrame;
    bool help = false;
    bool version = false;
};

// The largest --hold-frame accepted: frame numbers stay within a 32-bit int.
constexpr int64_t kMaxHoldFrame = 2147483647;

// A window id as the daemons write it: hexadecimal with 0x (any case) or decimal, nothing
// around it. An X resource id is at most 32 bits and never 0.
std::optional<unsigned long> parseWindowId(const std::string& text);

// Parses argv[1 .. argc-1], each option with one dash or two, its value as the next argument
// or after '='. xscreensaverWindow is $XSCREENSAVER_WINDOW (nullptr or empty when unset), which
// takes the place of --root, --fullscreen and --window but not of --window-id. On a bad command
// line returns false with a one-line reason. --help or --version makes the rest irrelevant.
bool parseSaverOptions(int argc, const char* const* argv, const char* xscreensaverWindow,
                       SaverOptions* options, std::string* error);

// The text that --help prints.
const char* saverUsage();
// The line that --version prints.
std::string saverVersion();

}  // namespace varnolt
