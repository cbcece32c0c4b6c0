// The credits dialog Varnolt_P, which the host shows for the configure request.
#pragma once

namespace varnolt {

// Shows the credits dialog modally, with no owner, captioned "Varnolt(ScreenSaver)" (the host's
// instance test looks for that caption). Returns when the dialog is done, or ends the program
// itself; the caller ends the program when it returns.
void showCreditsDialog();

}  // namespace varnolt
