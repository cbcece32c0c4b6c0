// Parsing of varnolt's command line. The daemons write options with one dash
// (XSecureLock's -root, xscreensaver's settings' -window-id), people with two; both are taken.
#include "saver_options.h"

#include <cstring>

#include "in_quotes.h"

namespace varnolt {
namespace {

// Returns false so that a caller can set the reason and leave in one statement.
bool fail(std::string* error, const std::string& reason) {
    *error = reason;
    return false;
}

// Empty text is refused too: parseNumber would read it as 0.
bool isDigits(const std::string& text, const char* digits) {
    return !text.empty() && text.find_first_not_of(digits) == std::string::npos;
}

// Digits only, at most `most`; a sign, spaces or a fraction are refused, not rounded.
std::optional<uint64_t> parseNumber(const std::string& digits, unsigned base, uint64_t most) {
    // The digits must have passed isDigits for the same base, as any other character would be
    // turned into some number here. most must be no smaller than a single digit, or the
    // subtraction below wraps.
    uint64_t value = 0;
    for (char c : digits) {
        // In ASCII the digits sort before the letters, and setting bit 0x20 lowers a letter: 'F'
        // becomes 'f', which is 5 past 'a' and so 15.
        const unsigned digit = c <= '9' ? static_cast<unsigned>(c - '0')
                                        : static_cast<unsigned>((c | 0x20) - 'a' + 10);
        // Tested before multiplying, so value never passes most and cannot wrap. With base 10 and
        // most 4294967295, 429496729 may be followed by 5, as (4294967295 - 5) / 10 is 429496729,
        // but not by 6, which gives 429496728.
        if (value > (most - digit) / base) {
            return std::nullopt;
        }
        value = value * base + digit;
    }
    return value;
}

}  // namespace

std::optional<unsigned long> parseWindowId(const std::string& text) {
    constexpr uint64_t kMaxId = 0xffffffff;
    std::optional<uint64_t> id;
    // A bare "0x" is too short for this branch and fails in the decimal one, because of its x.
    // Without the prefix digits are always decimal: "010" is ten, and "1f" is refused.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const std::string digits = text.substr(2);
        if (isDigits(digits, "0123456789abcdefABCDEF")) {
            id = parseNumber(digits, 16, kMaxId);
        }
    } else if (isDigits(text, "0123456789")) {
        id = parseNumber(text, 10, kMaxId);
    }
    // Text of the wrong form, a number past 32 bits and a zero all end here, so a caller has a
    // single failure to handle.
    if (!id || *id == 0) {
        return std::nullopt;
    }
    return static_cast<unsigned long>(*id);
}

