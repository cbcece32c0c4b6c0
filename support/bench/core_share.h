// How much of its core's vector units a benchmark gets. On a shared machine another tenant's
// thread can run on the same physical core and take a share of them: every SIMD-bound figure
// then slows with it, while a memcpy, bound by the memory system, barely moves.
#pragma once

namespace varnolt::bench {

// 128-bit integer additions per cycle that independent chains achieve right now: the time of
// one dependent chain (an addition a cycle, whoever else is on the core) over the time of the
// same number of additions in eight independent chains. Near the core's vector issue width
// when nothing else runs there; 0 on processors without SSE2.
double vectorAddsPerCycle();

}  // namespace varnolt::bench
