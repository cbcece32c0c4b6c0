// The saver's run on an X display: the windows it burns in, the picture each burns, the frame
// loop, the signals and the end.
#pragma once

#include "saver_options.h"

namespace varnolt {

// Runs until ended; returns the exit status (0, or 1 after a one-line message on standard
// error). A signal that ends it ends the process by that signal.
int runSaver(const SaverOptions& options);

}  // namespace varnolt
