// Parsing of varnolt-burn's command line with getopt_long, kept free of I/O so that it is
// tested on its own.
#include "burn_options.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <getopt.h>

namespace varnolt {
namespace {

// The long-only options' codes, above every character.
enum LongOnly : int {
    Desktop = 256,
    Overwrite,
    Quality,
    Hashes,
    Scale,
    PngLevel,
    Stretch,
    Y4m,
    Lossless,
    Number,
};

const option kOptions[] = {
    {"frames", required_argument, nullptr, 'n'},
    {"every", required_argument, nullptr, 'e'},
    {"fit", required_argument, nullptr, 'f'},
    {"desktop", required_argument, nullptr, LongOnly::Desktop},
    {"out", required_argument, nullptr, 'o'},
    {"overwrite", no_argument, nullptr, LongOnly::Overwrite},
    {"png-level", required_argument, nullptr, LongOnly::PngLevel},
    {"gif", required_argument, nullptr, 'g'},
    {"webp", required_argument, nullptr, 'w'},
    {"quality", required_argument, nullptr, LongOnly::Quality},
    {"raw", required_argument, nullptr, 'r'},
    {"y4m", required_argument, nullptr, LongOnly::Y4m},
    {"lossless", no_argument, nullptr, LongOnly::Lossless},
    {"number", required_argument, nullptr, LongOnly::Number},
    {"hashes", no_argument, nullptr, LongOnly::Hashes},
    {"size", required_argument, nullptr, 's'},
    {"scale", required_argument, nullptr, LongOnly::Scale},
    {"stretch", no_argument, nullptr, LongOnly::Stretch},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};
// A leading ':' has getopt tell a missing value (':') from an unknown option ('?').
const char kShortOptions[] = ":n:e:f:o:g:w:r:s:qhV";

bool fail(std::string* error, const std::string& reason) {
    *error = reason;
    return false;
}

const option* optionWithCode(int code) {
    for (const option* o = kOptions; o->name != nullptr; ++o) {
        if (o->val == code) {
            return o;
        }
    }
    return nullptr;
}

std::string longName(int code) {
    const option* o = optionWithCode(code);
    return o != nullptr ? std::string("--") + o->name : std::string("?");
}

bool isDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// A count is decimal digits only: a sign, spaces or a fraction are refused, not rounded.
bool parseCount(const std::string& name, const std::string& text, int64_t least, int64_t* count,
                std::string* error) {
    const std::string kind = least == 0 ? "a whole number" : "a positive whole number";
    if (text.empty()) {
        return fail(error, name + " needs " + kind);
    }
    if (!isDigits(text)) {
        return fail(error, name + " must be " + kind + ", not '" + text + "'");
    }
    int64_t value = 0;
    for (char c : text) {
        value = value * 10 + (c - '0');
        if (value > kMaxBurnCount) {
            return fail(error, name + " must be at most " + std::to_string(kMaxBurnCount) +
                                   ", not '" + text + "'");
        }
    }
    if (value < least) {
        return fail(error, name + " must be " + kind + ", not '" + text + "'");
    }
    *count = value;
    return true;
}

// WxH, or W alone for the frame's proportions, each side 1 to kMaxSavedSide.
bool parseSize(const std::string& text, int* width, int* height, std::string* error) {
    const std::string bad = "--size must be WIDTHxHEIGHT or WIDTH, not '" + text + "'";
    const std::size_t x = text.find('x');
    const std::string w = text.substr(0, x);
    const std::string h = x == std::string::npos ? "" : text.substr(x + 1);
    if (!isDigits(w) || (x != std::string::npos && !isDigits(h)) || w.size() > 5 || h.size() > 5) {
        return fail(error, bad);
    }
    const int wide = std::atoi(w.c_str());
    const int high = h.empty() ? static_cast<int>(std::lround(wide * 0.75)) : std::atoi(h.c_str());
    if (wide < 1 || high < 1 || wide > kMaxSavedSide || high > kMaxSavedSide) {
        return fail(error, "--size must give sides of 1 to " + std::to_string(kMaxSavedSide) +
                               " pixels, not '" + text + "'");
    }
    *width = wide;
    *height = high;
    return true;
}

// A plain decimal fraction such as 0.5 or .25; both sides of the frame must keep a pixel.
bool parseScale(const std::string& text, int* width, int* height, std::string* error) {
    const std::size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    const bool wellFormed = (whole.empty() || isDigits(whole)) &&
                            (point == std::string::npos ? !whole.empty() : isDigits(fraction)) &&
                            text.size() <= 12;
    if (!wellFormed) {
        return fail(error, "--scale must be a number such as 0.5, not '" + text + "'");
    }
    const double scale = std::strtod(text.c_str(), nullptr);
    const long wide = std::lround(1024 * scale);
    const long high = std::lround(768 * scale);
    if (wide < 1 || high < 1 || wide > kMaxSavedSide || high > kMaxSavedSide) {
        return fail(error, "--scale must give sides of 1 to " + std::to_string(kMaxSavedSide) +
                               " pixels, not " + std::to_string(wide) + " x " +
                               std::to_string(high) + " (from '" + text + "')");
    }
    *width = static_cast<int>(wide);
    *height = static_cast<int>(high);
    return true;
}

bool parseFit(const std::string& text, Fit* fit, std::string* error) {
    if (text == "crop") {
        *fit = Fit::Crop;
    } else if (text == "contain") {
        *fit = Fit::Contain;
    } else if (text == "cover") {
        *fit = Fit::Cover;
    } else {
        return fail(error, "--fit must be crop, contain or cover, not '" + text + "'");
    }
    return true;
}

// The lower-case extension of a path's file name, without the dot; empty for none.
std::string extensionOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return "";
    }
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

// What a file of this extension is, and the option that writes one; empty where varnolt-burn
// has no opinion.
struct ExtensionUse {
    const char* extension;
    const char* what;
    int option;  // the option that writes it, or 0 when none does
};
const ExtensionUse kExtensionUses[] = {
    {"png", "PNG picture", 'o'},     {"gif", "GIF", 'g'},
    {"webp", "WebP", 'w'},           {"y4m", "YUV4MPEG2 video", LongOnly::Y4m},
    {"raw", "raw stream", 'r'},      {"rgb", "raw stream", 'r'},
    {"jpg", "JPEG picture", 0},      {"jpeg", "JPEG picture", 0},
    {"bmp", "BMP picture", 0},       {"mp4", "video", LongOnly::Y4m},
    {"mkv", "video", LongOnly::Y4m}, {"webm", "video", LongOnly::Y4m},
    {"mov", "video", LongOnly::Y4m}, {"avi", "video", LongOnly::Y4m},
};

// A FILE or DIR whose name says it is something else than the option writes: "-g out.png",
// "-o out.gif", or "-r 30", ffmpeg's frame rate.
bool checkOutputName(int code, const std::string& name, const std::string& value,
                     std::string* error) {
    if (value == "-") {
        return true;
    }
    if (isDigits(value)) {
        return fail(error, name + " '" + value +
                               "' is probably not a file name (the frames play at 60 / --every a "
                               "second); write ./" +
                               value + " for a file of that name");
    }
    const std::string extension = extensionOf(value);
    for (const ExtensionUse& use : kExtensionUses) {
        if (extension != use.extension) {
            continue;
        }
        const bool video = use.option == LongOnly::Y4m && extension != "y4m";
        if (use.option == code && code != 'o' && !video) {
            return true;
        }
        const std::string named = name + " '" + value + "' is the name of a " + use.what;
        if (code == 'o') {
            return fail(error, named + "; --out takes a folder for the PNG frames (write '" +
                                   value + "/' for a folder of that name)");
        }
        if (video) {
            return fail(error, named +
                                   ", which varnolt-burn does not write; --y4m - | ffmpeg "
                                   "-i - " +
                                   value + " makes one");
        }
        if (use.option == 0) {
            return fail(error, named + ", which varnolt-burn does not write");
        }
        if (use.option == 'o') {
            return fail(error, named + "; PNG frames go into a folder, --out DIR");
        }
        return fail(error, named + "; " + longName(use.option) + " FILE writes one");
    }
    return true;
}

// The long options whose names begin with what was typed (getopt takes any unique prefix).
std::vector<std::string> longOptionsStartingWith(const std::string& typed) {
    std::vector<std::string> names;
    for (const option* o = kOptions; o->name != nullptr; ++o) {
        if (std::strncmp(o->name, typed.c_str(), typed.size()) == 0) {
            names.push_back(std::string("--") + o->name);
        }
    }
    return names;
}

// Why getopt refused an option: `element` is the last argument it stepped past, `code` the
// option it names (0 for a long name it does not know). An unknown short option inside a
// group ("-zq") is reported before getopt steps past the group, so `element` is then an
// earlier argument and only `code` counts.
std::string refusal(const std::string& element, int code) {
    const bool longElement = element.compare(0, 2, "--") == 0;
    const std::string name = element.substr(0, element.find('='));
    if (code == 0 && longElement) {
        const std::vector<std::string> matches = longOptionsStartingWith(name.substr(2));
        if (matches.size() > 1) {
            std::string list;
            for (const std::string& match : matches) {
                list += (list.empty() ? "" : ", ") + match;
            }
            return "option '" + name + "' is ambiguous: " + list;
        }
        return "unknown option '" + name + "'";
    }
    if (longElement && name.size() < element.size()) {
        const std::vector<std::string> matches = longOptionsStartingWith(name.substr(2));
        if (matches.size() == 1 && matches[0] == longName(code)) {
            return longName(code) + " takes no value";
        }
    }
    return "unknown option '-" + std::string(1, static_cast<char>(code)) + "'";
}

// Whether an argument asks for help ('h') or the version ('V'), as getopt would read it: a
// unique prefix of --help or --version, or -h or -V in a group of short options before any
// option that takes the rest of the group as its value ("-qh" but not "-ohelp"). 0 otherwise.
char helpOrVersion(const std::string& arg) {
    if (arg.compare(0, 2, "--") == 0) {
        const std::vector<std::string> matches =
            longOptionsStartingWith(arg.substr(2, arg.find('=') - 2));
        if (arg.size() > 2 && matches.size() == 1 &&
            (matches[0] == "--help" || matches[0] == "--version")) {
            return matches[0] == "--help" ? 'h' : 'V';
        }
        return 0;
    }
    if (arg.size() < 2 || arg[0] != '-') {
        return 0;
    }
    for (std::size_t i = 1; i < arg.size(); ++i) {
        if (arg[i] == 'h' || arg[i] == 'V') {
            return arg[i];
        }
        const char* known = std::strchr(kShortOptions + 1, arg[i]);
        if (known == nullptr || arg[i] == ':' || known[1] == ':') {
            return 0;
        }
    }
    return 0;
}

}  // namespace

