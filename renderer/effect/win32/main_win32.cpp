// The renderer program: captures the desktop, takes the display and burns the desktop on it
// frame after frame until Esc, a close request or the host ends the process.
#include <windows.h>

#include <cstdint>

#include "burn_effect.h"
#include "display.h"
#include "effect_geometry.h"
#include "image_canvas.h"
#include "renderer_win32.h"

namespace {

constexpr UINT kCounterUnreadableExitCode = 10;

// Made before main runs; its constructor's error ends the program before anything is set up.
varnolt::ImageCanvas desktopCanvas;
uint32_t frameBuffer[varnolt::kFramePixels];

}  // namespace

int main(int, char**, char**) {
    // A failed capture leaves the canvas empty and the effect burns a black desktop.
    desktopCanvas.captureDesktop();
    if (!varnolt::initDisplay("test", varnolt::kFrameWidth, varnolt::kFrameHeight)) {
        return 1;
    }
    varnolt::BurnEffect effect(varnolt::qpcCounter());
    if (!effect.timer.valid()) {
        ExitProcess(kCounterUnreadableExitCode);
    }
    effect.init(frameBuffer, desktopCanvas, varnolt::loadCoolingMap());
    for (;;) {
        effect.renderFrame(frameBuffer);
        // A dropped frame is simply followed by the next one.
        varnolt::presentFrame(frameBuffer);
    }
}
