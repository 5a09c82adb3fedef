// Times an atlas of 32 × 32 cells of 32 × 32 pixels into cells of 16 × 16 with padding 2, in both
// modes: the cells shared out whole among all cores, against the same call on one thread and
// against each bordered cell converted by a call of its own on all cores, one after another.
// Prints medians and their ratios.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "sdfgen/coverage.h"
#include "sdfgen/distance_field.h"
#include "sdfgen/subpixel.h"

namespace {

using namespace sdfgen;

constexpr int32_t kSide = 1024, kCell = 32, kDest = 16, kPadding = 2, kRuns = 21;

// The median milliseconds of kRuns calls of f.
template <typename F>
double Median(const F& f) {
    std::vector<double> times;
    for (int r = 0; r < kRuns; ++r) {
        const auto start = std::chrono::steady_clock::now();
        f();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Discs of radius 4 to 12, one in the middle of each cell.
Picture Atlas() {
    Picture atlas(kSide, kSide, 3);
    for (int32_t y = 0; y < kSide; ++y) {
        for (int32_t x = 0; x < kSide; ++x) {
            const int32_t u = x % kCell - kCell / 2, v = y % kCell - kCell / 2, r = 4 + (x / kCell + y / kCell) % 9;
            uint8_t* p = atlas.Row(y) + 3 * x;
            p[0] = p[1] = p[2] = u * u + v * v <= r * r ? 255 : 0;
        }
    }
    return atlas;
}

}  // namespace

int main() {
    const Picture atlas = Atlas();
    CoverageImage coverage;
    CoverageOf(atlas.View(), CoverageSource::kLuma, coverage);
    const int32_t cells = kSide / kCell, padded = kDest + 2 * kPadding, border = kPadding * kCell / kDest;
    GreyImage field(cells * padded, cells * padded);
    for (const bool subpixel : {false, true}) {
        const auto call = [&](unsigned threads) {
            FieldOptions options{threads};
            options.cellWidth = options.cellHeight = kCell;
            options.padding = kPadding;
            return subpixel ? GenerateSubpixelField(ViewOf(coverage), 2.0f, field.View(), options)
                            : GenerateDistanceField(atlas.View(), 2.0f, field.View(), options);
        };
        const auto byCell = [&]() {
            Picture picture(kCell + 2 * border, kCell + 2 * border, 3);
            CoverageImage cut(kCell + 2 * border, kCell + 2 * border);
            for (int32_t k = 0; k < cells * cells; ++k) {
                const int32_t x0 = (k % cells) * kCell, y0 = (k / cells) * kCell;
                for (int32_t y = 0; y < kCell; ++y) {
                    std::copy(atlas.Row(y0 + y) + 3 * x0, atlas.Row(y0 + y) + 3 * (x0 + kCell), picture.Row(border + y) + 3 * border);
                    std::copy(coverage.Row(y0 + y) + x0, coverage.Row(y0 + y) + x0 + kCell, cut.Row(border + y) + border);
                }
                const GreyView cell = field.View().Cell((k % cells) * padded, (k / cells) * padded, padded, padded);
                if (subpixel) {
                    GenerateSubpixelField(ViewOf(cut), 2.0f, cell, FieldOptions{0});
                } else {
                    GenerateDistanceField(picture.View(), 2.0f, cell, FieldOptions{0});
                }
            }
        };
        const double all = Median([&] { call(0); }), one = Median([&] { call(1); }), each = Median(byCell);
        std::printf("%s, %d cells: shared %.2f ms, one thread %.2f ms (%.2fx), a call a cell %.2f ms (%.2fx); medians of %d\n",
                    subpixel ? "sub-pixel" : "default", cells * cells, all, one, all / one, each, all / each, kRuns);
    }
    return 0;
}
