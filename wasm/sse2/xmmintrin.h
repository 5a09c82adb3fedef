// Emscripten's SSE translation with minps and maxps as single WebAssembly instructions.
#pragma once
// A system header, as the one it wraps: #include_next is an extension -Wpedantic would report.
#pragma GCC system_header
#include_next <xmmintrin.h>

// Emscripten 3.1.6 makes _mm_min_ps and _mm_max_ps a comparison and a bitselect, 4 or 5 x86
// instructions each in V8. pmin(b, a) is a < b ? a : b and pmax(b, a) is a > b ? a : b, which
// are minps(a, b) and maxps(a, b) for every input, NaNs and signed zeros too; V8 makes each one
// minps or maxps.
#undef _mm_min_ps
#undef _mm_max_ps
#define _mm_min_ps(a, b) ((__m128)wasm_f32x4_pmin((v128_t)(b), (v128_t)(a)))
#define _mm_max_ps(a, b) ((__m128)wasm_f32x4_pmax((v128_t)(b), (v128_t)(a)))
