// The sub-pixel mode's entry points: their checks, and the levels of the distances SubpixelRows
// finds.

#include "sdfgen/subpixel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "platform/simd.h"
#if SDFGEN_SSE2
#include <emmintrin.h>
#endif

#include "image/field_cells.h"
#include "image/field_checks.h"
#include "sdfgen/distance_field.h"
#include "subpixel_levels.h"
#include "subpixel_rows.h"
#include "subpixel_search.h"

namespace sdfgen {

namespace {

// Levels of the distances row[0 ... count − 1] into out: runs of 16 all at ±reach, most of a
// glyph's field, take `high` and `low` (the levels of ±reach) by the sign bit, 16 at a time in
// SSE2; others go through the formula eight at a time (LevelsOf). One at a time the formula took
// about 2.3 ns a pixel, 1.1 ns even on capped runs; at 6 % of a 4096² glyph's time at coefficient
// 16 before the capped runs.
template <typename T>
void LevelRow(const float* row, int32_t count, const LevelFormula& formula, [[maybe_unused]] float reach,
              [[maybe_unused]] T high, [[maybe_unused]] T low, T* out) {
    static_assert(sizeof(T) == 1 || sizeof(T) == 2, "8- or 16-bit levels");
    int32_t j = 0;
#if SDFGEN_SSE2
    const __m128i cap = _mm_castps_si128(_mm_set1_ps(reach));
    const __m128i magnitude = _mm_set1_epi32(0x7fffffff);
    const __m128i highs = sizeof(T) == 1 ? _mm_set1_epi8(static_cast<char>(high)) : _mm_set1_epi16(static_cast<short>(high));
    const __m128i lows = sizeof(T) == 1 ? _mm_set1_epi8(static_cast<char>(low)) : _mm_set1_epi16(static_cast<short>(low));
    for (; j + 16 <= count; j += 16) {
        __m128i v[4], same = _mm_set1_epi32(-1);
        for (int k = 0; k < 4; ++k) {
            v[k] = _mm_castps_si128(_mm_loadu_ps(row + j + 4 * k));
            same = _mm_and_si128(same, _mm_cmpeq_epi32(_mm_and_si128(v[k], magnitude), cap));
        }
        if (_mm_movemask_epi8(same) != 0xffff) {
            LevelsOf(row + j, 16, formula, out + j);
            continue;
        }
        // Sign masks, narrowed with signed saturation (−1 and 0 stay so).
        const __m128i m01 = _mm_packs_epi32(_mm_srai_epi32(v[0], 31), _mm_srai_epi32(v[1], 31));
        const __m128i m23 = _mm_packs_epi32(_mm_srai_epi32(v[2], 31), _mm_srai_epi32(v[3], 31));
        const auto pick = [&](__m128i m) { return _mm_or_si128(_mm_and_si128(m, lows), _mm_andnot_si128(m, highs)); };
        if (sizeof(T) == 1) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), pick(_mm_packs_epi16(m01, m23)));
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), pick(m01));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j + 8), pick(m23));
        }
    }
#endif
    LevelsOf(row + j, count - j, formula, out + j);
}

// True for a fit of the enumeration.
bool UsableFit(SubpixelFit fit) {
    return fit == SubpixelFit::kFull || fit == SubpixelFit::kEdges || fit == SubpixelFit::kCorners;
}

// True for a spread the search can take: finite and positive.
bool UsableSpread(float spread) { return std::isfinite(spread) && spread > 0.0f; }

// Levels of each row's distances into the view, SubpixelLevel8's or Level16's at the cutoff.
template <typename T>
Status SubpixelLevels(const CoverageView& coverage, float coefficient, const BasicGreyView<T>& destination,
                      unsigned threads, float cutoff, SubpixelFit fit) {
    if (const Status checked = CheckFieldRequest(coverage, destination); checked != Status::kOk) return checked;
    const int32_t dw = destination.width, dh = destination.height;
    const float spread = ComputeSpread(coverage.width, coverage.height, coefficient, dw, dh);
    if (!UsableSpread(spread)) return Status::kInvalidArgument;
    const LevelFormula formula = LevelFormula::Of(8 * static_cast<int>(sizeof(T)), spread, cutoff);
    // The levels change up to 2 (1 − cutoff) spreads outside and 2 cutoff inside: the search goes
    // as far as the farther, so that level 0 lies where the formula puts it at any cutoff (capped
    // at the spread, a cutoff of 0.25 left level 64 beyond it). At 0.5 it is the spread itself.
    const double factor = std::max(1.0, 2.0 * std::max(static_cast<double>(cutoff), 1.0 - static_cast<double>(cutoff)));
    const float reach = static_cast<float>(std::min<double>(std::numeric_limits<float>::max(), factor * spread));
    const auto high = static_cast<T>(formula.Truncated(reach)), low = static_cast<T>(formula.Truncated(-reach));
    SubpixelRows(
        coverage, dw, dh, reach, threads,
        [&destination, &formula, dw, reach, high, low](int32_t i, const float* row, const std::vector<DistanceRun>& runs) {
            // Far runs are filled as levels; a far row of the 4096² glyph took 2.7 instructions a
            // pixel, its distances filled and then made levels.
            T* out = destination.Row(i);
            int32_t j = 0;
            for (const DistanceRun& r : runs) {
                LevelRow(row + j, r.j0 - j, formula, reach, high, low, out + j);
                std::fill(out + r.j0, out + r.j1, static_cast<T>(formula.Truncated(r.d)));
                j = r.j1;
            }
            LevelRow(row + j, dw - j, formula, reach, high, low, out + j);
        },
        kScanReachCap, SubpixelSearch::kBlocks, fit);
    return Status::kOk;
}

