// The renderer program: captures the desktop, takes the display and burns the desktop on it
// frame after frame until Esc, a close request or the host ends the process.
#include <cstdint>

#include "display.h"
#include "display_context_win32.h"
#include "effect_geometry.h"
#include "image_canvas.h"
#include "renderer_win32.h"

namespace {

// The window's class name and caption. "test" reads like a leftover, but it is the name the
// renderer's window has always carried and that whatever looks for the window outside the
// program finds it by (the end-to-end tests close it by this caption), so it stays.
constexpr char kWindowName[] = "test";

// Made before main runs; its constructor's error ends the program before anything is set up.
varnolt::ImageCanvas desktopCanvas;
uint32_t frameBuffer[varnolt::kFramePixels];

}  // namespace

int main(int, char**, char**) {
    // First, so that a host dying from here on leaves the renderer alive until it has given
    // the display back. Started by anything but a host, nothing is watched.
    varnolt::holdHostLink();
    // A failed capture leaves the canvas empty and the effect burns a black desktop.
    desktopCanvas.captureDesktop();
    if (!varnolt::initDisplay(kWindowName, varnolt::kFrameWidth, varnolt::kFrameHeight)) {
        return 1;
    }
    varnolt::closeWhenHostEnds(varnolt::displayContext.window);
    // Returns only when the counter cannot be read; the process then ends as usual, with its
    // static objects destroyed.
    return varnolt::burnDesktop(varnolt::qpcCounter(), desktopCanvas, frameBuffer,
                                varnolt::presentFrame);
}
