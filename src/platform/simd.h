#pragma once

// The vector instructions the hand-written paths use, chosen at compile time. SSE2 is x86-64's
// baseline, and emscripten translates its intrinsics to WebAssembly SIMD under -msimd128 -msse2;
// elsewhere, or with SDFGEN_NO_SIMD, the plain loops beside them give the same bytes.

#if defined(__SSE2__) && !defined(SDFGEN_NO_SIMD)
#define SDFGEN_SSE2 1
#else
#define SDFGEN_SSE2 0
#endif

#if defined(__SSSE3__) && !defined(SDFGEN_NO_SIMD)
#define SDFGEN_SSSE3 1
#else
#define SDFGEN_SSSE3 0
#endif

// x86 builds for a baseline without SSSE3 ask the processor at run time.
#if !SDFGEN_SSSE3 && !defined(SDFGEN_NO_SIMD) && (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define SDFGEN_SSSE3_AT_RUN_TIME 1
#else
#define SDFGEN_SSSE3_AT_RUN_TIME 0
#endif
