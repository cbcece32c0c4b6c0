// The command line of varnolt-burn: what to burn, how long, and what to save.
#pragma once

#include <cstdint>
#include <string>

#include "fit_mode.h"

namespace varnolt {

// How the frame files are numbered.
enum class Numbering {
    Steps,     // by burn step: frame-00000, frame-00030, ... for --every 30
    Sequence,  // the saved frames in order: frame-00000, frame-00001, ..., as video tools read
};

struct BurnOptions {
    std::string picturePath;  // "-": standard input
    int64_t frames = 600;
    int64_t every = 30;
    Fit fit = Fit::Crop;
    bool fitGiven = false;
    std::string outDir;  // empty: no PNG frames
    bool overwrite = false;
    Numbering numbering = Numbering::Steps;
    std::string gifPath;  // empty: no GIF; "-": standard output, as for the two below
    std::string webpPath;
    std::string rawPath;
    std::string y4mPath;
    int quality = 75;  // of the WebP, 0 to 100; with lossless, the effort spent on its size
    bool lossless = false;
    // The PNG frames' zlib level, 0 to 9. The fastest by default: a 1024 x 768 photo frame in
    // well under a half of the time of libpng's default (6), for about 12 % more bytes; who wants
    // the smallest files asks for 9.
    int pngLevel = 1;
    // The size of every picture saved (PNG frames, GIF, WebP, raw stream).
    int width = 1024;
    int height = 768;
    // A size of other proportions than the frame's gets it fitted inside, between black bars,
    // unless the user asks for the frame stretched to it.
    bool stretch = false;
    bool hashes = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
};

// The largest --frames or --every accepted; frame numbers stay within a 32-bit int.
constexpr int64_t kMaxBurnCount = 2147483647;
// The largest side of a saved picture that --scale or --size may ask for.
constexpr int kMaxSavedSide = 4096;

// Parses argv[1 .. argc-1]. On a bad command line returns false with a one-line reason.
// --help or --version anywhere before "--" makes the rest irrelevant: it sets help or version
// and returns true.
bool parseBurnOptions(int argc, const char* const* argv, BurnOptions* options, std::string* error);

// The text that --help prints.
const char* burnUsage();
// The line that --version prints.
std::string burnVersion();

}  // namespace varnolt
