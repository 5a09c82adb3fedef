#include "subpixel_flat.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "platform/share_items.h"
#include "platform/simd.h"
#if SDFGEN_SSE2
#include <emmintrin.h>
#endif
#include "subpixel_outline.h"

namespace sdfgen {

namespace {

// Rows a thread takes at a time.
constexpr int32_t kBandRows = 64;
constexpr uint32_t kOneBits = 0x3F800000u;

// What pixel (x, y) becomes: its cleaned coverage, or 0 or 1 where its window is flat and partial.
inline float Settled(const CoverageView& v, int32_t x, int32_t y) {
    const float c = CleanCoverage(CoverageAt(v, x, y));
    if (!(c > 0.0f && c < 1.0f)) return c;
    for (int32_t yy = std::max(0, y - 1); yy <= std::min(v.height - 1, y + 1); ++yy) {
        for (int32_t xx = std::max(0, x - 1); xx <= std::min(v.width - 1, x + 1); ++xx) {
            if (CleanCoverage(CoverageAt(v, xx, yy)) != c) return c;
        }
    }
    return c >= 0.5f ? 1.0f : 0.0f;
}

// The first of levels[from ... count − 1] that is partial (1 ... 254), or count: 16 at a time in
// SSE2, 64 at a time over runs of whole pixels. Tested 32 at a time by a plain loop, the 4096²
// glyph's pass took 33 M instructions, 2 a pixel.
inline int32_t FirstPartialLevel(const uint8_t* levels, int32_t from, int32_t count) {
    int32_t x = from;
#if SDFGEN_SSE2
    const __m128i none = _mm_setzero_si128(), all = _mm_set1_epi8(-1);
    const auto whole = [&](int32_t at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(levels + at));
        return _mm_or_si128(_mm_cmpeq_epi8(v, none), _mm_cmpeq_epi8(v, all));
    };
    for (; x + 64 <= count; x += 64) {
        const __m128i w = _mm_and_si128(_mm_and_si128(whole(x), whole(x + 16)), _mm_and_si128(whole(x + 32), whole(x + 48)));
        if (_mm_movemask_epi8(w) != 0xffff) break;
    }
    for (; x + 16 <= count; x += 16) {
        const int mask = _mm_movemask_epi8(whole(x));
        if (mask != 0xffff) return x + __builtin_ctz(static_cast<unsigned>(~mask));
    }
#endif
    while (x < count && static_cast<uint8_t>(levels[x] - 1u) >= 254u) ++x;
    return x;
}

// The first of values[from ... count − 1] that is partial, or count. As bits 0 < c < 1 is
// 0 < bits < 1.0f's, negatives and NaNs outside: 16 at a time in SSE2 by signed compares. Tested
// 32 at a time by a loop the compiler vectorised, the 4096² glyph's pass took 3 instructions a pixel.
inline int32_t FirstPartialValue(const float* values, int32_t from, int32_t count) {
    int32_t x = from;
#if SDFGEN_SSE2
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi32(static_cast<int>(kOneBits));
    const auto partial = [&](int32_t at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + at));
        return _mm_and_si128(_mm_cmpgt_epi32(v, zero), _mm_cmplt_epi32(v, one));
    };
    for (; x + 16 <= count; x += 16) {
        const __m128i p = _mm_or_si128(_mm_or_si128(partial(x), partial(x + 4)), _mm_or_si128(partial(x + 8), partial(x + 12)));
        if (_mm_movemask_epi8(p) != 0) break;
    }
    for (; x + 4 <= count; x += 4) {
        const int mask = _mm_movemask_ps(_mm_castsi128_ps(partial(x)));
        if (mask != 0) return x + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    for (; x < count; ++x) {
        uint32_t bits;
        std::memcpy(&bits, values + x, sizeof bits);
        if (bits - 1u < kOneBits - 1u) return x;
    }
    return count;
}

// True when row y of the values holds a partial pixel that Settled changes.
bool SettlesValues(const CoverageView& v, int32_t y) {
    const float* row = v.data + static_cast<std::ptrdiff_t>(y) * v.stride;
    for (int32_t x = FirstPartialValue(row, 0, v.width); x < v.width; x = FirstPartialValue(row, x + 1, v.width)) {
        if (Settled(v, x, y) != CleanCoverage(row[x])) return true;
    }
    return false;
}

// True when row y of the packed levels holds a partial pixel (level 1 ... 254) that Settled changes.
bool SettlesLevels(const CoverageView& v, int32_t y) {
    const uint8_t* row = v.levels + static_cast<std::ptrdiff_t>(y) * v.stride;
    for (int32_t x = FirstPartialLevel(row, 0, v.width); x < v.width; x = FirstPartialLevel(row, x + 1, v.width)) {
        if (Settled(v, x, y) != kLevelCoverage.value[row[x]]) return true;
    }
    return false;
}

}  // namespace

CoverageView SettleFlatCoverage(const CoverageView& coverage, std::vector<float>& settled, unsigned threads) {
    const int32_t w = coverage.width, h = coverage.height;
    if (w <= 0 || h <= 0 || (!coverage.data && !coverage.levels)) return coverage;
    const std::size_t bands = static_cast<std::size_t>((h + kBandRows - 1) / kBandRows);
    // One thread's time, by the library's rule: the read-only pass, 4 instructions a pixel.
    threads = ThreadsFor(threads, bands, static_cast<double>(w) * h * 1.0);
    // Most pictures have no flat partial pixel at all: one read-only pass finds that, and only a
    // picture with one pays for the settled copy.
    std::atomic<bool> any{false};
    ShareItems(threads, bands, [&](unsigned, std::size_t band) {
        const int32_t y0 = static_cast<int32_t>(band) * kBandRows, y1 = std::min(h, y0 + kBandRows);
        for (int32_t y = y0; y < y1 && !any.load(std::memory_order_relaxed); ++y) {
            if (coverage.levels) {
                if (SettlesLevels(coverage, y)) any = true;
                continue;
            }
            if (SettlesValues(coverage, y)) any = true;
        }
    });
    if (!any) return coverage;
    settled.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    ShareItems(threads, bands, [&](unsigned, std::size_t band) {
        const int32_t y0 = static_cast<int32_t>(band) * kBandRows, y1 = std::min(h, y0 + kBandRows);
        for (int32_t y = y0; y < y1; ++y) {
            float* out = settled.data() + static_cast<std::ptrdiff_t>(y) * w;
            for (int32_t x = 0; x < w; ++x) out[x] = Settled(coverage, x, y);
        }
    });
    return {settled.data(), w, h, w};
}

}  // namespace sdfgen
