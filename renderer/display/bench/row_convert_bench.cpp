// Each row converter over a 1024 x 768 frame, row by row into a surface with a pitch as the
// presentation does, against a memcpy of the whole frame in the same run; prints the ratios.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "row_convert.h"

namespace varnolt {
namespace {

constexpr int32_t frameWidth = 1024;
constexpr int32_t frameHeight = 768;
constexpr size_t framePixels = static_cast<size_t>(frameWidth) * frameHeight;

struct ConverterEntry {
    const char* name;
    RowConverter converter;
    int bytesPerPixel;
    double targetRatio;  // 0 where the ratio is only reported
};

const ConverterEntry converterEntries[] = {
    {"convertRow32Rgb", convertRow32Rgb, 4, 1.2},
    {"convertRow32Bgr", convertRow32Bgr, 4, 0},
    {"convertRow24Rgb", convertRow24Rgb, 3, 2},
    {"convertRow24Bgr", convertRow24Bgr, 3, 0},
    {"convertRow565Rgb", convertRow565Rgb, 2, 2},
    {"convertRow565Bgr", convertRow565Bgr, 2, 2},
    {"convertRow555Rgb", convertRow555Rgb, 2, 2},
    {"convertRow555Bgr", convertRow555Bgr, 2, 2},
    {"convertRow32RgbScalar", convertRow32RgbScalar, 4, 0},
    {"convertRow32BgrScalar", convertRow32BgrScalar, 4, 0},
    {"convertRow24RgbScalar", convertRow24RgbScalar, 3, 0},
    {"convertRow24BgrScalar", convertRow24BgrScalar, 3, 0},
    {"convertRow565RgbScalar", convertRow565RgbScalar, 2, 0},
    {"convertRow565BgrScalar", convertRow565BgrScalar, 2, 0},
    {"convertRow555RgbScalar", convertRow555RgbScalar, 2, 0},
    {"convertRow555BgrScalar", convertRow555BgrScalar, 2, 0},
};

const char* const baselineName = "memcpy";

// Allocated and touched once, so that no benchmark pays for first-touch page faults.
struct Buffers {
    std::vector<uint32_t> frame;
    std::vector<uint8_t> surface;
    Buffers() : frame(framePixels), surface(framePixels * 4, 0)
    {
        std::mt19937 generator(7);
        for (uint32_t& pixel : frame) {
            pixel = generator() & 0x00FFFFFF;
        }
    }
};

Buffers& buffers()
{
    static Buffers instance;
    return instance;
}

void copyFrame(benchmark::State& state)
{
    Buffers& b = buffers();
    for (auto _ : state) {
        std::memcpy(b.surface.data(), b.frame.data(), framePixels * 4);
        benchmark::DoNotOptimize(b.surface.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(framePixels * 4));
}

void convertFrame(benchmark::State& state, RowConverter converter, int bytesPerPixel)
{
    Buffers& b = buffers();
    const size_t pitch = static_cast<size_t>(frameWidth) * bytesPerPixel;
    for (auto _ : state) {
        const uint32_t* source = b.frame.data();
        uint8_t* destination = b.surface.data();
        for (int32_t y = 0; y < frameHeight; ++y) {
            converter(source, destination, frameWidth);
            source += frameWidth;
            destination += pitch;
        }
        benchmark::DoNotOptimize(b.surface.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(framePixels * 4));
}

// The console report as usual, then each converter's median against the memcpy median.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Without colour: the report mostly ends up in CI logs.
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                mediansUs[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto baseline = mediansUs.find(baselineName);
        if (baseline == mediansUs.end() || baseline->second <= 0) {
            std::printf("\nNo median for %s: run with --benchmark_repetitions of 2 or more.\n",
                        baselineName);
            return;
        }
        std::printf("\nMedians against %s (%.1f us):\n", baselineName, baseline->second);
        for (const ConverterEntry& entry : converterEntries) {
            const auto found = mediansUs.find(entry.name);
            if (found == mediansUs.end()) {
                continue;
            }
            const double ratio = found->second / baseline->second;
            std::printf("  %-24s %9.1f us  %5.2f x", entry.name, found->second, ratio);
            if (entry.targetRatio > 0) {
                std::printf("  (target %.1f x: %s)", entry.targetRatio,
                            ratio <= entry.targetRatio ? "met" : "MISSED");
            }
            std::printf("\n");
        }
    }

private:
    std::map<std::string, double> mediansUs;
};

}  // namespace
}  // namespace varnolt

int main(int argc, char** argv)
{
    using namespace varnolt;
    // Defaults that give medians and spread drift over all benchmarks alike; flags given on the
    // command line come later and win.
    std::vector<char*> args = {argv[0]};
    std::string repetitions = "--benchmark_repetitions=10";
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    std::string aggregatesOnly = "--benchmark_display_aggregates_only=true";
    args.push_back(repetitions.data());
    args.push_back(interleaving.data());
    args.push_back(aggregatesOnly.data());
    for (int i = 1; i < argc; ++i) {
        args.push_back(argv[i]);
    }
    int argumentCount = static_cast<int>(args.size());
    benchmark::Initialize(&argumentCount, args.data());
    if (benchmark::ReportUnrecognizedArguments(argumentCount, args.data())) {
        return 1;
    }

    buffers();
    benchmark::RegisterBenchmark(baselineName, copyFrame)->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    for (const ConverterEntry& entry : converterEntries) {
        benchmark::RegisterBenchmark(entry.name, convertFrame, entry.converter,
                                     entry.bytesPerPixel)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
