// varnolt-burn: burns a picture file with the screen saver's effect, without a display, and
// saves the frames as PNG files, as an animated GIF or WebP, as a raw stream and as one hash
// line per frame.
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "burn_effect.h"
#include "burn_options.h"
#include "burn_progress.h"
#include "burn_signals.h"
#include "cooling_map.h"
#include "desktop_picture.h"
#include "effect_geometry.h"
#include "frame_files.h"
#include "frame_folder.h"
#include "frame_hash.h"
#include "frame_schedule.h"
#include "gif_animation.h"
#include "hash_lines.h"
#include "output_file.h"
#include "outputs_apart.h"
#include "picture_file.h"
#include "picture_fit.h"
#include "simd_level.h"
#include "standard_descriptors.h"
#include "webp_animation.h"
#include "worker_threads.h"
#include "y4m_stream.h"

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

// The frame's pixels (0x00RRGGBB) as red, green, blue bytes.
void toRgb(const std::vector<uint32_t>& frame, Pixels* rgb) {
    rgb->bytes.resize(frame.size() * 3);
    for (std::size_t i = 0; i < frame.size(); ++i) {
        rgb->bytes[3 * i] = static_cast<unsigned char>(frame[i] >> 16);
        rgb->bytes[3 * i + 1] = static_cast<unsigned char>(frame[i] >> 8);
        rgb->bytes[3 * i + 2] = static_cast<unsigned char>(frame[i]);
    }
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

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

std::string strayFramesRefusal(const FrameFolder& folder) {
    const std::vector<std::string>& stray = folder.strayFrames();
    const std::string some =
        stray.size() == 1 ? stray.front() : stray.front() + " ... " + stray.back();
    return quoted(folder.dir()) + " holds " + std::to_string(stray.size()) + " frame file" +
           (stray.size() == 1 ? "" : "s") + " that this run would not write (" + some +
           "), an earlier run's; give --overwrite to remove them, or another folder";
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

    // A terminal is neither a picture nor a place for a GIF: reading would wait for typing,
    // and writing would fill the screen with binary.
    const bool fromInput = options.picturePath == "-";
    if (fromInput && isatty(STDIN_FILENO)) {
        return stop(kExitBadInput,
                    "standard input is a terminal; name the picture, or send it through a pipe");
    }
    for (const auto& [option, path] :
         {std::pair{"--gif", &options.gifPath}, std::pair{"--webp", &options.webpPath},
          std::pair{"--y4m", &options.y4mPath}, std::pair{"--raw", &options.rawPath}}) {
        if (*path == "-" && isatty(STDOUT_FILENO)) {
            return stop(kExitBadInput, std::string(option) +
                                           " - would write onto the terminal; send standard "
                                           "output to a file or a pipe");
        }
    }

    // The picture, and the desktop the effect burns made of it.
    std::string error;
    const std::string name = fromInput ? "standard input" : options.picturePath;
    auto picture = std::make_unique<PictureFile>();
    bool loaded = false;
    if (options.fit == Fit::crop) {
        loaded = fromInput ? picture->load(stdin, name, &error)
                           : picture->load(options.picturePath, &error);
    } else {
        const NeededSize needed = fitNeeds(options.fit);
        loaded = fromInput ? picture->loadWhole(stdin, name, needed, &error)
                           : picture->loadWhole(options.picturePath, needed, &error);
    }
    if (!loaded) {
        return stop(kExitBadInput, error);
    }
    FileIdentity pictureIdentity;
    const bool pictureKnown = fromInput ? identityOf(STDIN_FILENO, &pictureIdentity)
                                        : identityOf(options.picturePath, &pictureIdentity);
    if (options.fit == Fit::crop && picture->orientation() != 1 && onTerminal) {
        std::fprintf(stderr,
                     "varnolt-burn: %s is stored turned (Exif orientation %d); --fit contain "
                     "or cover shows it upright\n",
                     quoted(name).c_str(), picture->orientation());
    } else if (onTerminal && !options.fitGiven && looksLikePhoto(*picture)) {
        std::fprintf(stderr,
                     "varnolt-burn: %s is %d x %d, %s; only its top-left 1024 x 768 is burnt, as "
                     "the saver burns a desktop: --fit contain or cover burns all of it\n",
                     quoted(name).c_str(), picture->fullWidth(), picture->fullHeight(),
                     picture->hasExif() ? "a photo" : "not a screen's shape");
    }

    const FrameSchedule schedule(options.frames, options.every);
    std::vector<NamedOutput> namedFiles;
    for (const NamedOutput& out :
         {NamedOutput{"--gif", options.gifPath}, NamedOutput{"--webp", options.webpPath},
          NamedOutput{"--y4m", options.y4mPath}, NamedOutput{"--raw", options.rawPath}}) {
        if (!out.path.empty() && out.path != "-") {
            namedFiles.push_back(out);
        }
    }
    const bool savesFrames = !options.outDir.empty();
    if (savesFrames && !folder.prepare(options.outDir, schedule, options.numbering, &error)) {
        return stop(kExitBadInput, error);
    }
    if (folder.created()) {
        tidyFolderOnSignal(options.outDir.c_str());
    }
    if (!checkOutputsApart(namedFiles, pictureKnown ? &pictureIdentity : nullptr,
                           savesFrames ? &folder : nullptr, &error)) {
        return stop(kExitBadInput, error);
    }
    if (savesFrames && !folder.strayFrames().empty() && !options.overwrite) {
        return stop(kExitBadInput, strayFramesRefusal(folder));
    }

    GifAnimation gif;
    WebpAnimation webp;
    RawStream raw;
    Y4mStream y4m;
    const bool savesGif = !options.gifPath.empty();
    const bool savesWebp = !options.webpPath.empty();
    const bool savesRaw = !options.rawPath.empty();
    const bool savesY4m = !options.y4mPath.empty();
    if (savesGif && !gif.open(options.gifPath, schedule, options.width, options.height, &error)) {
        return stop(kExitBadInput, error);
    }
    if (savesWebp && !webp.open(options.webpPath, schedule, options.width, options.height,
                                options.quality, options.lossless, &error)) {
        return stop(kExitBadInput, error);
    }
    if (savesY4m && !y4m.open(options.y4mPath, schedule, options.width, options.height, &error)) {
        return stop(kExitBadInput, error);
    }
    if (savesRaw && !raw.open(options.rawPath, &error)) {
        return stop(kExitBadInput, error);
    }
    // Only now that every output could be opened do an earlier run's frames go.
    if (options.overwrite && !folder.removeStrayFrames(&error)) {
        return stop(kExitWriteFailed, error);
    }

    auto effect = std::make_unique<BurnEffect>();
    std::vector<uint32_t> frame(kFramePixels, 0);
    if (options.fit == Fit::crop) {
        effect->init(frame.data(),
                     DesktopPixels(picture->width(), picture->height(), picture->pixels().data()),
                     builtInCoolingMap());
    } else {
        const Pixels fitted = fitPicture(*picture, options.fit);
        picture.reset();
        effect->init(frame.data(), DesktopPixels(fitted.width, fitted.height, fitted.bytes.data()),
                     builtInCoolingMap());
    }
    // The effect keeps its own copy; a large picture need not be held twice for the whole run.
    picture.reset();

    const bool savesPictures = savesFrames || savesGif || savesWebp || savesRaw || savesY4m;
    const bool resized = options.width != kFrameWidth || options.height != kFrameHeight;
    // The PNG frames and the hashes are what takes long; each goes to threads of its own while
    // the burn goes on, on as many cores as the run may use.
    const int cores = usableCores();
    FrameWriters writers(savesFrames && schedule.savedCount() > 1 ? cores : 1, options.pngLevel);
    HashLines hashLines(options.hashes ? cores : 1);
    Pixels full{kFrameWidth, kFrameHeight, {}};
    Pixels scaled{options.width, options.height, {}};
    for (int64_t k = 0; k <= options.frames; ++k) {
        if (k > 0) {
            effect->renderFrame(frame.data());
        }
        if (options.hashes && !hashLines.add(k, frame, &error)) {
            return writeFailed(error);
        }
        if (savesPictures && schedule.saves(k)) {
            toRgb(frame, &full);
            if (resized && options.stretch) {
                resizePixels(full, &scaled);
            } else if (resized) {
                resizeKeepingAspect(full, &scaled);
            }
            Pixels& saved = resized ? scaled : full;
            if ((savesGif && !gif.addFrame(saved, k, &error)) ||
                (savesWebp && !webp.addFrame(saved, k, &error)) ||
                (savesRaw && !raw.addFrame(saved, &error)) ||
                (savesY4m && !y4m.addFrame(saved, &error))) {
                return writeFailed(error);
            }
            if (savesFrames) {
                const int width = saved.width;
                const int height = saved.height;
                if (!writers.write(std::move(saved), folder.pathOf(k), &error)) {
                    return writeFailed(error);
                }
                saved = Pixels{width, height, {}};
            }
        }
        progress.update(k, options.frames);
    }
    if (!writers.finish(&error) || (options.hashes && !hashLines.finish(&error))) {
        return writeFailed(error);
    }
    if ((savesGif && !gif.finish(&error)) || (savesWebp && !webp.finish(&error)) ||
        (savesRaw && !raw.finish(&error)) || (savesY4m && !y4m.finish(&error))) {
        return writeFailed(error);
    }
    if (std::fflush(stdout) != 0) {
        return writeFailed(std::string("cannot write the hashes: ") + std::strerror(errno));
    }
    progress.clear();
    if (onTerminal) {
        const uint64_t files = (savesFrames ? schedule.savedCount() : 0) + (savesGif ? 1 : 0) +
                               (savesWebp ? 1 : 0) + (savesRaw ? 1 : 0) + (savesY4m ? 1 : 0);
        const uint64_t bytes = writers.bytesWritten() + gif.bytesWritten() + webp.bytesWritten() +
                               raw.bytesWritten() + y4m.bytesWritten();
        // What the user asked for: the frames saved, or, with nothing saved, those hashed.
        const int64_t frames = savesPictures ? schedule.savedCount() : options.frames + 1;
        std::fprintf(stderr,
                     "varnolt-burn: %" PRId64 " frame%s %s, %" PRIu64 " file%s, %s, %.1f s\n",
                     frames, frames == 1 ? "" : "s", savesPictures ? "saved" : "hashed", files,
                     files == 1 ? "" : "s", megabytes(bytes).c_str(), progress.secondsSinceStart());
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
