#include "saver_watch.h"

#include <algorithm>
#include <map>

namespace varnolt {

namespace {

bool contains(const ScreenRect& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

}  // namespace

bool cursorInBand(int x, int y, int parkedX, int parkedY, const ScreenRect& primary) {
    return contains(primary, x, y) &&
           (x >= parkedX - kCursorBandPixels || y >= parkedY - kCursorBandPixels);
}

bool cursorKeepsSaverRunning(int x, int y, int parkedX, int parkedY,
                             const ScreenRect& primaryWhenParked, const ScreenRect& primaryNow,
                             const std::vector<ScreenRect>& othersNow) {
    for (const ScreenRect& other : othersNow) {
        if (contains(other, x, y)) {
            return false;
        }
    }
    if (cursorInBand(x, y, parkedX, parkedY, primaryWhenParked)) {
        return true;
    }
    const bool changed = primaryNow.left != primaryWhenParked.left ||
                         primaryNow.top != primaryWhenParked.top ||
                         primaryNow.right != primaryWhenParked.right ||
                         primaryNow.bottom != primaryWhenParked.bottom;
    return changed && cursorInBand(x, y, primaryNow.right, primaryNow.bottom, primaryNow);
}

CursorPoint parkingPoint(int parkedX, int parkedY, const ScreenRect& primary) {
    // An empty rectangle holds no pixel: the point is left for the system to place.
    if (primary.right <= primary.left || primary.bottom <= primary.top) {
        return {parkedX, parkedY};
    }
    return {std::clamp(parkedX, primary.left, primary.right - 1),
            std::clamp(parkedY, primary.top, primary.bottom - 1)};
}

StopOutcome stopRenderers(RendererProcesses& processes, int maxAttempts) {
    StopOutcome outcome;
    std::map<uint32_t, int> attempts;
    for (;;) {
        const std::optional<uint32_t> pid = processes.find();
        ++outcome.passes;
        if (!pid) {
            break;
        }
        if (++attempts[*pid] > maxAttempts) {
            outcome.gaveUp = true;
            break;
        }
        if (processes.terminate(*pid)) {
            ++outcome.terminated;
        }
    }
    return outcome;
}

}  // namespace varnolt
