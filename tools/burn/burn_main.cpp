// varnolt-burn: burns a picture file with the screen saver's effect, without a display, and
// saves the frames as PNG files, as an animated GIF or WebP, as a raw stream and as one hash
// line per frame.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "burn_effect.h"
#include "burn_options.h"
#include "burn_outputs.h"
#include "burn_progress.h"
#include "burn_signals.h"
#include "cooling_map.h"
#include "desktop_picture.h"
#include "effect_geometry.h"
#include "file_identity.h"
#include "frame_folder.h"
#include "frame_schedule.h"
#include "hash_lines.h"
#include "in_quotes.h"
#include "outputs_apart.h"
#include "picture_file.h"
#include "picture_fit.h"
#include "simd_level.h"
#include "standard_descriptors.h"
#include "worker_threads.h"

namespace varnolt {
namespace {

constexpr int kExitWriteFailed = 1;
constexpr int kExitBadInput = 2;

// The effect takes VARNOLT_SIMD quietly, and a misspelt level would go unseen: the burn is the
// same at every level, only slower or not.
void warnOfUnknownSimdLevel() {
    const char* asked = std::getenv("VARNOLT_SIMD");
    SimdLevel level;
    if (asked == nullptr || *asked == '\0') {
        return;
    }
    if (!parseSimdLevel(asked, &level)) {
        std::fprintf(stderr,
                     "varnolt-burn: warning: VARNOLT_SIMD '%s' is none of scalar, sse2, ssse3 and "
                     "avx2; %s is used\n",
                     asked, simdLevelName(simdLevel()));
    } else if (level > supportedSimdLevel()) {
        std::fprintf(stderr,
                     "varnolt-burn: warning: VARNOLT_SIMD '%s' is more than this processor has; "
                     "%s is used\n",
                     asked, simdLevelName(simdLevel()));
    }
}

std::string megabytes(uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

// A terminal is neither a picture nor a place for a GIF: reading would wait for typing, and
// writing would fill the screen with binary.
bool refuseTerminals(const BurnOptions& options, std::string* error) {
    if (options.picturePath == "-" && isatty(STDIN_FILENO)) {
        *error = "standard input is a terminal; name the picture, or send it through a pipe";
        return false;
    }
    for (const auto& [option, path] :
         {std::pair{"--gif", &options.gifPath}, std::pair{"--webp", &options.webpPath},
          std::pair{"--y4m", &options.y4mPath}, std::pair{"--raw", &options.rawPath}}) {
        if (*path == "-" && isatty(STDOUT_FILENO)) {
            *error = std::string(option) +
                     " - would write onto the terminal; send standard output to a file or a pipe";
            return false;
        }
    }
    return true;
}

// A picture larger than the frame that is no screenshot of a desktop: a camera's photo, or one
// whose shape no screen or row of screens has (taller than wide, or wider than 32:9).
bool looksLikePhoto(const PictureFile& picture) {
    const int width = picture.fullWidth();
    const int height = picture.fullHeight();
    if (width <= kFrameWidth && height <= kFrameHeight) {
        return false;
    }
    const double aspect = static_cast<double>(width) / height;
    return picture.hasExif() || aspect < 1.2 || aspect > 3.6;
}

// The picture burnt, and which file it is, so that no output replaces it.
struct Picture {
    std::unique_ptr<PictureFile> file = std::make_unique<PictureFile>();
    FileIdentity identity;
    bool identityKnown = false;
};

// Reads the picture, whole for --fit contain and cover, and on a terminal says when it is
// stored turned or looks like a photo that only a fit would show whole.
bool loadPicture(const BurnOptions& options, bool onTerminal, Picture* picture,
                 std::string* error) {
    const bool fromInput = options.picturePath == "-";
    const std::string name = fromInput ? "standard input" : options.picturePath;
    PictureFile& file = *picture->file;
    bool loaded = false;
    if (options.fit == Fit::Crop) {
        loaded = fromInput ? file.load(stdin, name, error) : file.load(options.picturePath, error);
    } else {
        const NeededSize needed = fitNeeds(options.fit);
        loaded = fromInput ? file.loadWhole(stdin, name, needed, error)
                           : file.loadWhole(options.picturePath, needed, error);
    }
    if (!loaded) {
        return false;
    }
    picture->identityKnown = fromInput ? identityOf(STDIN_FILENO, &picture->identity)
                                       : identityOf(options.picturePath, &picture->identity);
    if (options.fit == Fit::Crop && file.orientation() != 1 && onTerminal) {
        std::fprintf(stderr,
                     "varnolt-burn: %s is stored turned (Exif orientation %d); --fit contain "
                     "or cover shows it upright\n",
                     inQuotes(name).c_str(), file.orientation());
    } else if (onTerminal && !options.fitGiven && looksLikePhoto(file)) {
        std::fprintf(stderr,
                     "varnolt-burn: %s is %d x %d, %s; only its top-left 1024 x 768 is burnt, as "
                     "the saver burns a desktop: --fit contain or cover burns all of it\n",
                     inQuotes(name).c_str(), file.fullWidth(), file.fullHeight(),
                     file.hasExif() ? "a photo" : "not a screen's shape");
    }
    return true;
}

std::string strayFramesRefusal(const FrameFolder& folder) {
    const std::vector<std::string>& stray = folder.strayFrames();
    const std::string some =
        stray.size() == 1 ? stray.front() : stray.front() + " ... " + stray.back();
    return inQuotes(folder.dir()) + " holds " + std::to_string(stray.size()) + " frame file" +
           (stray.size() == 1 ? "" : "s") + " that this run would not write (" + some +
           "), an earlier run's; give --overwrite to remove them, or another folder";
}

// The output files named on the command line; standard output is no file to keep apart.
bool checkNamedOutputs(const BurnOptions& options, const Picture& picture,
                       const FrameFolder* folder, std::string* error) {
    std::vector<NamedOutput> named;
    for (const NamedOutput& out :
         {NamedOutput{"--gif", options.gifPath}, NamedOutput{"--webp", options.webpPath},
          NamedOutput{"--y4m", options.y4mPath}, NamedOutput{"--raw", options.rawPath}}) {
        if (!out.path.empty() && out.path != "-") {
            named.push_back(out);
        }
    }
    return checkOutputsApart(named, picture.identityKnown ? &picture.identity : nullptr, folder,
                             error);
}

// Starts the effect on the desktop made of the picture, which it copies: a large picture need
// not be held twice for the whole run, so it goes here.
void startEffect(const BurnOptions& options, std::unique_ptr<PictureFile> picture,
                 BurnEffect* effect, uint32_t* frame) {
    if (options.fit == Fit::Crop) {
        effect->init(frame,
                     DesktopPixels(picture->width(), picture->height(), picture->pixels().data()),
                     builtInCoolingMap());
    } else {
        const Pixels fitted = fitPicture(*picture, options.fit);
        picture.reset();
        effect->init(frame, DesktopPixels(fitted.width, fitted.height, fitted.bytes.data()),
                     builtInCoolingMap());
    }
}

// The frame's pixels (0x00RRGGBB) as red, green, blue bytes.
void toRgb(const std::vector<uint32_t>& frame, Pixels* rgb) {
    rgb->bytes.resize(frame.size() * 3);
    for (std::size_t i = 0; i < frame.size(); ++i) {
        rgb->bytes[3 * i] = static_cast<unsigned char>(frame[i] >> 16);
        rgb->bytes[3 * i + 1] = static_cast<unsigned char>(frame[i] >> 8);
        rgb->bytes[3 * i + 2] = static_cast<unsigned char>(frame[i]);
    }
}

using Outputs = std::vector<std::unique_ptr<FrameOutput>>;

// Burns frames 0 to options.frames, hashing each and giving the saved ones to every output
// at the saved size. False with the first failed write's reason; errno holds its cause.
bool burnFrames(const BurnOptions& options, const FrameSchedule& schedule, BurnEffect* effect,
                std::vector<uint32_t>* frame, HashLines* hashLines, const Outputs& outputs,
                Progress* progress, std::string* error) {
    const bool resized = options.width != kFrameWidth || options.height != kFrameHeight;
    Pixels full{kFrameWidth, kFrameHeight, {}};
    Pixels scaled{options.width, options.height, {}};
    for (int64_t k = 0; k <= options.frames; ++k) {
        if (k > 0) {
            effect->renderFrame(frame->data());
        }
        if (options.hashes && !hashLines->add(k, *frame, error)) {
            return false;
        }
        if (!outputs.empty() && schedule.saves(k)) {
            toRgb(*frame, &full);
            if (resized && options.stretch) {
                resizePixels(full, &scaled);
            } else if (resized) {
                resizeKeepingAspect(full, &scaled);
            }
            const Pixels& saved = resized ? scaled : full;
            for (const auto& output : outputs) {
                if (!output->addFrame(saved, k, error)) {
                    return false;
                }
            }
        }
        progress->update(k, options.frames);
    }
    return true;
}

// The frames still on threads are waited for, then the hashes, and only then is any file
// moved into place: a frame that failed late leaves no complete GIF or stream beside it.
bool finishOutputs(const BurnOptions& options, HashLines* hashLines, const Outputs& outputs,
                   std::string* error) {
    for (const auto& output : outputs) {
        if (!output->wait(error)) {
            return false;
        }
    }
    if (options.hashes && !hashLines->finish(error)) {
        return false;
    }
    for (const auto& output : outputs) {
        if (!output->finish(error)) {
            return false;
        }
    }
    return true;
}

// The summary line: what the user asked for (the frames saved, or, with nothing saved, those
// hashed), the files, their size and the time taken.
void report(const BurnOptions& options, const FrameSchedule& schedule, const Outputs& outputs,
            const Progress& progress) {
    uint64_t files = 0;
    uint64_t bytes = 0;
    for (const auto& output : outputs) {
        files += output->fileCount();
        bytes += output->bytesWritten();
    }
    const bool savesPictures = !outputs.empty();
    const int64_t frames = savesPictures ? schedule.savedCount() : options.frames + 1;
    std::fprintf(stderr, "varnolt-burn: %" PRId64 " frame%s %s, %" PRIu64 " file%s, %s, %.1f s\n",
                 frames, frames == 1 ? "" : "s", savesPictures ? "saved" : "hashed", files,
                 files == 1 ? "" : "s", megabytes(bytes).c_str(), progress.secondsSinceStart());
}

int runBurn(const BurnOptions& options) {
    const bool onTerminal = !options.quiet && isatty(STDERR_FILENO);
    Progress progress(onTerminal && !(options.hashes && isatty(STDOUT_FILENO)));
    FrameFolder folder;
    auto stop = [&](int status, const std::string& message) {
        progress.clear();
        if (!message.empty()) {
            std::fprintf(stderr, "varnolt-burn: %s\n", message.c_str());
        }
        // A folder this run made goes again if nothing was saved in it (rmdir refuses
        // otherwise).
        tidyFolderOnSignal(nullptr);
        if (folder.created() && status != 0) {
            rmdir(options.outDir.c_str());
        }
        return status;
    };
    auto writeFailed = [&](const std::string& message) {
        if (errno == EPIPE) {
            endByClosedPipe();
        }
        return stop(kExitWriteFailed, message);
    };

    std::string error;
    if (!refuseTerminals(options, &error)) {
        return stop(kExitBadInput, error);
    }
    Picture picture;
    if (!loadPicture(options, onTerminal, &picture, &error)) {
        return stop(kExitBadInput, error);
    }

    // The outputs: the frame folder first, as the check that they are apart needs its names.
    const FrameSchedule schedule(options.frames, options.every);
    const bool savesFrames = !options.outDir.empty();
    if (savesFrames && !folder.prepare(options.outDir, schedule, options.numbering, &error)) {
        return stop(kExitBadInput, error);
    }
    if (folder.created()) {
        tidyFolderOnSignal(options.outDir.c_str());
    }
    if (!checkNamedOutputs(options, picture, savesFrames ? &folder : nullptr, &error)) {
        return stop(kExitBadInput, error);
    }
    if (savesFrames && !folder.strayFrames().empty() && !options.overwrite) {
        return stop(kExitBadInput, strayFramesRefusal(folder));
    }
    // The PNG frames and the hashes are what takes long; each goes to threads of its own while
    // the burn goes on, on as many cores as the run may use.
    const int cores = usableCores();
    const Outputs outputs = makeOutputs(options, schedule, folder, cores);
    for (const auto& output : outputs) {
        if (!output->open(&error)) {
            return stop(kExitBadInput, error);
        }
    }
    // Only now that every output could be opened do an earlier run's frames go.
    if (options.overwrite && !folder.removeStrayFrames(&error)) {
        return stop(kExitWriteFailed, error);
    }

    auto effect = std::make_unique<BurnEffect>();
    std::vector<uint32_t> frame(kFramePixels, 0);
    startEffect(options, std::move(picture.file), effect.get(), frame.data());
    HashLines hashLines(options.hashes ? cores : 1);
    if (!burnFrames(options, schedule, effect.get(), &frame, &hashLines, outputs, &progress,
                    &error) ||
        !finishOutputs(options, &hashLines, outputs, &error)) {
        return writeFailed(error);
    }
    if (std::fflush(stdout) != 0) {
        return writeFailed(std::string("cannot write the hashes: ") + std::strerror(errno));
    }
    progress.clear();
    if (onTerminal) {
        report(options, schedule, outputs, progress);
    }
    return stop(0, "");
}

}  // namespace
}  // namespace varnolt

int main(int argc, char** argv) {
    using namespace varnolt;
    if (!holdStandardDescriptors()) {
        std::fprintf(stderr, "varnolt-burn: cannot open /dev/null: %s\n", std::strerror(errno));
        return kExitWriteFailed;
    }
    BurnOptions options;
    std::string error;
    if (!parseBurnOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "varnolt-burn: %s (see --help)\n", error.c_str());
        return kExitBadInput;
    }
    if (options.help || options.version) {
        // The help is longer than stdio's buffer: a failed write shows in the error flag, not
        // in the flush of what is left.
        std::fputs(options.help ? burnUsage() : (burnVersion() + "\n").c_str(), stdout);
        return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : kExitWriteFailed;
    }
    warnOfUnknownSimdLevel();
    installSignalHandlers();
    if (options.hashes) {
        // One write a line: a run ended by a signal leaves whole lines, and a failing standard
        // output shows at the first frame.
        std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    }
    return runBurn(options);
}
