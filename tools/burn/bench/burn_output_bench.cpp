// What varnolt-burn spends per frame besides the effect: the hash, a PNG frame, a GIF frame,
// and once per run the picture file, each against a memcpy of the 3 MB frame in the same run.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "burn_effect.h"
#include "cooling_map.h"
#include "frame_files.h"
#include "frame_hash.h"
#include "picture_file.h"
#include "ratio_bench.h"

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
    const std::vector<uint32_t>& frame = burningFrame();
    std::string path = scratchPath("frame.png");
    std::string error;
    for (auto _ : state) {
        if (!writeFramePng(frame.data(), path, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    std::remove(path.c_str());
}

void addGifFrame(benchmark::State& state) {
    const std::vector<uint32_t>& frame = burningFrame();
    std::string path = scratchPath("burn.gif");
    std::string error;
    {
        GifAnimation gif;
        if (!gif.open(path, 50, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        for (auto _ : state) {
            if (!gif.addFrame(frame.data(), &error)) {
                state.SkipWithError(error.c_str());
                break;
            }
        }
    }  // never finished: the temporary file goes with the animation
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
                                       {"loadSampleDesktop", loadSampleDesktop}});
}
