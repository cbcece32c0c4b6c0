// The renderer program: captures the desktop, takes the display and burns the desktop on it
// frame after frame until Esc, a close request or the host ends the process.
#include <cstdint>

#include "display.h"
#include "effect_geometry.h"
#include "image_canvas.h"
#include "renderer_win32.h"

namespace {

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
    // Returns only when the counter cannot be read; the process then ends as usual, with its
    // static objects destroyed.
    return varnolt::burnDesktop(varnolt::qpcCounter(), desktopCanvas, frameBuffer,
                                varnolt::presentFrame);
}
