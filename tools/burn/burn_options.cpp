// Parsing of varnolt-burn's command line, kept free of I/O so that it is tested on its own.
#include "burn_options.h"

#include <cstring>

namespace varnolt {
namespace {

bool fail(std::string* error, const std::string& reason) {
    *error = reason;
    return false;
}

// A count is decimal digits only: a sign, spaces or a fraction are refused, not rounded.
bool parseCount(const std::string& name, const std::string& text, int64_t* count,
                std::string* error) {
    if (text.empty()) {
        return fail(error, name + " needs a positive whole number");
    }
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return fail(error, name + " must be a positive whole number, not '" + text + "'");
        }
        value = value * 10 + (c - '0');
        if (value > kMaxBurnCount) {
            return fail(error, name + " must be at most " + std::to_string(kMaxBurnCount) +
                                   ", not '" + text + "'");
        }
    }
    if (value == 0) {
        return fail(error, name + " must be a positive whole number, not '" + text + "'");
    }
    *count = value;
    return true;
}

}  // namespace

bool parseBurnOptions(int argc, const char* const* argv, BurnOptions* options,
                      std::string* error) {
    BurnOptions parsed;
    bool seenDesktop = false;
    bool seenFrames = false;
    bool seenEvery = false;
    bool seenOut = false;
    bool seenGif = false;
    bool seenHashes = false;

    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            *options = BurnOptions();
            options->help = true;
            return true;
        }
        if (arg.size() < 3 || arg.compare(0, 2, "--") != 0) {
            if (!arg.empty() && arg[0] == '-') {
                return fail(error, "unknown option '" + arg + "'");
            }
            return fail(error, "unexpected argument '" + arg + "'");
        }
        // Both "--frames 10" and "--frames=10".
        std::string name = arg;
        std::string value;
        bool inlineValue = false;
        std::size_t equals = arg.find('=');
        if (equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            inlineValue = true;
        }

        bool* seen = nullptr;
        if (name == "--desktop") {
            seen = &seenDesktop;
        } else if (name == "--frames") {
            seen = &seenFrames;
        } else if (name == "--every") {
            seen = &seenEvery;
        } else if (name == "--out") {
            seen = &seenOut;
        } else if (name == "--gif") {
            seen = &seenGif;
        } else if (name == "--hashes") {
            seen = &seenHashes;
        } else {
            return fail(error, "unknown option '" + name + "'");
        }
        // A repeated option is more likely a slip in a script than a wish to override.
        if (*seen) {
            return fail(error, name + " is given more than once");
        }
        *seen = true;

        if (name == "--hashes") {
            if (inlineValue) {
                return fail(error, "--hashes takes no value");
            }
            parsed.hashes = true;
            continue;
        }
        if (!inlineValue) {
            if (i + 1 >= argc) {
                return fail(error, name + " needs a value");
            }
            // "--out --hashes" has lost its value; a name that does begin with "--" is still
            // given as --out=--name or --out ./--name.
            if (std::strncmp(argv[i + 1], "--", 2) == 0) {
                return fail(error, name + " needs a value, not the option '" + argv[i + 1] + "'");
            }
            value = argv[++i];
        }
        if (name == "--frames") {
            if (!parseCount(name, value, &parsed.frames, error)) {
                return false;
            }
        } else if (name == "--every") {
            if (!parseCount(name, value, &parsed.every, error)) {
                return false;
            }
        } else {
            if (value.empty()) {
                return fail(error, name + " needs a value");
            }
            if (name == "--desktop") {
                parsed.desktopPath = value;
            } else if (name == "--out") {
                parsed.outDir = value;
            } else {
                parsed.gifPath = value;
            }
        }
    }
    if (!seenDesktop) {
        return fail(error, "--desktop PICTURE is required");
    }
    // A burn that saves nothing is a slip, most likely a forgotten output: an error, not a
    // warning scrolled away.
    if (!seenOut && !seenGif && !seenHashes) {
        return fail(error, "nothing to save: give --out DIR, --gif FILE or --hashes");
    }
    *options = parsed;
    return true;
}

const char* burnUsage() {
    return "Usage: varnolt-burn --desktop PICTURE [--frames N] [--every K]\n"
           "                    [--out DIR] [--gif FILE] [--hashes]\n"
           "\n"
           "Burns a picture the way the screen saver burns the desktop, without a display,\n"
           "and saves what it shows. Frame 0 is the picture before the fire; frame k is the\n"
           "picture after k steps of the effect.\n"
           "\n"
           "  --desktop PICTURE  the picture to burn: a PNG, JPEG or BMP file, up to 16384\n"
           "                     pixels on a side. Its top-left 1024 x 768 pixels are\n"
           "                     burnt; where a smaller picture ends the frame is black.\n"
           "  --frames N         run N steps after frame 0 (default 600)\n"
           "  --every K          save frame 0 and every K-th frame after it (default 30)\n"
           "  --out DIR          save those frames as PNG files DIR/frame-00000.png,\n"
           "                     frame-00030.png, ... (DIR is made if missing; frames of\n"
           "                     the same name are replaced)\n"
           "  --gif FILE         save those frames as a looping animated GIF that plays at\n"
           "                     the speed of a 60 Hz display\n"
           "  --hashes           print one line 'k HASH' for every frame k = 0..N: the\n"
           "                     FNV-1a 64 hash of the frame's 0x00RRGGBB pixels, 16 hex\n"
           "                     digits\n"
           "  -h, --help         print this help\n"
           "\n"
           "At least one of --out, --gif and --hashes is needed. A value that begins with\n"
           "'--' is taken for a forgotten one: write --gif=--name or --gif ./--name.\n"
           "Files appear only once complete; an existing file keeps its permissions and\n"
           "other names, and through a symbolic link its target is written. A device or a\n"
           "FIFO is written as the frames come. Progress is shown on standard error when it\n"
           "is a terminal.\n"
           "\n"
           "Exit status: 0 done; 1 a file or the hashes could not be written; 2 a bad\n"
           "command line, picture or output (nothing is written then); 128 + N ended by\n"
           "signal N (INT, TERM, HUP), with temporary files removed.\n";
}

}  // namespace varnolt
