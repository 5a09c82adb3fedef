// The formula in doubles two lanes wide: each lane's operations are the scalar ones in their order
// (divpd rounds as divsd does), the clamps maxpd and minpd, which also take a NaN to 0 as the
// scalar test does, and the truncation cvttpd2dq. The 4096² glyph's field at coefficient 16 has
// 1.1 M levels off the capped runs, at about 2.3 ns each by the scalar formula.

#include "subpixel_levels.h"

#include "platform/simd.h"
#if SDFGEN_SSE2
#include <emmintrin.h>
#endif

namespace sdfgen {

namespace {

#if SDFGEN_SSE2
// The truncated levels of d[0 ... 3] as four 32-bit integers.
inline __m128i FourLevels(const float* d, __m128d base, __m128d scale, __m128d spread, __m128d top) {
    const __m128 v = _mm_loadu_ps(d);
    const __m128d zero = _mm_setzero_pd();
    const auto two = [&](__m128d x) {
        const __m128d up = _mm_add_pd(base, _mm_div_pd(_mm_mul_pd(scale, x), spread));
        return _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(up, zero), top));
    };
    return _mm_unpacklo_epi64(two(_mm_cvtps_pd(v)), two(_mm_cvtps_pd(_mm_movehl_ps(v, v))));
}
#endif

template <typename T>
void Levels(const float* d, int32_t count, const LevelFormula& f, T* out) {
    int32_t j = 0;
#if SDFGEN_SSE2
    const __m128d base = _mm_set1_pd(f.base), scale = _mm_set1_pd(f.scale), spread = _mm_set1_pd(f.spread),
                  top = _mm_set1_pd(f.top);
    for (; j + 8 <= count; j += 8) {
        const __m128i a = FourLevels(d + j, base, scale, spread, top), b = FourLevels(d + j + 4, base, scale, spread, top);
        if (sizeof(T) == 1) {
            // Levels up to 255 pass both signed narrowings unchanged.
            const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_setzero_si128());
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + j), bytes);
        } else {
            // Levels up to 65535 shifted into the signed range and back.
            const __m128i half = _mm_set1_epi32(32768);
            const __m128i words = _mm_packs_epi32(_mm_sub_epi32(a, half), _mm_sub_epi32(b, half));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_xor_si128(words, _mm_set1_epi16(-32768)));
        }
    }
#endif
    for (; j < count; ++j) out[j] = static_cast<T>(f.Truncated(d[j]));
}

}  // namespace

LevelFormula LevelFormula::Of(int bits, float spread, float cutoff) {
    const double full = bits == 16 ? 65535.0 : 255.0;
    return {full * (1.0 - static_cast<double>(cutoff)) + 0.5, full / 2.0, full, spread};
}

void LevelsOf(const float* d, int32_t count, const LevelFormula& f, uint8_t* out) { Levels(d, count, f, out); }

void LevelsOf(const float* d, int32_t count, const LevelFormula& f, uint16_t* out) { Levels(d, count, f, out); }

}  // namespace sdfgen
