#include "core_share.h"

#include <chrono>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varnolt::bench {

#if defined(__SSE2__)
namespace {

constexpr long kRounds = 1'000'000;  // 8 million additions each way, a few milliseconds

using Clock = std::chrono::steady_clock;

// kRounds runs of body, timed.
template <typename Body>
double secondsFor(Body&& body) {
    const Clock::time_point start = Clock::now();
    for (long i = 0; i < kRounds; ++i) {
        body();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The additions are written out in assembly so that no compiler can fold a chain into one sum.
double dependentChainSeconds() {
    __m128i a = _mm_set1_epi32(1);
    const __m128i one = _mm_set1_epi32(1);
    return secondsFor([&] {
        asm volatile(
            "paddd %1, %0\n\tpaddd %1, %0\n\tpaddd %1, %0\n\tpaddd %1, %0\n\t"
            "paddd %1, %0\n\tpaddd %1, %0\n\tpaddd %1, %0\n\tpaddd %1, %0"
            : "+x"(a)
            : "x"(one));
    });
}

double independentChainsSeconds() {
    __m128i a = _mm_set1_epi32(1), b = a, c = a, d = a, e = a, f = a, g = a, h = a;
    const __m128i one = _mm_set1_epi32(1);
    return secondsFor([&] {
        asm volatile(
            "paddd %8, %0\n\tpaddd %8, %1\n\tpaddd %8, %2\n\tpaddd %8, %3\n\t"
            "paddd %8, %4\n\tpaddd %8, %5\n\tpaddd %8, %6\n\tpaddd %8, %7"
            : "+x"(a), "+x"(b), "+x"(c), "+x"(d), "+x"(e), "+x"(f), "+x"(g), "+x"(h)
            : "x"(one));
    });
}

}  // namespace

double vectorAddsPerCycle() {
    const double chain = dependentChainSeconds();
    const double independent = independentChainsSeconds();
    return independent > 0 ? chain / independent : 0;
}
#else
double vectorAddsPerCycle() { return 0; }
#endif

}  // namespace varnolt::bench
