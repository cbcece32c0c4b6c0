// The renderer's frame loop: an unreadable counter ends it with exit code 10 before anything
// is drawn, and a desktop capture that failed still burns, on black.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "burn_effect.h"
#include "frame_hash.h"
#include "renderer_win32.h"

namespace varnolt {
namespace {

class ScriptedCounter final : public PerformanceCounter {
public:
    ScriptedCounter(bool readWorks, bool frequencyWorks, int64_t ticksPerSecond)
        : readWorks_(readWorks), frequencyWorks_(frequencyWorks), ticksPerSecond_(ticksPerSecond) {}
    bool read(int64_t* count) const override {
        *count = 1;
        return readWorks_;
    }
    bool frequency(int64_t* value) const override {
        *value = ticksPerSecond_;
        return frequencyWorks_;
    }

private:
    bool readWorks_, frequencyWorks_;
    int64_t ticksPerSecond_;
};

// A desktop of one colour, or, like the image canvas after a failed capture, one that keeps a
// size and copies no pixels.
class PlainDesktop final : public DesktopPicture {
public:
    PlainDesktop(int width, int height, bool hasPixels, uint32_t colour = 0)
        : width_(width), height_(height), hasPixels_(hasPixels), colour_(colour) {}
    int width() const override { return width_; }
    int height() const override { return height_; }
    void copyPixelsTo(unsigned char* dst) const override {
        for (int i = 0; hasPixels_ && i < width_ * height_; ++i) {
            *dst++ = static_cast<unsigned char>(colour_);
            *dst++ = static_cast<unsigned char>(colour_ >> 8);
            *dst++ = static_cast<unsigned char>(colour_ >> 16);
        }
    }

private:
    int width_, height_;
    bool hasPixels_;
    uint32_t colour_;
};

// What the loop presented; the present after the last wanted frame leaves the loop by throwing.
struct Presented {
    std::vector<uint64_t> hashes;
    std::size_t wanted = 0;
};
Presented presented;
struct EnoughFrames {};

int recordFrame(const uint32_t* frame) {
    presented.hashes.push_back(frameHash(frame, kFramePixels));
    if (presented.hashes.size() == presented.wanted) {
        throw EnoughFrames{};
    }
    return 1;
}

constexpr uint32_t kUntouched = 0xDEADBEEF;

TEST(BurnDesktop, EndsWithExitCode10BeforeDrawingWhenTheCounterCannotBeRead) {
    const struct {
        const char* name;
        ScriptedCounter counter;
    } cases[] = {{"counter cannot be read", {false, true, 1000}},
                 {"frequency cannot be read", {true, false, 1000}},
                 {"frequency 0", {true, true, 0}}};
    const PlainDesktop desktop(1024, 768, true, 0x336699);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A loop that burnt on anyway would leave at its first present.
        presented = {};
        presented.wanted = 1;
        std::vector<uint32_t> frame(kFramePixels, kUntouched);
        EXPECT_EQ(burnDesktop(c.counter, desktop, frame.data(), recordFrame), 10);
        EXPECT_TRUE(presented.hashes.empty());
        EXPECT_EQ(frame, std::vector<uint32_t>(kFramePixels, kUntouched));
    }
}

TEST(BurnDesktop, AFailedCaptureBurnsOnBlackAndPresentsEveryFrame) {
    const int frames = 20;
    BurnEffect reference;
    std::vector<uint32_t> expectedFrame(kFramePixels, kUntouched);
    reference.init(expectedFrame.data(), PlainDesktop(1024, 768, true, 0), loadCoolingMap());
    std::vector<uint64_t> expected;
    for (int i = 0; i < frames; ++i) {
        reference.renderFrame(expectedFrame.data());
        expected.push_back(frameHash(expectedFrame.data(), kFramePixels));
    }

    presented = {};
    presented.wanted = frames;
    std::vector<uint32_t> frame(kFramePixels, kUntouched);
    const PlainDesktop failedCapture(1280, 1024, false);
    EXPECT_THROW(burnDesktop(qpcCounter(), failedCapture, frame.data(), recordFrame), EnoughFrames);
    EXPECT_EQ(presented.hashes, expected);
}

}  // namespace
}  // namespace varnolt