bool parseBurnOptions(int argc, const char* const* argv, BurnOptions* options, std::string* error) {
    // --help and --version win over anything else on the line, even a bad option.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        const char asked = helpOrVersion(argv[i]);
        if (asked != 0) {
            *options = BurnOptions();
            (asked == 'h' ? options->help : options->version) = true;
            return true;
        }
    }

    // getopt reorders the pointers, never the strings.
    std::vector<char*> args;
    args.reserve(static_cast<std::size_t>(argc) + 1);
    for (int i = 0; i < argc; ++i) {
        args.push_back(const_cast<char*>(argv[i]));
    }
    args.push_back(nullptr);

    BurnOptions parsed;
    std::vector<int> seen;
    bool sized = false;
    bool qualityGiven = false;
    bool pngLevelGiven = false;
    bool numberGiven = false;
    std::string desktop;
    opterr = 0;
    optind = 0;  // glibc: start afresh, as for a new command line
    for (;;) {
        int longIndex = -1;
        const int code = getopt_long(argc, args.data(), kShortOptions, kOptions, &longIndex);
        if (code == -1) {
            break;
        }
        if (code == '?') {
            return fail(error, refusal(args[optind - 1], optopt));
        }
        if (code == ':') {
            return fail(error, (optopt < 256 && std::strncmp(args[optind - 1], "--", 2) != 0
                                    ? "-" + std::string(1, static_cast<char>(optopt))
                                    : longName(optopt)) +
                                   " needs a value");
        }
        const std::string name =
            longIndex >= 0 ? longName(code) : "-" + std::string(1, static_cast<char>(code));
        // A repeated option is more likely a slip in a script than a wish to override.
        for (int earlier : seen) {
            if (earlier == code) {
                return fail(error, longName(code) + " is given more than once");
            }
        }
        seen.push_back(code);
        std::string value = optarg != nullptr ? optarg : "";
        // "--gif --hashes" has lost its value: a separate value that begins with '-' (other
        // than "-" itself, standard input or output) is taken for the next option. A name
        // that does begin with '-' is still given as --gif=-name or --gif ./-name.
        const bool separate = optarg != nullptr && optarg == args[optind - 1];
        if (separate && value.size() > 1 && value[0] == '-' && !isDigits(value.substr(1))) {
            return fail(error, name + " needs a value, not the option '" + value + "'");
        }
        switch (code) {
            case 'n':
                if (!parseCount(name, value, 0, &parsed.frames, error)) {
                    return false;
                }
                break;
            case 'e':
                if (!parseCount(name, value, 1, &parsed.every, error)) {
                    return false;
                }
                break;
            case 'f':
                if (!parseFit(value, &parsed.fit, error)) {
                    return false;
                }
                parsed.fitGiven = true;
                break;
            case 's':
            case LongOnly::Scale:
                if (sized) {
                    return fail(error, "give --size or --scale, not both");
                }
                sized = true;
                if (!(code == 's' ? parseSize(value, &parsed.width, &parsed.height, error)
                                  : parseScale(value, &parsed.width, &parsed.height, error))) {
                    return false;
                }
                break;
            case LongOnly::Quality: {
                int64_t quality = 0;
                if (!parseCount(name, value, 0, &quality, error) || quality > 100) {
                    return fail(error, "--quality must be a whole number from 0 to 100, not '" +
                                           value + "'");
                }
                parsed.quality = static_cast<int>(quality);
                qualityGiven = true;
                break;
            }
            case LongOnly::PngLevel: {
                int64_t level = 0;
                if (!parseCount(name, value, 0, &level, error) || level > 9) {
                    return fail(error, "--png-level must be a whole number from 0 to 9, not '" +
                                           value + "'");
                }
                parsed.pngLevel = static_cast<int>(level);
                pngLevelGiven = true;
                break;
            }
            case LongOnly::Stretch:
                parsed.stretch = true;
                break;
            case LongOnly::Lossless:
                parsed.lossless = true;
                break;
            case LongOnly::Number:
                if (value != "steps" && value != "sequence") {
                    return fail(error, "--number must be steps or sequence, not '" + value + "'");
                }
                parsed.numbering = value == "steps" ? Numbering::Steps : Numbering::Sequence;
                numberGiven = true;
                break;
            case LongOnly::Overwrite:
                parsed.overwrite = true;
                break;
            case LongOnly::Hashes:
                parsed.hashes = true;
                break;
            case 'q':
                parsed.quiet = true;
                break;
            default: {
                if (value.empty()) {
                    return fail(error, name + " needs a value");
                }
                if (code != LongOnly::Desktop && !checkOutputName(code, name, value, error)) {
                    return false;
                }
                std::string* target = code == LongOnly::Desktop ? &desktop
                                      : code == 'o'             ? &parsed.outDir
                                      : code == 'g'             ? &parsed.gifPath
                                      : code == 'w'             ? &parsed.webpPath
                                      : code == LongOnly::Y4m   ? &parsed.y4mPath
                                                                : &parsed.rawPath;
                *target = value;
                break;
            }
        }
    }

    std::vector<std::string> pictures;
    if (!desktop.empty()) {
        pictures.push_back(desktop);
    }
    for (int i = optind; i < argc; ++i) {
        pictures.push_back(args[i]);
    }
    if (pictures.empty()) {
        return fail(error, "no picture given: varnolt-burn PICTURE ...");
    }
    if (pictures.size() > 1) {
        return fail(error,
                    "one picture at a time, not '" + pictures[0] + "' and '" + pictures[1] + "'");
    }
    if (pictures[0].empty()) {
        return fail(error, "the picture's name is empty");
    }
    parsed.picturePath = pictures[0];

    const bool picturesSaved = !parsed.outDir.empty() || !parsed.gifPath.empty() ||
                               !parsed.webpPath.empty() || !parsed.rawPath.empty() ||
                               !parsed.y4mPath.empty();
    // A burn that saves nothing is a slip, most likely a forgotten output: an error, not a
    // warning scrolled away. So are options for an output that is not there.
    if (!picturesSaved && !parsed.hashes) {
        return fail(error,
                    "nothing to save: give --out DIR, --gif FILE, --webp FILE, --y4m FILE, "
                    "--raw FILE or --hashes");
    }
    if (parsed.outDir == "-") {
        return fail(error,
                    "--out needs a folder: frames cannot go to standard output (--raw - "
                    "streams them)");
    }
    if (parsed.overwrite && parsed.outDir.empty()) {
        return fail(error, "--overwrite concerns the frames of --out DIR, which is not given");
    }
    if (numberGiven && parsed.outDir.empty()) {
        return fail(error, "--number concerns the frames of --out DIR, which is not given");
    }
    if (parsed.lossless && parsed.webpPath.empty()) {
        return fail(error, "--lossless concerns --webp FILE, which is not given");
    }
    if (pngLevelGiven && parsed.outDir.empty()) {
        return fail(error, "--png-level concerns the frames of --out DIR, which is not given");
    }
    if (qualityGiven && parsed.webpPath.empty()) {
        return fail(error, "--quality is the quality of --webp FILE, which is not given");
    }
    if (sized && !picturesSaved) {
        return fail(error,
                    "--size and --scale concern saved pictures; --hashes hashes the "
                    "1024 x 768 frame");
    }
    if (parsed.stretch && !sized) {
        return fail(error, "--stretch concerns the pictures of --size WxH, which is not given");
    }
    int toStandardOutput = parsed.hashes ? 1 : 0;
    for (const std::string* path :
         {&parsed.gifPath, &parsed.webpPath, &parsed.rawPath, &parsed.y4mPath}) {
        toStandardOutput += *path == "-" ? 1 : 0;
    }
    if (toStandardOutput > 1) {
        return fail(error,
                    "only one of --hashes, --gif -, --webp -, --y4m - and --raw - can write to "
                    "standard output");
    }
    *options = parsed;
    return true;
}

