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
    // Without colour codes: the report mostly lands in CI logs.
    RatioReporter(std::string baseline, std::vector<RatioTarget> targets)
        : ConsoleReporter(OO_Tabular), baseline_(std::move(baseline)),
          targets_(std::move(targets)) {}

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

}  // namespace varnolt::bench
