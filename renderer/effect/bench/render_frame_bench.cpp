// renderFrame and each of its steps over the steady burn of the sample desktop (frames 301 to
// 1800, every one of them), against a memcpy of the 3 MB frame buffer measured in the same run.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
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
constexpr int kTimedFrames = 1500;

using Clock = std::chrono::steady_clock;

// The picture to burn: the sample desktop unless VARNOLT_BENCH_DESKTOP names another.
std::string desktopPath() {
    const char* path = std::getenv("VARNOLT_BENCH_DESKTOP");
    return path != nullptr && *path != '\0' ? path : VARNOLT_SAMPLE_DESKTOP;
}

// A fresh effect brought to the start of the timed range; null after reporting the error.
std::unique_ptr<BurnEffect> warmEffect(benchmark::State& state, std::vector<uint32_t>& frame) {
    static PictureFile desktop;
    static std::string error;
    static const bool loaded = desktop.load(desktopPath(), &error);
    if (!loaded) {
        state.SkipWithError(error.c_str());
        return nullptr;
    }
    auto effect = std::make_unique<BurnEffect>();
    frame.assign(kFramePixels, 0);
    effect->init(frame.data(),
                 DesktopPixels(desktop.width(), desktop.height(), desktop.pixels().data()),
                 builtInCoolingMap());
    for (int i = 0; i < kWarmUpFrames; ++i) {
        effect->renderFrame(frame.data());
    }
    return effect;
}

double secondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// One frame rendered and its time in seconds.
double timeFrame(BurnEffect& effect, std::vector<uint32_t>& frame) {
    const Clock::time_point start = Clock::now();
    effect.renderFrame(frame.data());
    benchmark::ClobberMemory();
    return secondsBetween(start, Clock::now());
}

// One iteration per frame of the range, each timed on its own: the mean is the range's.
void renderFrame(benchmark::State& state) {
    std::vector<uint32_t> frame;
    auto effect = warmEffect(state, frame);
    if (!effect) {
        return;
    }
    for (auto _ : state) {
        state.SetIterationTime(timeFrame(*effect, frame));
    }
}

// The range replayed by a fresh effect, each frame's time passed to record(frame, seconds);
// false after reporting an error.
template <typename Record>
bool replayRange(benchmark::State& state, Record&& record) {
    std::vector<uint32_t> frame;
    auto effect = warmEffect(state, frame);
    if (!effect) {
        return false;
    }
    for (int i = 0; i < kTimedFrames; ++i) {
        record(i, timeFrame(*effect, frame));
    }
    return true;
}

// The whole range replayed in one iteration, which is timed as the median or the slowest of
// its frames.
template <bool slowest>
void renderFrameOrderStatistic(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<double> seconds(kTimedFrames);
        if (!replayRange(state, [&](int i, double s) { seconds[i] = s; })) {
            return;
        }
        const auto pick = slowest ? seconds.end() - 1 : seconds.begin() + kTimedFrames / 2;
        std::nth_element(seconds.begin(), pick, seconds.end());
        state.SetIterationTime(*pick);
    }
}

// The median over the range of each frame's quickest time in a few replays: what a frame
// costs the code itself, with the moments when the machine was busy elsewhere filtered out.
// On a shared machine the plain median moves by a fifth from one process to the next.
constexpr int kReplays = 3;

void renderFrameBestOfReplays(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<double> best(kTimedFrames, std::numeric_limits<double>::infinity());
        for (int replay = 0; replay < kReplays; ++replay) {
            if (!replayRange(state, [&](int i, double s) { best[i] = std::min(best[i], s); })) {
                return;
            }
        }
        std::nth_element(best.begin(), best.begin() + kTimedFrames / 2, best.end());
        state.SetIterationTime(best[kTimedFrames / 2]);
    }
}

// One step's share of each frame of the range, the other steps running untimed around it.
template <EffectStep step>
void effectStep(benchmark::State& state) {
    std::vector<uint32_t> frame;
    auto effect = warmEffect(state, frame);
    if (!effect) {
        return;
    }
    for (auto _ : state) {
        Clock::time_point begin = Clock::now();
        double stepSeconds = 0;
        effect->renderFrameSteps(frame.data(), [&](EffectStep done) {
            const Clock::time_point end = Clock::now();
            if (done == step) {
                stepSeconds = secondsBetween(begin, end);
            }
            begin = end;
        });
        state.SetIterationTime(stepSeconds);
    }
}

}  // namespace
}  // namespace varnolt

int main(int argc, char** argv) {
    using varnolt::EffectStep;
    using varnolt::effectStep;
    constexpr int64_t frames = varnolt::kTimedFrames;
    return varnolt::bench::runAgainstFrameCopy(
        argc, argv,
        {
            {"renderFrame", varnolt::renderFrame, 3.0, frames},
            {"renderFrame median frame", varnolt::renderFrameOrderStatistic<false>, 3.0, 1},
            {"renderFrame slowest frame", varnolt::renderFrameOrderStatistic<true>, 0, 1},
            {"renderFrame best of 3", varnolt::renderFrameBestOfReplays, 0, 1},
            {"burn front", effectStep<EffectStep::BurnFront>, 0, frames},
            {"mesh", effectStep<EffectStep::Mesh>, 0, frames},
            {"heat", effectStep<EffectStep::Heat>, 0, frames},
            {"warp", effectStep<EffectStep::Warp>, 0, frames},
            {"composite", effectStep<EffectStep::Composite>, 0, frames},
        });
}
