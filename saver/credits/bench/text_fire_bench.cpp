// One pass of the credits fire over the dialog's 400 x 228 picture area at 96 dpi, in its steady
// glow, against a straightforward reference pass and a memcpy of the 3 MB frame measured in the
// same run; prints the time a cell and how many times as fast the pass is.
#include <cstdint>

#include "ratio_bench.h"

#include "credit_palette.h"
#include "reference_text_fire.h"
#include "text_fire.h"

namespace varnolt {
namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 228;
constexpr int64_t kCells = int64_t{kWidth - 3} * (kHeight - 2);
// Ten seconds of the dialog: the glow has climbed into the grey ramp and spreads no further.
constexpr int kWarmUpPasses = 600;

const char* const kReference = "textFire reference";

const CreditPalette& palette() {
    static const CreditPalette built = [] {
        CreditPalette p;
        buildCreditPalette(p);
        return p;
    }();
    return built;
}

// The passes reseed as the dialog does, from the clock: here a clock of 60 passes a second.
float clockAt(int pass) { return 43200.0f + static_cast<float>(pass) / 60.0f; }

const TextFire& warmFire() {
    static const TextFire warm = [] {
        TextFire fire;
        createTextFire(fire, kWidth, kHeight);
        seedLikeTheCredits(fire, palette());
        CreditRandom random;
        for (int pass = 0; pass < kWarmUpPasses; ++pass) {
            random.reseed(clockAt(pass));
            burnTextFire(fire, palette(), random);
        }
        return fire;
    }();
    return warm;
}

// Passes over a copy of the warm fire, each reseeded first.
template <typename Pass>
void timePasses(benchmark::State& state, Pass&& pass) {
    TextFire fire = warmFire();
    CreditRandom random;
    int passes = kWarmUpPasses;
    for (auto _ : state) {
        random.reseed(clockAt(passes++));
        pass(fire, random);
        benchmark::ClobberMemory();
    }
    state.counters["cell"] = benchmark::Counter(
        static_cast<double>(kCells),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void referencePass(benchmark::State& state) {
    timePasses(state, [](TextFire& fire, CreditRandom& random) {
        referenceBurnTextFire(fire, palette(), random);
    });
}

void pass(benchmark::State& state) {
    timePasses(state,
               [](TextFire& fire, CreditRandom& random) { burnTextFire(fire, palette(), random); });
}

}  // namespace
}  // namespace varnolt

int main(int argc, char** argv) {
    using namespace varnolt;
    return bench::runAgainstFrameCopy(argc, argv,
                                      {
                                          {kReference, referencePass},
                                          {"textFire pass", pass, 0, 0, kReference, 8.0},
                                      });
}
