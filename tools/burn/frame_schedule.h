// Which frames a run saves, and when each of them shows in an animation that plays the burn
// at the pace of a 60 Hz display.
#pragma once

#include <algorithm>
#include <cstdint>

namespace varnolt {

class FrameSchedule {
public:
    // Frames 0 to `frames`, every `every`-th of them saved (every >= 1), and the last one.
    FrameSchedule(int64_t frames, int64_t every) : frames_(frames), every_(every) {}

    int64_t frames() const { return frames_; }
    int64_t every() const { return every_; }
    bool saves(int64_t k) const {
        return k >= 0 && k <= frames_ && (k % every_ == 0 || k == frames_);
    }
    // The saved frame after saved frame k, or end() after the last one.
    int64_t nextAfter(int64_t k) const {
        return k >= frames_ ? end() : std::min(k - k % every_ + every_, frames_);
    }
    // Where the animation ends: the last frame shows as long as any other, `every` frames.
    int64_t end() const { return frames_ + every_; }
    int64_t savedCount() const { return frames_ / every_ + 1 + (frames_ % every_ != 0 ? 1 : 0); }

    // The moment frame k shows, in 1/unitsPerSecond of a second, rounded to the nearest: every
    // delay is the difference of two such moments, so that no rounding adds up.
    static int64_t moment(int64_t k, int64_t unitsPerSecond) {
        return (k * unitsPerSecond * 2 + 60) / 120;
    }

private:
    int64_t frames_;
    int64_t every_;
};

// A GIF's frames: delays in whole hundredths of a second, none under 2/100 s, which players
// would slow down to a tenth of a second. A saved frame that would show for less than that
// is left out and the time goes to the frame before it, so the delays still add up.
class GifTiming {
public:
    static constexpr int64_t kShortestCs = 2;

    explicit GifTiming(const FrameSchedule& schedule) : schedule_(schedule) {}

    // Whether saved frame k is in the GIF; frames must be asked about in order.
    bool shows(int64_t k) const { return k == next_; }
    // For a frame that shows: its delay in 1/100 s; the next frame shown follows from it.
    int64_t delayOf(int64_t k) {
        const int64_t start = FrameSchedule::moment(k, 100);
        int64_t next = schedule_.nextAfter(k);
        while (next != schedule_.end() && FrameSchedule::moment(next, 100) - start < kShortestCs) {
            next = schedule_.nextAfter(next);
        }
        next_ = next;
        return std::max(FrameSchedule::moment(next, 100) - start, kShortestCs);
    }

private:
    FrameSchedule schedule_;
    int64_t next_ = 0;
};

}  // namespace varnolt
