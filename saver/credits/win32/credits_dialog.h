// The credits dialog Varnolt_P: the configure request's window, which burns the credit lines
// and ends the program when it is closed.
#pragma once

#include <cstdint>

namespace varnolt {

// Loads and shows the dialog modally, with no owner, captioned kCreditsCaption (the host's
// instance test looks for it), and runs its fire; never returns: closing the dialog ends the
// program. The dialog keeps the cursor point its zooms start and end at in the host-wide
// savedCursorX and savedCursorY, which the saver window uses for its own point in other runs.
[[noreturn]] void showCreditsDialog(int16_t& savedCursorX, int16_t& savedCursorY);

}  // namespace varnolt
