#include "ratio_bench.h"

#include <cstdint>
#include <cstring>

#include "core_share.h"
#include "ratio_reporter.h"

namespace varnolt::bench {
namespace {

constexpr std::size_t kFrameBytes = std::size_t{1024} * 768 * 4;

// The core's vector share as each memcpy run begins, untimed: the interleaving spreads those
// runs over the whole report.
std::vector<double> coreShareSamples;

void copyFrame(benchmark::State& state) {
    // Touched before timing, so that no repetition pays for first-touch page faults.
    std::vector<uint8_t> from(kFrameBytes, 0x5A), to(kFrameBytes, 0);
    coreShareSamples.push_back(vectorAddsPerCycle());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kFrameBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFrameBytes));
}

// Google Benchmark with ten interleaved repetitions reported as aggregates; flags given on
// the command line come later and win. False on an unknown flag.
bool initializeWithRatioDefaults(int argc, char** argv) {
    static std::string repetitions = "--benchmark_repetitions=10";
    static std::string interleaving = "--benchmark_enable_random_interleaving=true";
    static std::string aggregatesOnly = "--benchmark_display_aggregates_only=true";
    static std::vector<char*> args;
    args = {argv[0], repetitions.data(), interleaving.data(), aggregatesOnly.data()};
    for (int i = 1; i < argc; ++i) {
        args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    return !benchmark::ReportUnrecognizedArguments(count, args.data());
}

}  // namespace

int runAgainstFrameCopy(int argc, char** argv, const std::vector<RatioBenchmark>& benchmarks) {
    if (!initializeWithRatioDefaults(argc, argv)) {
        return 1;
    }
    benchmark::RegisterBenchmark(kFrameCopy, copyFrame)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    std::vector<RatioTarget> targets;
    for (const RatioBenchmark& entry : benchmarks) {
        benchmark::internal::Benchmark* registered =
            benchmark::RegisterBenchmark(entry.name.c_str(), entry.run)
                ->Unit(benchmark::kMicrosecond);
        if (entry.manualIterations > 0) {
            registered->UseManualTime()->Iterations(entry.manualIterations);
        } else {
            registered->UseRealTime();
        }
        targets.push_back({entry.name, entry.targetRatio, entry.comparedWith, entry.targetSpeedUp});
    }
    RatioReporter reporter(kFrameCopy, targets, coreShareSamples);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace varnolt::bench
