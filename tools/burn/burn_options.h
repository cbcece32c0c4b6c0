// The command line of varnolt-burn: what to burn, how long, and what to save.
#pragma once

#include <cstdint>
#include <string>

#include "fit_mode.h"

namespace varnolt {

struct BurnOptions {
    std::string picturePath;  // "-": standard input
    int64_t frames = 600;
    int64_t every = 30;
    Fit fit = Fit::crop;
    std::string outDir;  // empty: no PNG frames
    bool overwrite = false;
    std::string gifPath;  // empty: no GIF; "-": standard output, as for the two below
    std::string webpPath;
    std::string rawPath;
    int quality = 75;  // of the WebP, 0 to 100
    // The size of every picture saved (PNG frames, GIF, WebP, raw stream).
    int width = 1024;
    int height = 768;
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
