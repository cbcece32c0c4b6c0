// The progress line of varnolt-burn.
#include "burn_progress.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "burn_signals.h"

namespace varnolt {
namespace {

// Rounding comes before the split into fields, so a carry reaches the larger units: 59.5 becomes
// 60 and gives 1:00, and 3599.5 gives 1:00:00.
std::string minutesAndSeconds(double seconds) {
    // Half up: the time left is never negative.
    const long total = static_cast<long>(seconds + 0.5);  // NOLINT(bugprone-incorrect-roundings)
    char text[32];
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60,
                      total % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    }
    return text;
}

}  // namespace

// next_ is computed from start_, so start_ must stay declared before it in the class.
Progress::Progress(bool enabled)
    : enabled_(enabled), start_(Clock::now()), next_(start_ + std::chrono::milliseconds(500)) {}

void Progress::update(int64_t frame, int64_t frames) {
    // Zero frames must return here, since the percentage below divides by frames.
    if (!enabled_ || frames == 0 || Clock::now() < next_) {
        return;
    }
    next_ = Clock::now() + std::chrono::milliseconds(100);
    const double elapsed = secondsSinceStart();
    // Assumes the remaining frames take the average time so far: 150 of 600 after 10 s gives 10 *
    // 450 / 150 = 30 s. Frame 0 has no average yet and shows 0:00.
    const double left =
        frame > 0 ? elapsed * static_cast<double>(frames - frame) / static_cast<double>(frame) : 0;
    // The line is redrawn from column one, and the closing erase removes what a longer previous
    // text left behind.
    std::fprintf(stderr, "\rvarnolt-burn: frame %" PRId64 " of %" PRId64 " (%d%%), %s left\33[K",
                 frame, frames, static_cast<int>(frame * 100 / frames),
                 minutesAndSeconds(left).c_str());
    shown_ = true;
    noteProgressShown(true);
}

void Progress::clear() {
    if (shown_) {
        std::fputs("\r\33[K", stderr);
        shown_ = false;
        noteProgressShown(false);
    }
}

double Progress::secondsSinceStart() const {
    return std::chrono::duration<double>(Clock::now() - start_).count();
}

}  // namespace varnolt
