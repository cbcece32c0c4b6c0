// The frames of the sample desktop's burn, hash for hash against the committed record. Any
// change to the effect's arithmetic shows here. The record is made with
//   varnolt-burn --desktop samples/desktop.png --frames 2000 --hashes
// and a change to it is reviewed and committed with its cause.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "burn_effect.h"
#include "cooling_map.h"
#include "frame_hash.h"
#include "picture_file.h"

namespace varnolt {
namespace {

std::vector<std::string> recordedHashes(const char* path) {
    std::ifstream in(path);
    std::vector<std::string> hashes;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::size_t frame = 0;
        std::string hash;
        if (fields >> frame >> hash && frame == hashes.size()) {
            hashes.push_back(hash);
        }
    }
    return hashes;
}

std::string hex(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

TEST(GoldenFrames, SampleDesktopBurnsAsRecorded) {
    const std::vector<std::string> expected = recordedHashes(VARNOLT_GOLDEN_HASHES);
    ASSERT_GT(expected.size(), 1000u) << "no record at " << VARNOLT_GOLDEN_HASHES;

    PictureFile desktop;
    std::string error;
    ASSERT_TRUE(desktop.load(VARNOLT_SAMPLE_DESKTOP, &error)) << error;
    auto effect = std::make_unique<BurnEffect>();
    std::vector<uint32_t> frame(kFramePixels);
    effect->init(frame.data(),
                 DesktopPixels(desktop.width(), desktop.height(), desktop.pixels().data()),
                 builtInCoolingMap());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        if (k > 0) {
            effect->renderFrame(frame.data());
        }
        ASSERT_EQ(hex(frameHash(frame.data(), frame.size())), expected[k]) << "frame " << k;
    }
}

}  // namespace
}  // namespace varnolt
