// What varnolt-burn spends per frame besides the effect: the hash, a PNG frame, a GIF frame,
// a WebP frame, a frame scaled to half its size, and once per run the picture file, each
// against a memcpy of the 3 MB frame in the same run.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "burn_effect.h"
#include "burn_options.h"
#include "cooling_map.h"
#include "frame_files.h"
#include "frame_hash.h"
#include "frame_schedule.h"
#include "gif_animation.h"
#include "picture_file.h"
#include "picture_fit.h"
#include "ratio_bench.h"
#include "webp_animation.h"

namespace varnolt {
namespace {

// A frame of the sample desktop in the middle of its burn, so that the encoders see flames,
// holes and desktop rather than a flat picture.
const std::vector<uint32_t>& burningFrame() {
    static std::vector<uint32_t> frame = [] {
        std::vector<uint32_t> pixels(kFramePixels, 0);
        PictureFile desktop;
        std::string error;
        if (!desktop.load(VARNOLT_SAMPLE_DESKTOP, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return pixels;
        }
        auto effect = std::make_unique<BurnEffect>();
        effect->init(pixels.data(),
                     DesktopPixels(desktop.width(), desktop.height(), desktop.pixels().data()),
                     builtInCoolingMap());
        for (int i = 0; i < 600; ++i) {
            effect->renderFrame(pixels.data());
        }
        return pixels;
    }();
    return frame;
}

const Pixels& burningRgb() {
    static Pixels rgb = [] {
        const std::vector<uint32_t>& frame = burningFrame();
        Pixels pixels{kFrameWidth, kFrameHeight, {}};
        for (uint32_t p : frame) {
            pixels.bytes.insert(pixels.bytes.end(), {static_cast<unsigned char>(p >> 16),
                                                     static_cast<unsigned char>(p >> 8),
                                                     static_cast<unsigned char>(p)});
        }
        return pixels;
    }();
    return rgb;
}

std::string scratchPath(const char* name) {
    return "/tmp/varnolt-burn-bench-" + std::to_string(getpid()) + "-" + name;
}

void hashFrame(benchmark::State& state) {
    const std::vector<uint32_t>& frame = burningFrame();
    for (auto _ : state) {
        benchmark::DoNotOptimize(frameHash(frame.data(), kFramePixels));
    }
}

void writePng(benchmark::State& state) {
    const Pixels& frame = burningRgb();
    std::string path = scratchPath("frame.png");
    std::string error;
    for (auto _ : state) {
        uint64_t bytes = 0;
        if (!writeFramePng(frame, path, &bytes, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    std::remove(path.c_str());
}

// The burning frame and a copy of it 32 levels off in every channel: taken in turn, every
// pixel differs from the frame before, the most that an animation's frame stores.
const Pixels* changingFrames() {
    static Pixels frames[2] = {burningRgb(), burningRgb()};
    static const bool made = [] {
        for (unsigned char& b : frames[1].bytes) {
            b ^= 32;
        }
        return true;
    }();
    static_cast<void>(made);
    return frames;
}

void addGifFrame(benchmark::State& state) {
    const Pixels* frames = changingFrames();
    std::string path = scratchPath("burn.gif");
    std::string error;
    {
        GifAnimation gif;
        const FrameSchedule schedule(kMaxBurnCount, 30);
        if (!gif.open(path, schedule, kFrameWidth, kFrameHeight, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        int64_t k = 0;
        for (auto _ : state) {
            if (!gif.addFrame(frames[k / 30 % 2], k, &error)) {
                state.SkipWithError(error.c_str());
                break;
            }
            k += 30;
        }
    }  // never finished: the temporary file goes with the animation
}

void addWebpFrame(benchmark::State& state) {
    const Pixels* frames = changingFrames();
    std::string path = scratchPath("burn.webp");
    std::string error;
    WebpAnimation webp;
    if (!webp.open(path, FrameSchedule(1000000, 30), kFrameWidth, kFrameHeight, 75, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    int64_t k = 0;
    for (auto _ : state) {
        if (!webp.addFrame(frames[k / 30 % 2], k, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        k += 30;
    }
}

void scaleToHalf(benchmark::State& state) {
    const Pixels& frame = burningRgb();
    Pixels half{kFrameWidth / 2, kFrameHeight / 2, {}};
    for (auto _ : state) {
        resizePixels(frame, &half);
        benchmark::DoNotOptimize(half.bytes.data());
    }
}

void loadSampleDesktop(benchmark::State& state) {
    std::string error;
    for (auto _ : state) {
        PictureFile desktop;
        if (!desktop.load(VARNOLT_SAMPLE_DESKTOP, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(desktop.pixels().data());
    }
}

}  // namespace
}  // namespace varnolt

int main(int argc, char** argv) {
    using namespace varnolt;
    return bench::runAgainstFrameCopy(argc, argv,
                                      {{"frameHash", hashFrame},
                                       {"writeFramePng", writePng},
                                       {"addGifFrame", addGifFrame},
                                       {"addWebpFrame", addWebpFrame},
                                       {"scaleToHalf", scaleToHalf},
                                       {"loadSampleDesktop", loadSampleDesktop}});
}
