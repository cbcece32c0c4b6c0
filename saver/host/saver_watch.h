// What the saver window decides while it runs: whether the cursor still rests in the corner
// band, and the stop loop that ends every running renderer.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace varnolt {

constexpr int kCursorBandPixels = 10;

// A rectangle of the virtual screen in pixels; right and bottom lie just outside it.
struct ScreenRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Whether the cursor point keeps the saver running: it lies on the primary monitor and in the
// band along the right edge (x >= parkedX - 10) or along the bottom edge (y >= parkedY - 10) of
// the parked point. A point on any other monitor is outside the band: on one right of or below
// the primary, every point would otherwise count as inside and the saver would never stop.
bool cursorInBand(int x, int y, int parkedX, int parkedY, const ScreenRect& primary);

// The band test of a tick, given the primary monitor as it was when the cursor was parked, and
// the primary and the other monitors as they are now. The renderer's display mode can shrink
// the primary under the parked cursor; the system then keeps the cursor on the smaller screen,
// at its new bottom-right corner, so while the primary differs, the band along its current
// edges keeps the saver running too. A point on another monitor as it stands now is outside
// the band: the monitor beside a shrunk primary moves onto the part that the primary gave up,
// where the band of the parked point lay.
bool cursorKeepsSaverRunning(int x, int y, int parkedX, int parkedY,
                             const ScreenRect& primaryWhenParked, const ScreenRect& primaryNow,
                             const std::vector<ScreenRect>& othersNow);

struct CursorPoint {
    int x = 0;
    int y = 0;
};

// Where the cursor rests when it is parked at (parkedX, parkedY): the nearest pixel of the
// primary monitor. With one monitor the system clamps the point the same way; beside another
// monitor the parked point could lie on that one, outside the band.
CursorPoint parkingPoint(int parkedX, int parkedY, const ScreenRect& primary);

// The stop loop's view of the system: a lookup of one running renderer and a termination.
class RendererProcesses {
public:
    virtual ~RendererProcesses() = default;
    // A running renderer's process identifier, or nothing when none runs.
    virtual std::optional<uint32_t> find() = 0;
    // Asks for the process to end, without waiting for it; false when that was refused.
    virtual bool terminate(uint32_t pid) = 0;
};

// Passes that may find one and the same renderer before the loop gives up on it. A terminated
// renderer stays listed until its threads are gone; under Wine it was gone by the next pass.
// Windows may list it a while longer on a loaded machine, so 1000 passes (each a process
// snapshot of about a millisecond) leave a wide margin and still bound a renderer that can
// never be ended to about a second.
constexpr int kStopAttemptsPerRenderer = 1000;

struct StopOutcome {
    int passes = 0;       // lookups made
    int terminated = 0;   // termination requests accepted
    bool gaveUp = false;  // a renderer was still listed after the allowed attempts
};

// Looks renderers up and terminates each one found, pass after pass with no pause, until none
// is left or one has been found maxAttempts times: a renderer that will not die would
// otherwise hold the host for ever, and as the lookup reports the last one listed, the loop
// cannot get past it to the others.
StopOutcome stopRenderers(RendererProcesses& processes, int maxAttempts = kStopAttemptsPerRenderer);

}  // namespace varnolt
