// varnolt: the burning desktop as a native X11 screen saver, for xscreensaver, XSecureLock,
// MATE's screensaver, or on its own.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "saver_options.h"
#include "saver_run_x11.h"
#include "standard_descriptors.h"

int main(int argc, char** argv) {
    using namespace varnolt;
    // A standard descriptor that the caller closed would be handed to the signal pipe or the X
    // connection, and a message for standard error would be written into it.
    if (!holdStandardDescriptors()) {
        std::fprintf(stderr, "varnolt: cannot open /dev/null: %s\n", std::strerror(errno));
        return 1;
    }
    SaverOptions options;
    std::string error;
    if (!parseSaverOptions(argc, argv, std::getenv("XSCREENSAVER_WINDOW"), &options, &error)) {
        std::fprintf(stderr, "varnolt: %s (see --help)\n", error.c_str());
        return 1;
    }
    if (options.help || options.version) {
        std::fputs(options.help ? saverUsage() : (saverVersion() + "\n").c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    return runSaver(options);
}
