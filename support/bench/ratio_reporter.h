// Google Benchmark support: each benchmark's median reported as a ratio to a baseline measured
// in the same run, and the defaults that make those medians comparable.
#pragma once

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace varnolt::bench {

struct RatioTarget {
    std::string name;
    double targetRatio;  // 0 where the ratio is only reported
    // A benchmark of the same run that this one is also compared with, as a speed-up (none if
    // empty), and the speed-up it should reach (0 where it is only reported).
    std::string comparedWith = {};
    double targetSpeedUp = 0;
};

// The console report as usual, then each named benchmark's median against the baseline's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Without colour codes: the report mostly lands in CI logs.
    // coreShare: vectorAddsPerCycle() sampled during the run, printed last (nothing if empty).
    RatioReporter(std::string baseline, std::vector<RatioTarget> targets,
                  const std::vector<double>& coreShare)
        : ConsoleReporter(OO_Tabular), baseline_(std::move(baseline)),
          targets_(std::move(targets)), coreShare_(coreShare) {}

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
        printSpeedUps();
        printCoreShare();
    }

private:
    // Medians against each other, as times as fast.
    void printSpeedUps() const {
        bool headed = false;
        for (const RatioTarget& target : targets_) {
            const auto found = mediansUs_.find(target.name);
            const auto other = mediansUs_.find(target.comparedWith);
            if (target.comparedWith.empty() || found == mediansUs_.end() || other == mediansUs_.end() ||
                found->second <= 0) {
                continue;
            }
            if (!headed) {
                std::printf("\nMedians against each other:\n");
                headed = true;
            }
            const double speedUp = other->second / found->second;
            std::printf("  %-24s %9.1f us  %5.2f times as fast as %s (%.1f us)", target.name.c_str(),
                        found->second, speedUp, target.comparedWith.c_str(), other->second);
            if (target.targetSpeedUp > 0) {
                std::printf("  (target %.1f x: %s)", target.targetSpeedUp,
                            speedUp >= target.targetSpeedUp ? "met" : "MISSED");
            }
            std::printf("\n");
        }
    }

    // What the medians were measured under: a core whose vector units another thread shares
    // gives SIMD-bound code fewer additions a cycle, and its ratios rise accordingly.
    void printCoreShare() const {
        std::vector<double> samples = coreShare_;
        if (samples.empty() || samples.front() <= 0) {
            return;
        }
        std::sort(samples.begin(), samples.end());
        std::printf("\nVector additions per cycle on this core, sampled %zu times during the run: median %.1f,\n"
                    "lowest %.1f, highest %.1f. Another thread on the same physical core takes its share of\n"
                    "the vector units: the SIMD-bound ratios rise with it, while memcpy barely slows.\n",
                    samples.size(), samples[samples.size() / 2], samples.front(), samples.back());
    }

    std::string baseline_;
    std::vector<RatioTarget> targets_;
    std::map<std::string, double> mediansUs_;
    const std::vector<double>& coreShare_;
};

}  // namespace varnolt::bench
