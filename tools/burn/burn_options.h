// The command line of varnolt-burn: what to burn, how long, and what to save.
#pragma once

#include <cstdint>
#include <string>

namespace varnolt {

struct BurnOptions {
    std::string desktopPath;
    int64_t frames = 600;
    int64_t every = 30;
    std::string outDir;  // empty: no PNG frames
    std::string gifPath;  // empty: no GIF
    bool hashes = false;
    bool help = false;
};

// The largest --frames or --every accepted; frame numbers stay within a 32-bit int.
constexpr int64_t kMaxBurnCount = 2147483647;

// Parses argv[1 .. argc-1]. On a bad command line returns false with a one-line reason.
// --help anywhere makes the rest irrelevant: it sets help and returns true.
bool parseBurnOptions(int argc, const char* const* argv, BurnOptions* options,
                      std::string* error);

// The text that --help prints.
const char* burnUsage();

}  // namespace varnolt
