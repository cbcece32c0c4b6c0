// Sixty frames a second by absolute deadlines, for a server without Present's vblank events.
#pragma once

#include <cstdint>

namespace varnolt {

// Frame k is due at start + k / 60 s, so that rounding and late wake-ups never add up. A run
// that falls further behind than a few frames (the process was stopped, the window was
// hidden) counts again from now instead of rushing through the missed frames.
class FramePacer {
public:
    static constexpr int64_t kFramesPerSecond = 60;
    static constexpr int64_t kLateFrames = 4;

    void restart(int64_t nowNs) {
        startNs_ = nowNs;
        frames_ = 0;
    }
    // When the next frame is due.
    int64_t dueNs() const { return startNs_ + frames_ * kSecondNs / kFramesPerSecond; }
    // A frame was shown at nowNs: the next is due one frame after this one was.
    void frameShown(int64_t nowNs) {
        ++frames_;
        if (nowNs - dueNs() > kLateFrames * kSecondNs / kFramesPerSecond) {
            startNs_ = nowNs;
            frames_ = 1;
        }
    }

private:
    static constexpr int64_t kSecondNs = 1000000000;
    int64_t startNs_ = 0;
    int64_t frames_ = 0;
};

}  // namespace varnolt
