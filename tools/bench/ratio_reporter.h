// Google Benchmark support: each benchmark's median reported as a ratio to a baseline measured
// in the same run, and the defaults that make those medians comparable.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace varnolt::bench {

struct RatioTarget {
    std::string name;
    double targetRatio;  // 0 where the ratio is only reported
};

// The console report as usual, then each named benchmark's median against the baseline's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter(std::string baseline, std::vector<RatioTarget> targets)
        : baseline_(std::move(baseline)), targets_(std::move(targets)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                mediansUs_[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto baseline = mediansUs_.find(baseline_);
        if (baseline == mediansUs_.end() || baseline->second <= 0) {
            std::printf("\nNo median for %s: run with --benchmark_repetitions of 2 or more.\n",
                        baseline_.c_str());
            return;
        }
        std::printf("\nMedians against %s (%.1f us):\n", baseline_.c_str(), baseline->second);
        for (const RatioTarget& target : targets_) {
            const auto found = mediansUs_.find(target.name);
            if (found == mediansUs_.end()) {
                continue;
            }
            const double ratio = found->second / baseline->second;
            std::printf("  %-24s %9.1f us  %5.2f x", target.name.c_str(), found->second, ratio);
            if (target.targetRatio > 0) {
                std::printf("  (target %.1f x: %s)", target.targetRatio,
                            ratio <= target.targetRatio ? "met" : "MISSED");
            }
            std::printf("\n");
        }
    }

private:
    std::string baseline_;
    std::vector<RatioTarget> targets_;
    std::map<std::string, double> mediansUs_;
};

// Initialises Google Benchmark with ten interleaved repetitions reported as aggregates; flags
// given on the command line come later and win. Returns false on an unknown flag.
inline bool initializeWithRatioDefaults(int argc, char** argv) {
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

}  // namespace varnolt::bench
