// renderFrame in the steady burning state of the sample desktop, against a memcpy of the
// 3 MB frame buffer measured in the same run.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "burn_effect.h"
#include "cooling_map.h"
#include "picture_file.h"
#include "ratio_bench.h"

namespace varnolt {
namespace {

constexpr int kWarmUpFrames = 300;

// The picture to burn: the sample desktop unless VARNOLT_BENCH_DESKTOP names another.
std::string desktopPath() {
    const char* path = std::getenv("VARNOLT_BENCH_DESKTOP");
    return path != nullptr && *path != '\0' ? path : VARNOLT_SAMPLE_DESKTOP;
}

void renderFrame(benchmark::State& state) {
    PictureFile desktop;
    std::string error;
    if (!desktop.load(desktopPath(), &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    auto effect = std::make_unique<BurnEffect>();
    std::vector<uint32_t> frame(kFramePixels);
    effect->init(frame.data(), desktop, builtInCoolingMap());
    for (int i = 0; i < kWarmUpFrames; ++i) {
        effect->renderFrame(frame.data());
    }
    for (auto _ : state) {
        effect->renderFrame(frame.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace
}  // namespace varnolt

int main(int argc, char** argv) {
    return varnolt::bench::runAgainstFrameCopy(argc, argv,
                                               {{"renderFrame", varnolt::renderFrame, 10.0}});
}