// Works in passes: a first look for help and version, then the options one by one, then the choice
// of target from what was collected. Everything goes into a local copy, so *options is written
// only on success and a failed parse leaves it as it was.
bool parseSaverOptions(int argc, const char* const* argv, const char* xscreensaverWindow,
                       SaverOptions* options, std::string* error) {
    SaverOptions parsed;
    // --help or --version anywhere answers at once, whatever else is wrong.
    for (int i = 1; i < argc; ++i) {
        // This pass does not know which arguments are values of others, so even `--display --help`
        // asks for help. Only the exact spellings count: `--help=1` is left for the second pass,
        // which refuses it.
        const std::string argument = argv[i];
        parsed.help =
            parsed.help || argument == "--help" || argument == "-help" || argument == "-h";
        parsed.version = parsed.version || argument == "--version" || argument == "-version";
    }
    // The other fields keep their defaults here, and the daemon's variable is not looked at.
    if (parsed.help || parsed.version) {
        *options = parsed;
        return true;
    }
    // The ways to name a target are only noted during the loop and weighed after it, so their
    // order on the command line does not matter.
    std::optional<unsigned long> givenId;
    bool root = false;
    bool fullscreen = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Refuses an empty argument, a lone dash and a bare "--", which would leave no name to
        // look up, as well as plain words.
        if (argument.size() < 2 || argument[0] != '-' || argument == "--") {
            return fail(error, "unexpected argument " + inQuotes(argument) +
                                   "; varnolt takes options only");
        }
        // -name and --name alike; the value follows as the next argument or after '='.
        std::string name = argument.substr(argument[1] == '-' ? 2 : 1);
        // No value and an empty value differ: `--display` leaves this unset, while `--display=`
        // sets it to an empty string.
        std::optional<std::string> value;
        // Only the first '=' splits, so `--desktop=a=b.png` names the file a=b.png. The value is
        // copied out before the name is cut short.
        if (const std::size_t equals = name.find('='); equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        const std::string spelt = "--" + name;
        // Stepping i past the next argument keeps the loop from reading the value as an option.
        // That argument is taken whatever it looks like: `--desktop --root` names a file called
        // --root and does not ask for the root window.
        auto takeValue = [&](std::string* into) {
            if (!value) {
                if (i + 1 >= argc) {
                    return fail(error, spelt + " needs a value");
                }
                value = argv[++i];
            }
            *into = *value;
            return true;
        };
        // Refuses any '=' on a plain switch, even `--root=` with nothing after it.
        auto noValue = [&] { return value ? fail(error, spelt + " takes no value") : true; };
        std::string text;
        if (name == "window-id") {
            if (!takeValue(&text)) {
                return false;
            }
            // A repeated --window-id replaces the earlier one, but each is checked as it comes, so
            // a bad one fails even if a good one follows.
            givenId = parseWindowId(text);
            if (!givenId) {
                return fail(error,
                            "--window-id must be a window id, 0x and hexadecimal digits "
                            "or decimal, not " +
                                inQuotes(text));
            }
        } else if (name == "root") {
            if (!noValue()) {
                return false;
            }
            root = true;
        } else if (name == "fullscreen") {
            if (!noValue()) {
                return false;
            }
            fullscreen = true;
        } else if (name == "window") {
            // Nothing is noted, because a window of its own is what remains when no other target
            // is given; `--window --root` therefore still draws on the root.
            if (!noValue()) {
                return false;
            }
        } else if (name == "display") {
            if (!takeValue(&parsed.display)) {
                return false;
            }
            // An empty name in SaverOptions stands for $DISPLAY, so `--display=` would otherwise
            // pass unnoticed as the default.
            if (parsed.display.empty()) {
                return fail(error, "--display needs a display name, such as :0");
            }
        } else if (name == "desktop") {
            if (!takeValue(&parsed.desktopPath)) {
                return false;
            }
            // Likewise an empty path means that no picture was given.
            if (parsed.desktopPath.empty()) {
                return fail(error, "--desktop needs a picture file");
            }
        } else if (name == "hold-frame") {
            if (!takeValue(&text)) {
                return false;
            }
            // isDigits has to come first, since parseNumber does not check its characters.
            const std::optional<uint64_t> frame =
                isDigits(text, "0123456789") ? parseNumber(text, 10, kMaxHoldFrame) : std::nullopt;
            // Tests whether there is a number, not its value, as frame 0 is a valid choice. The
            // message spells out kMaxHoldFrame and has to change with it.
            if (!frame) {
                return fail(error,
                            "--hold-frame must be a frame number from 0 to 2147483647, "
                            "not " +
                                inQuotes(text));
            }
            parsed.holdFrame = static_cast<int64_t>(*frame);
        } else {
            // Quotes the argument as it was typed, with its dashes and any '=' value.
            return fail(error, "unknown option " + inQuotes(argument));
        }
    }
    // The window a caller names wins over the daemon's variable, which wins over what would
    // make a window of its own: a daemon that runs `varnolt -root` (XSecureLock) or a
    // programs: line with --fullscreen still means its own window.
    if (givenId) {
        // With --window-id given the variable is not even parsed, so a malformed one does no harm.
        parsed.target = Target::WindowId;
        parsed.windowId = *givenId;
    } else if (xscreensaverWindow != nullptr && *xscreensaverWindow != '\0') {
        const std::optional<unsigned long> id = parseWindowId(xscreensaverWindow);
        // A variable that is set but malformed is an error, not a reason to fall back: drawing on
        // the root or in a new window instead would hide the daemon's mistake.
        if (!id) {
            return fail(error, "$XSCREENSAVER_WINDOW must be a window id, not " +
                                   inQuotes(xscreensaverWindow));
        }
        parsed.target = Target::WindowId;
        parsed.windowId = *id;
    } else if (root) {
        // When both are given, --root wins over --fullscreen.
        parsed.target = Target::Root;
    } else if (fullscreen) {
        parsed.target = Target::Fullscreen;
    } else {
        // With nothing said, a window of its own: someone who runs varnolt from a shell wants
        // to see it, not to have the root or every monitor taken over.
        parsed.target = Target::Window;
    }
    *options = parsed;
    return true;
}

