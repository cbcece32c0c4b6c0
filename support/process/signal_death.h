// The end of a process by a signal it caught: a parent, a shell or a screen-saver daemon sees
// it killed by that signal, as if it had set no handler.
#pragma once

namespace varnolt {

// Restores the signal's default action, unblocks it and raises it again. Where that does not
// end the process (a signal whose default is to be ignored or to stop), it exits with 128 +
// signo, as a shell reports a death by signal. Async-signal-safe.
[[noreturn]] void dieBySignal(int signo);

}  // namespace varnolt
