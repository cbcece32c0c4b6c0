// Counting the usable cores and starting threads that signals never reach (Linux).
#include "worker_threads.h"

#include <utility>

#include <pthread.h>
#include <sched.h>
#include <signal.h>

namespace varnolt {

int usableCores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) != 0) {
        return 1;
    }
    const int count = CPU_COUNT(&cores);
    return count > 0 ? count : 1;
}

std::thread startWorker(std::function<void()> body) {
    // A new thread inherits the mask of the one that starts it.
    sigset_t all;
    sigset_t saved;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved);
    std::thread thread(std::move(body));
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    return thread;
}

}  // namespace varnolt
