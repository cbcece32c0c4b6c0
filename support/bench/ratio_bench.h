// The one main routine of the benchmark programs: every benchmark runs beside a memcpy of the
// 3 MB frame, and each median is reported as a ratio to that copy's median from the same run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace varnolt::bench {

struct RatioBenchmark {
    std::string name;
    std::function<void(benchmark::State&)> run;
    double targetRatio = 0;  // 0 where the ratio is only reported
    // Set where the benchmark times itself (SetIterationTime) over a fixed number of
    // iterations, for example one frame each of a replayed range; 0 lets Google Benchmark
    // choose and time the loop.
    int64_t manualIterations = 0;
    // Another benchmark of the same run, for example the code this one replaces: the report
    // then also gives how many times as fast as that one this one ran, against targetSpeedUp
    // (0 where that is only reported).
    std::string comparedWith = {};
    double targetSpeedUp = 0;
};

// The name of the baseline in the report.
inline constexpr const char* kFrameCopy = "memcpy";

// Registers the frame copy and the benchmarks, runs what the command line selects with ten
// interleaved repetitions (flags on the command line win) and prints the ratios and speed-ups.
// Returns the program's exit code: 1 on an unknown flag.
int runAgainstFrameCopy(int argc, char** argv, const std::vector<RatioBenchmark>& benchmarks);

}  // namespace varnolt::bench
