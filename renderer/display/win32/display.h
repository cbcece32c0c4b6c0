// The renderer's full-screen display: set-up of the exclusive 1024 x 768 DirectDraw mode and the
// presentation of one frame. Esc or a close request, handled inside presentFrame, give the
// display back and end the process with exit code 0.
#pragma once

#include <cstdint>

namespace varnolt {

// 1 when the display is ready for presentFrame, 0 when a step failed; a failed set-up leaves
// the steps before it as they are. The title names both the window class and the caption.
int initDisplay(const char* title, int width, int height);

// Pumps the window's messages, then converts the width x height frame of 0x00RRGGBB pixels into
// the back buffer and flips it. 1 when shown or inactive, 0 when the back buffer could not be
// locked and the frame was dropped.
int presentFrame(const uint32_t* frame);

}  // namespace varnolt