// The field of each cell into its destination cell.
template <typename T>
Status SubpixelCells(const CoverageView& coverage, float coefficient, const BasicGreyView<T>& destination,
                     const FieldOptions& options) {
    if (!UsableFit(options.fit)) return Status::kInvalidArgument;
    return FieldInCells(coverage, destination, options,
                        [&](const CoverageView& cell, const BasicGreyView<T>& to, unsigned threads) {
                            return SubpixelLevels(cell, coefficient, to, threads, options.cutoff, options.fit);
                        });
}

// The distances into the view, with the checks of every entry point.
Status DistancesInto(const CoverageView& coverage, float spread, const DistanceView& out, unsigned threads,
                     float cap, SubpixelSearch search = SubpixelSearch::kBlocks, SubpixelFit fit = SubpixelFit::kFull) try {
    if (const Status checked = CheckFieldRequest(coverage, out); checked != Status::kOk) return checked;
    if (!UsableSpread(spread)) return Status::kInvalidArgument;
    SubpixelRows(
        coverage, out.width, out.height, spread, threads,
        [&](int32_t i, const float* row, const std::vector<DistanceRun>& runs) {
            float* to = out.Row(i);
            int32_t j = 0;
            for (const DistanceRun& r : runs) {
                std::copy(row + j, row + r.j0, to + j);
                std::fill(to + r.j0, to + r.j1, r.d);
                j = r.j1;
            }
            std::copy(row + j, row + out.width, to + j);
        },
        cap, search, fit);
    return Status::kOk;
} catch (const std::bad_alloc&) {
    return Status::kOutOfMemory;
}

}  // namespace

Status CheckView(const CoverageView& view) {
    if (!view.data == !view.levels || view.width <= 0 || view.height <= 0) return Status::kInvalidArgument;
    if (view.data) return view.stride < view.width ? Status::kInvalidArgument : Status::kOk;
    const bool fits = view.step >= 1 && view.stride >= (static_cast<std::ptrdiff_t>(view.width) - 1) * view.step + 1;
    return fits ? Status::kOk : Status::kInvalidArgument;
}

Status FindSubpixelDistances(const CoverageView& coverage, float spread, const DistanceView& out, unsigned threads) {
    return DistancesInto(coverage, spread, out, threads, kScanReachCap);
}

Status FindSubpixelDistances(const CoverageView& coverage, float spread, const DistanceView& out, unsigned threads,
                             SubpixelFit fit) {
    if (!UsableFit(fit)) return Status::kInvalidArgument;
    return DistancesInto(coverage, spread, out, threads, kScanReachCap, SubpixelSearch::kBlocks, fit);
}

Status FindSubpixelDistances(const CoverageView& coverage, int32_t dw, int32_t dh, float spread, float* out,
                             unsigned threads) {
    return FindSubpixelDistances(coverage, spread, DistanceView{out, dw, dh, dw}, threads);
}

Status FindSubpixelDistancesCapped(const CoverageView& coverage, int32_t dw, int32_t dh, float spread, float* out,
                                   unsigned threads, float cap, SubpixelSearch search) {
    return DistancesInto(coverage, spread, DistanceView{out, dw, dh, dw}, threads, cap, search);
}

Status GenerateSubpixelField(const CoverageView& coverage, float coefficient, const GreyView& destination,
                             const FieldOptions& options) {
    return SubpixelCells(coverage, coefficient, destination, options);
}

Status GenerateSubpixelField(const CoverageView& coverage, float coefficient, const GreyView16& destination,
                             const FieldOptions& options) {
    return SubpixelCells(coverage, coefficient, destination, options);
}

Status GenerateSubpixelField(const CoverageView& coverage, float coefficient, const GreyView& destination,
                             unsigned threads) {
    return GenerateSubpixelField(coverage, coefficient, destination, FieldOptions{threads});
}

Status GenerateSubpixelField(const CoverageView& coverage, float coefficient, const GreyView16& destination,
                             unsigned threads) {
    return GenerateSubpixelField(coverage, coefficient, destination, FieldOptions{threads});
}

Status GenerateSubpixelField(const CoverageView& coverage, float coefficient, GreyImage& destination, unsigned threads) {
    return GenerateSubpixelField(coverage, coefficient, destination.View(), threads);
}

Status GenerateSubpixelField(const CoverageView& coverage, float coefficient, GreyImage16& destination, unsigned threads) {
    return GenerateSubpixelField(coverage, coefficient, destination.View(), threads);
}

}  // namespace sdfgen