// The std::string comes first because two string literals cannot be joined with +.
std::string saverVersion() { return std::string("varnolt ") + VARNOLT_VERSION; }

// A string literal, so the pointer stays valid for the whole run and nobody frees it. The text
// repeats by hand the order of targets, the defaults and the option names of parseSaverOptions; a
// change there has to be made here too.
const char* saverUsage() {
    return "Usage: varnolt [OPTION]...\n"
           "\n"
           "Shows the desktop burning away, as an X11 screen saver: a fire starts at the\n"
           "centre of the screen, spreads and eats the desktop pixel by pixel, and starts\n"
           "again when everything has burnt. The burn runs at 60 frames a second.\n"
           "\n"
           "Where it draws (the first that applies):\n"
           "  --window-id ID     into window ID, 0x and hexadecimal digits or decimal\n"
           "                     (what a screen-saver daemon's settings preview passes)\n"
           "  $XSCREENSAVER_WINDOW\n"
           "                     into the window this variable names, hexadecimal or\n"
           "                     decimal (set by xscreensaver, XSecureLock and MATE's\n"
           "                     screensaver)\n"
           "  --root             into the root window, or the virtual root a window\n"
           "                     manager puts over it (property __SWM_VROOT)\n"
           "  --fullscreen       over every monitor, each burning its own part of the\n"
           "                     screen as it was at the start; a key, a click or a move\n"
           "                     of the pointer ends it (for xss-lock and for trying it)\n"
           "  --window           into a window of its own, 1024 x 768 (the default);\n"
           "                     closing it or Esc ends it\n"
           "Each option may also be written with one dash: -window-id, -root, -window.\n"
           "\n"
           "What burns:\n"
           "  --desktop PICTURE  a PNG, JPEG or BMP file instead of the screen, scaled to\n"
           "                     fit the window, upright\n"
           "Without it: the screenshot the daemon leaves on the window (property\n"
           "_SCREENSAVER_SCREENSHOT) when the user's grabDesktopImages setting is on\n"
           "(~/.xscreensaver, else /etc/X11/app-defaults/XScreenSaver; off unless one of\n"
           "them turns it on); when it is off or there is none, the wallpaper under the\n"
           "window (property _XROOTPMAP_ID), else the sample desktop built into the\n"
           "program, each filling the window. --root with grabDesktopImages on, and\n"
           "--fullscreen, burn the screen as it was at the start.\n"
           "\n"
           "Other options:\n"
           "  --hold-frame N     burn frames 0 to N, then keep showing frame N until ended\n"
           "                     (frame 0 is the desktop before the fire; on a 1024 x 768\n"
           "                     window, with --desktop PICTURE, frame N is the frame N\n"
           "                     of `varnolt-burn --fit contain PICTURE`)\n"
           "  --display NAME     the X display to use (default: $DISPLAY)\n"
           "  -h, --help         print this help and end\n"
           "      --version      print the version and end\n"
           "\n"
           "The picture keeps its place on the screen: it is fitted into the effect's\n"
           "1024 x 768 frame, and the frame is shown scaled so that the picture fills the\n"
           "window. A 1024 x 768 window shows the frame unscaled.\n"
           "\n"
           "Environment: DISPLAY (the default display), HOME (where ~/.xscreensaver is),\n"
           "VARNOLT_SIMD=scalar|sse2|ssse3|avx2 (lowers the instruction set the effect\n"
           "runs at; the frames are the same), and, for trying the fallbacks that some\n"
           "servers need, VARNOLT_NO_SHM (plain images instead of shared memory),\n"
           "VARNOLT_NO_RENDER (scaling in the program instead of on the server) and\n"
           "VARNOLT_NO_PRESENT (its own deadlines instead of the server's vblank).\n"
           "\n"
           "Signals: SIGTERM, SIGINT and SIGHUP end it at once (it then dies of that\n"
           "signal); SIGUSR1 starts the burn again from the desktop. It also ends when its\n"
           "window is destroyed or the X display goes away, and, for a window of its own,\n"
           "when that window is closed. It never ends on its own otherwise.\n"
           "\n"
           "Exit status: 0 when its window was closed or destroyed, or --fullscreen was\n"
           "ended by a key, a click or the pointer; 1, with one line on standard error,\n"
           "on bad input (an unknown option, a window id that is no window, a display\n"
           "that cannot be opened, a visual other than 16, 24 or 32 bits a pixel of true\n"
           "colour, a picture that cannot be read) or when the display goes away.\n";
}

}  // namespace varnolt
