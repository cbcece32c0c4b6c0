// What the saver window decides while it runs: whether the cursor still rests in the corner
// band, and the stop loop that ends every running renderer.
#pragma once

#include <cstdint>

namespace varnolt {

constexpr int kCursorBandPixels = 10;

// Whether the cursor point keeps the saver running: it lies in the band along the right edge
// (x >= parkedX - 10) or along the bottom edge (y >= parkedY - 10) of the parked point.
bool cursorInBand(int x, int y, int parkedX, int parkedY);

// The stop loop's view of the system: a lookup of one running renderer and a termination.
class RendererProcesses {
public:
    virtual ~RendererProcesses() = default;
    // A running renderer's process identifier, or kNoRendererPid.
    virtual uint32_t find() = 0;
    // Asks for the process to end, without waiting for it; false when that was refused.
    virtual bool terminate(uint32_t pid) = 0;
};

// Passes that may find one and the same renderer before the loop gives up on it. A terminated
// renderer stays listed until its threads are gone: under Wine on a loaded machine that takes up
// to about 60 passes (a few milliseconds each), so 1000 leaves a wide margin and still bounds a
// renderer that can never be ended to a second or two.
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
StopOutcome stopRenderers(RendererProcesses& processes,
                          int maxAttempts = kStopAttemptsPerRenderer);

}  // namespace varnolt
