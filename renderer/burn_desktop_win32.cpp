// The renderer's frame loop: the effect built on the performance counter, then one effect frame
// and one presentation after another.
#include "renderer_win32.h"

#include "burn_effect.h"

namespace varnolt {

int burnDesktop(const PerformanceCounter& counter, const DesktopPicture& desktop,
                uint32_t* frame, PresentFunction present) {
    BurnEffect effect(counter);
    if (!effect.timer.valid()) {
        return kCounterUnreadableExitCode;
    }
    effect.init(frame, desktop, loadCoolingMap());
    for (;;) {
        effect.renderFrame(frame);
        // A dropped frame is simply followed by the next one.
        present(frame);
    }
}

}  // namespace varnolt
