// The function attributes that compile a level file's kernels for a level above SSE2, the
// floor of every x86 build. Only STEP_ssse3.cpp and STEP_avx2.cpp files include this; their
// kernels run only where simdLevel() allows their level.
//
// No 32-byte value is ever moved with an aligned instruction to a misaligned stack slot, and
// what guarantees it is the Windows builds' assembler flag -Wa,-muse-unaligned-vector-move
// (cmake/VarnoltWindows.cmake). 64-bit Windows aligns the stack to 16 bytes, GCC does not
// realign it there, and the AVX2 kernels do spill ymm registers into their frames (compositing
// and the warp, in the x86_64 build); an aligned move (vmovdqa, vmovaps) to such a slot faults.
// The flag makes the assembler write every aligned vector move as its unaligned twin, whatever
// the compiler chose and however much it inlined. (Debian's MinGW GCC already emits unaligned
// moves only; the flag keeps a compiler without that change safe.) Inlining is no guard: a
// kernel spills within its own frame.
#pragma once

#define VARNOLT_SSSE3 gnu::target("ssse3")
#define VARNOLT_AVX2 gnu::target("avx2")
