// varnolt-burn: burns a picture file with the screen saver's effect, without a display, and
// saves the frames as PNG files, as an animated GIF and as one hash line per frame.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "burn_effect.h"
#include "burn_options.h"
#include "cooling_map.h"
#include "effect_geometry.h"
#include "frame_files.h"
#include "frame_hash.h"
#include "output_file.h"
#include "picture_file.h"

namespace varnolt {
namespace {

constexpr int kExitWriteFailed = 1;
constexpr int kExitBadInput = 2;

constexpr int kExitSignalBase = 128;

// What the signal handler tidies up: the folder this run made (it goes only while empty) and
// whether the progress line is on the terminal.
const char* volatile createdFolder = nullptr;
volatile std::sig_atomic_t progressShown = 0;

// The run ends inside the handler, wherever the signal finds it: inside the picture loader an
// interrupted read is reported as a bad picture, and libgd writes on after a failed write and
// blocks again on a stalled FIFO, so a flag checked between frames would misreport or wait.
// Only async-signal-safe calls are made here.
void onStopSignal(int signo) {
    OutputFile::removePendingTemporaries();
    if (createdFolder != nullptr) {
        rmdir(createdFolder);
    }
    if (progressShown != 0) {
        static_cast<void>(write(STDERR_FILENO, "\r\33[K", 4) == 4);
    }
    _exit(kExitSignalBase + signo);
}

void installSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signo : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&action.sa_mask, signo);
    }
    action.sa_flags = 0;
    for (int signo : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signo, &action, nullptr);
    }
    // A closed pipe on standard output then shows as a write error, handled like any other.
    std::signal(SIGPIPE, SIG_IGN);
}

// A closed standard descriptor would be taken by the next file opened, and what is meant for
// it would land in that file. /dev/null holds its place, opened the other way round so that
// using it fails as it would have on the closed descriptor.
bool openStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        int opened = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (opened != fd) {
            return false;
        }
    }
    return true;
}

// One status line on standard error, rewritten in place; short runs never show it.
class Progress {
public:
    explicit Progress(bool enabled)
        : enabled_(enabled), next_(Clock::now() + std::chrono::milliseconds(500)) {}

    void update(int64_t frame, int64_t frames) {
        if (!enabled_ || Clock::now() < next_) {
            return;
        }
        next_ = Clock::now() + std::chrono::milliseconds(100);
        std::fprintf(stderr, "\rvarnolt-burn: frame %" PRId64 " of %" PRId64 " (%d%%)\33[K",
                     frame, frames, static_cast<int>(frame * 100 / frames));
        shown_ = true;
        progressShown = 1;
    }

    void clear() {
        if (shown_) {
            std::fputs("\r\33[K", stderr);
            shown_ = false;
            progressShown = 0;
        }
    }

private:
    using Clock = std::chrono::steady_clock;
    bool enabled_;
    bool shown_ = false;
    Clock::time_point next_;
};

// Names padded to the width of the last frame number, so that they sort in frame order.
std::string frameFileName(int64_t frame, int64_t lastFrame) {
    std::string number = std::to_string(frame);
    std::size_t digits = std::max<std::size_t>(5, std::to_string(lastFrame).size());
    return "frame-" + std::string(digits - std::min(digits, number.size()), '0') + number +
           ".png";
}

// The GIF plays the burn at the pace it runs on a 60 Hz display; players slow down delays
// under 2/100 s, so none is shorter, and the field holds at most 65535.
int gifDelayCs(int64_t every) {
    int64_t delay = (every * 100 + 30) / 60;
    return static_cast<int>(std::clamp<int64_t>(delay, 2, 65535));
}

int runBurn(const BurnOptions& options) {
    Progress progress(isatty(STDERR_FILENO) && !(options.hashes && isatty(STDOUT_FILENO)));
    bool createdOutDir = false;
    auto stop = [&](int status, const std::string& message) {
        progress.clear();
        if (!message.empty()) {
            std::fprintf(stderr, "varnolt-burn: %s\n", message.c_str());
        }
        // A folder this run made goes again if nothing was saved in it (rmdir refuses
        // otherwise).
        createdFolder = nullptr;
        if (createdOutDir && status != 0) {
            rmdir(options.outDir.c_str());
        }
        return status;
    };

    std::string error;
    auto desktop = std::make_unique<PictureFile>();
    if (!desktop->load(options.desktopPath, &error)) {
        return stop(kExitBadInput, error);
    }
    if (!options.outDir.empty() &&
        !prepareOutputFolder(options.outDir, &createdOutDir, &error)) {
        return stop(kExitBadInput, error);
    }
    if (createdOutDir) {
        createdFolder = options.outDir.c_str();
    }
    GifAnimation gif;
    if (!options.gifPath.empty() &&
        !gif.open(options.gifPath, gifDelayCs(options.every), &error)) {
        return stop(kExitBadInput, error);
    }

    auto effect = std::make_unique<BurnEffect>();
    std::vector<uint32_t> frame(kFramePixels, 0);
    effect->init(frame.data(),
                 DesktopPixels(desktop->width(), desktop->height(), desktop->pixels().data()),
                 builtInCoolingMap());
    // The effect keeps its own copy; a large picture need not be held twice for the whole run.
    desktop.reset();

    for (int64_t k = 0; k <= options.frames; ++k) {
        if (k > 0) {
            effect->renderFrame(frame.data());
        }
        if (options.hashes) {
            std::printf("%" PRId64 " %016" PRIx64 "\n", k, frameHash(frame.data(), kFramePixels));
            if (std::ferror(stdout)) {
                return stop(kExitWriteFailed, std::string("cannot write the hashes: ") +
                                                  std::strerror(errno));
            }
        }
        if (k % options.every == 0) {
            if (!options.outDir.empty()) {
                std::string path = (std::filesystem::path(options.outDir) /
                                    frameFileName(k, options.frames))
                                       .string();
                if (!writeFramePng(frame.data(), path, &error)) {
                    return stop(kExitWriteFailed, error);
                }
            }
            if (!options.gifPath.empty() && !gif.addFrame(frame.data(), &error)) {
                return stop(kExitWriteFailed, error);
            }
        }
        progress.update(k, options.frames);
    }
    if (!options.gifPath.empty() && !gif.finish(&error)) {
        return stop(kExitWriteFailed, error);
    }
    if (std::fflush(stdout) != 0) {
        return stop(kExitWriteFailed,
                    std::string("cannot write the hashes: ") + std::strerror(errno));
    }
    return stop(0, "");
}

}  // namespace
}  // namespace varnolt

int main(int argc, char** argv) {
    using namespace varnolt;
    if (!openStandardDescriptors()) {
        std::fprintf(stderr, "varnolt-burn: cannot open /dev/null: %s\n", std::strerror(errno));
        return kExitWriteFailed;
    }
    BurnOptions options;
    std::string error;
    if (!parseBurnOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "varnolt-burn: %s (see --help)\n", error.c_str());
        return kExitBadInput;
    }
    if (options.help) {
        std::fputs(burnUsage(), stdout);
        return std::fflush(stdout) == 0 ? 0 : kExitWriteFailed;
    }
    installSignalHandlers();
    if (options.hashes) {
        // One write a line: a run ended by a signal leaves whole lines, and a failing standard
        // output shows at the first frame.
        std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    }
    return runBurn(options);
}
