// Emscripten's SSE2 translation with minpd, maxpd and cvttpd2dq as single WebAssembly instructions.
#pragma once
// A system header, as the one it wraps: #include_next is an extension -Wpedantic would report.
#pragma GCC system_header
#include_next <emmintrin.h>

// As xmmintrin.h here does for four floats: minpd(a, b) is pmin(b, a), maxpd(a, b) is pmax(b, a).
#undef _mm_min_pd
#undef _mm_max_pd
#define _mm_min_pd(a, b) ((__m128d)wasm_f64x2_pmin((v128_t)(b), (v128_t)(a)))
#define _mm_max_pd(a, b) ((__m128d)wasm_f64x2_pmax((v128_t)(b), (v128_t)(a)))

// cvttpd2dq by a saturating truncation, not emscripten's lrint and tests lane by lane; the lanes
// where the two differ, NaN and 2^31 or more, made 0x80000000 as cvttpd2dq makes them.
static __inline__ __m128i __attribute__((__always_inline__, __nodebug__)) sdfgen_cvttpd_epi32(__m128d a) {
    const v128_t cut = wasm_i32x4_trunc_sat_f64x2_zero((v128_t)a);
    const v128_t below = wasm_f64x2_lt((v128_t)a, wasm_f64x2_splat(2147483648.0));
    const v128_t keep = wasm_i32x4_shuffle(below, wasm_i32x4_splat(-1), 0, 2, 4, 5);
    return (__m128i)wasm_v128_bitselect(cut, wasm_i32x4_splat(INT32_MIN), keep);
}
#undef _mm_cvttpd_epi32
#define _mm_cvttpd_epi32(a) sdfgen_cvttpd_epi32(a)
