#include "fire_palette.h"

#include <cstddef>

namespace varnolt {

namespace {

// Each level table is given by the heat at which each 6-bit level begins; a level runs up to
// the heat before the next one begins.
constexpr uint8_t kRedStarts[64] = {
    0,   28,  35,  40,  44,  48,  51,  54,  56,  59,  61,  63,  65,  67,  69,  71,
    73,  74,  76,  78,  79,  81,  82,  84,  86,  87,  89,  90,  92,  93,  94,  96,
    97,  99,  100, 102, 103, 105, 106, 108, 109, 111, 113, 114, 116, 118, 119, 121,
    123, 125, 127, 129, 131, 134, 136, 139, 142, 145, 149, 153, 158, 165, 175, 249,
};
constexpr uint8_t kGreenStarts[64] = {
    0,   44,  55,  64,  70,  76,  81,  85,  89,  93,  97,  100, 103, 106, 109, 112,
    115, 118, 120, 123, 126, 128, 131, 133, 136, 138, 140, 143, 145, 147, 150, 152,
    154, 157, 159, 161, 164, 166, 169, 171, 173, 176, 178, 181, 184, 186, 189, 192,
    195, 198, 201, 205, 208, 212, 216, 220, 225, 230, 236, 242, 248, 249, 250, 251,
};
// Blue reaches level 15 at 252 and then jumps to 18 for the last three heats.
constexpr uint8_t kBlueStarts[16] = {
    0, 110, 139, 159, 176, 190, 202, 214, 224, 234, 243, 248, 249, 250, 251, 252,
};
constexpr int kBlueTopHeat = 253;
constexpr uint8_t kBlueTopLevel = 18;

uint8_t levelAt(const uint8_t* starts, std::size_t levels, int heat) {
    uint8_t level = 0;
    for (std::size_t i = 0; i < levels; ++i) {
        if (heat >= starts[i]) {
            level = static_cast<uint8_t>(i);
        }
    }
    return level;
}

}  // namespace

void buildFirePalette(FirePalette& palette) {
    for (int h = 0; h < 256; ++h) {
        uint8_t blue = h >= kBlueTopHeat ? kBlueTopLevel : levelAt(kBlueStarts, 16, h);
        palette[h].r = static_cast<uint8_t>(4 * levelAt(kRedStarts, 64, h));
        palette[h].g = static_cast<uint8_t>(4 * levelAt(kGreenStarts, 64, h));
        palette[h].b = static_cast<uint8_t>(4 * blue);
    }
}

}  // namespace varnolt
