#include "saver_watch.h"

#include <map>

#include "renderer_contract.h"

namespace varnolt {

bool cursorInBand(int x, int y, int parkedX, int parkedY) {
    return x >= parkedX - kCursorBandPixels || y >= parkedY - kCursorBandPixels;
}

StopOutcome stopRenderers(RendererProcesses& processes, int maxAttempts) {
    StopOutcome outcome;
    std::map<uint32_t, int> attempts;
    for (;;) {
        const uint32_t pid = processes.find();
        ++outcome.passes;
        if (pid == kNoRendererPid) break;
        if (++attempts[pid] > maxAttempts) {
            outcome.gaveUp = true;
            break;
        }
        if (processes.terminate(pid)) ++outcome.terminated;
    }
    return outcome;
}

}  // namespace varnolt