std::string burnVersion() { return std::string("varnolt-burn ") + VARNOLT_VERSION; }

const char* burnUsage() {
    return "Usage: varnolt-burn [OPTION]... PICTURE\n"
           "\n"
           "Burns a picture the way the screen saver burns the desktop, without a display,\n"
           "and saves what it shows. The burn is 1024 x 768, the screen saver's, whatever is\n"
           "saved. Frame 0 is the picture before the fire; frame k is the picture after k\n"
           "steps of the effect, which takes 60 steps a second on screen.\n"
           "PICTURE is a PNG, JPEG or BMP file of up to 16384 pixels on a side, or - for\n"
           "standard input. --fit contain and cover read it whole, within 64 megapixels:\n"
           "a larger PNG or BMP is halved (or more) as it is read, except an interlaced PNG\n"
           "or a BMP with transparency, and a JPEG is shrunk while decoded, except a\n"
           "progressive one, held whole while read: up to about 24 megapixels, or 40 with\n"
           "its colour subsampled (4:2:0).\n"
           "\n"
           "The burn:\n"
           "  -n, --frames N     run N steps after frame 0 (default 600, ten seconds)\n"
           "  -e, --every K      save frame 0, every K-th frame after it and the last\n"
           "                     frame (default 30)\n"
           "  -f, --fit MODE     how the picture is brought to the 1024 x 768 frame:\n"
           "                       crop     its top-left 1024 x 768 pixels as stored, as the\n"
           "                                screen saver sees a desktop; the rest is black\n"
           "                                and a JPEG's Exif orientation is not applied\n"
           "                                (the default)\n"
           "                       contain  scaled to fit inside, upright, black bars\n"
           "                       cover    scaled to fill it, upright, its middle kept\n"
           "      --desktop PICTURE  the same as PICTURE\n"
           "\n"
           "What to save, at least one:\n"
           "  -o, --out DIR      the frames as PNG files DIR/frame-00000.png,\n"
           "                     frame-00030.png, ... (DIR is made if missing, files of the\n"
           "                     same name are replaced, and a folder that holds other\n"
           "                     frame files, an earlier run's, is refused)\n"
           "      --overwrite    remove the frame files in DIR that this run does not write\n"
           "                     instead of refusing the folder\n"
           "      --number HOW   steps: frame-00030.png is step 30 (the default);\n"
           "                     sequence: the saved frames numbered 0, 1, 2, ..., as video\n"
           "                     tools read numbered files\n"
           "      --png-level L  the frames' zlib compression, 0 to 9 (default 1, the\n"
           "                     fastest; 9 makes the smallest files, several times slower)\n"
           "  -g, --gif FILE     a looping animated GIF\n"
           "  -w, --webp FILE    a looping animated WebP, lossy\n"
           "      --quality Q    the WebP's quality, 0 to 100 (default 75)\n"
           "      --lossless     a lossless WebP, every pixel kept (for screenshots);\n"
           "                     --quality is then the effort spent on its size\n"
           "      --y4m FILE     the frames as a YUV4MPEG2 video stream, which ffmpeg and\n"
           "                     players read as it is: 4:2:0 where both sides are even,\n"
           "                     4:4:4 otherwise, at 60/K frames a second\n"
           "  -r, --raw FILE     the frames as a raw stream: each frame WIDTH x HEIGHT\n"
           "                     pixels of 3 bytes, red, green, blue, rows top first,\n"
           "                     nothing before or between frames; it plays at 60/K frames\n"
           "                     a second\n"
           "      --hashes       print one line 'k HASH' for every frame k = 0..N: the\n"
           "                     FNV-1a 64 hash of the 1024 x 768 frame's 0x00RRGGBB\n"
           "                     pixels, 16 hex digits\n"
           "  FILE - is standard output, for one of them at most.\n"
           "\n"
           "  -s, --size WxH     resample the saved pictures to W x H pixels instead of\n"
           "                     1024 x 768 (the burn itself stays 1024 x 768); --size W is\n"
           "                     W wide in proportion (at most 4096 a side). Of other\n"
           "                     proportions than 4:3, the frame is fitted inside, black\n"
           "                     bars beside it\n"
           "      --stretch      stretch the frame to the whole of --size WxH instead\n"
           "      --scale F      save them at F times 1024 x 768 (0.5: 512 x 384)\n"
           "  -q, --quiet        no progress or summary on a terminal\n"
           "  -h, --help         print this help\n"
           "  -V, --version      print the version\n"
           "\n"
           "The GIF and the WebP play at the pace of a 60 Hz display: frame k shows at k/60\n"
           "of a second, the last one for K/60. GIF delays count in 1/100 s and players\n"
           "slow down delays under 2/100 s, so at --every 1 the GIF leaves out every third\n"
           "frame. The GIF is dithered (Floyd-Steinberg) with a palette of its own for each\n"
           "frame's changes, and stores only what changed.\n"
           "\n"
           "A separate value that begins with '-' is taken for a forgotten one: write\n"
           "--gif=-name or --gif ./-name. -- ends the options. An output named for another\n"
           "format (--gif x.png, --out x.gif) or as a number (--raw 30) is refused: write\n"
           "./30 for such a file. No output may be the picture, and a frame folder that\n"
           "another run is writing into is refused. Files appear only once complete (a\n"
           "killed run leaves none behind); an existing file keeps its permissions and\n"
           "other names, and through a symbolic link its target is written. A device or a\n"
           "FIFO is written as the frames come. On a terminal, progress (frame, share\n"
           "done, time left) and a summary line are shown on standard error.\n"
           "\n"
           "Exit status: 0 done; 1 a file or the hashes could not be written; 2 a bad\n"
           "command line, picture or output (nothing is written then); 128 + N ended by\n"
           "signal N (INT, TERM, HUP), with temporary files removed. A reader that closes\n"
           "the pipe ends the run quietly as SIGPIPE does, with temporary files removed.\n";
}

}  // namespace varnolt
