// Standard descriptors held by /dev/null (POSIX).
#include "standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

namespace varnolt {

bool holdStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // The lowest free descriptor is taken, and those below fd are open by now.
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (opened != fd) {
            return false;
        }
    }
    return true;
}

}  // namespace varnolt
