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

// Frames 0 to 2000: the record as --frames 2000 writes it. A shorter record fails rather than
// checking fewer frames.
constexpr std::size_t kRecordedFrames = 2001;

bool isHashText(const std::string& text) {
    if (text.size() != 16) {
        return false;
    }
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// The record's hashes, one line "FRAME HASH" per frame from 0 on, as varnolt-burn --hashes
// prints them. Every line is read: one that is not exactly that (a missing or extra field, a
// short hash, a frame out of order, a blank line) makes the whole record unreadable, with the
// line named in *error, and the result empty.
std::vector<std::string> readRecord(std::istream& in, std::string* error) {
    std::vector<std::string> hashes;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string frame;
        std::string hash;
        std::string extra;
        const std::string expectedFrame = std::to_string(hashes.size());
        if (!(fields >> frame >> hash) || fields >> extra || frame != expectedFrame ||
            !isHashText(hash) || line != frame + " " + hash) {
            *error = "line " + std::to_string(hashes.size() + 1) + " is not \"" + expectedFrame +
                     " HASH\" (16 hex digits): \"" + line + "\"";
            return {};
        }
        hashes.push_back(hash);
    }
    if (hashes.empty()) {
        *error = "the record holds no line";
    }
    return hashes;
}

std::string hex(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

TEST(GoldenRecord, ReadsEveryLineAndRefusesAMalformedOne) {
    const std::string good = "0 c599dd7334f0e844\n1 9c16eae6360066e4\n";
    struct Case {
        const char* name;
        std::string text;
        std::size_t entries;  // 0: refused
    };
    const Case cases[] = {
        {"two frames", good, 2},
        {"last line without a newline", "0 c599dd7334f0e844\n1 9c16eae6360066e4", 2},
        {"empty", "", 0},
        {"short hash", good + "2 d578ae744ba1493\n", 0},
        {"long hash", good + "2 d578ae744ba1493d0\n", 0},
        {"hash with a capital", good + "2 D578ae744ba1493d\n", 0},
        {"hash missing", good + "2\n", 0},
        {"extra field", good + "2 d578ae744ba1493d x\n", 0},
        {"frame skipped", good + "3 d578ae744ba1493d\n", 0},
        {"frame repeated", good + "1 d578ae744ba1493d\n", 0},
        {"blank line", good + "\n2 d578ae744ba1493d\n", 0},
        {"blank line at the end", good + "\n", 0},
        {"carriage return", good + "2 d578ae744ba1493d\r\n", 0},
        {"two spaces", good + "2  d578ae744ba1493d\n", 0},
        {"frame with a sign", good + "+2 d578ae744ba1493d\n", 0},
        {"malformed line in the middle", "0 c599dd7334f0e844\nx\n1 9c16eae6360066e4\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.text);
        std::string error;
        const std::vector<std::string> hashes = readRecord(in, &error);
        EXPECT_EQ(hashes.size(), c.entries);
        EXPECT_EQ(error.empty(), c.entries != 0) << error;
    }
}

TEST(GoldenFrames, SampleDesktopBurnsAsRecorded) {
    std::ifstream in(VARNOLT_GOLDEN_HASHES);
    ASSERT_TRUE(in) << "no record at " << VARNOLT_GOLDEN_HASHES;
    std::string error;
    const std::vector<std::string> expected = readRecord(in, &error);
    ASSERT_TRUE(error.empty()) << VARNOLT_GOLDEN_HASHES << ": " << error;
    ASSERT_EQ(expected.size(), kRecordedFrames) << VARNOLT_GOLDEN_HASHES;

    PictureFile desktop;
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
