// The credits dialog Varnolt_P: the configure request's window, which burns the credit lines
// and ends the program when it is closed.
#pragma once

namespace varnolt {

// Loads and shows the dialog modally, with no owner, captioned "Varnolt(ScreenSaver)" (the
// host's instance test looks for that caption), and runs its fire; never returns: closing the
// dialog ends the program.
[[noreturn]] void showCreditsDialog();

}  // namespace varnolt
