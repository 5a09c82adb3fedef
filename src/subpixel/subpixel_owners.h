#pragma once

// The exact transform over owner pixels (those with a segment): for each sample pixel, the
// nearest owner centre and its squared distance, up to a cap.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "subpixel_outline.h"

namespace sdfgen {

// Half-open ranges of columns, left to right.
using ColumnSpans = std::vector<std::pair<int32_t, int32_t>>;

// For the sample rows rows[0] ... rows[count − 1] (increasing) and every column x of `spans`, the
// row of the nearest owner in column x, or −1 when none lies within `reach` rows: count × width
// entries into `nearest`, row-major, other columns left as they are. Entries are read through
// entryRow(y), which gives row y's entry of column 0; `track` is scratch.
template <typename EntryRow>
void NearestOwnerRows(int32_t width, int32_t height, const EntryRow& entryRow, const int32_t* rows, int32_t count,
                      int32_t reach, const ColumnSpans& spans, int32_t* nearest, std::vector<int32_t>& track) {
    if (width <= 0 || count <= 0) return;
    track.resize(static_cast<std::size_t>(width));
    int32_t* __restrict t = track.data();
    const auto sweep = [&](int32_t y) {
        const int32_t* __restrict e = entryRow(y);
        // As masks (the sign bit of an entry), which vectorise where the branch did not.
        for (const auto& [x0, x1] : spans) {
            for (int32_t x = x0; x < x1; ++x) {
                const int32_t absent = e[x] >> 31;
                t[x] = (t[x] & absent) | (y & ~absent);
            }
        }
    };
    // Upwards from `reach` rows below the last sample row: the nearest owner at or below.
    for (const auto& [x0, x1] : spans) std::fill(t + x0, t + x1, -1);
    int32_t k = count;
    for (int32_t y = std::min(height - 1, rows[count - 1] + reach); y >= rows[0]; --y) {
        sweep(y);
        if (k > 0 && rows[k - 1] == y) {
            --k;
            int32_t* out = nearest + static_cast<std::ptrdiff_t>(k) * width;
            for (const auto& [x0, x1] : spans) std::copy(t + x0, t + x1, out + x0);
        }
    }
    // Downwards from `reach` rows above the first: the nearest above where it is as near or nearer.
    for (const auto& [x0, x1] : spans) std::fill(t + x0, t + x1, -1);
    k = 0;
    for (int32_t y = std::max(0, rows[0] - reach); y <= rows[count - 1]; ++y) {
        sweep(y);
        if (rows[k] == y) {
            int32_t* __restrict out = nearest + static_cast<std::ptrdiff_t>(k) * width;
            for (const auto& [x0, x1] : spans) {
                for (int32_t x = x0; x < x1; ++x) {
                    // Absent owners (−1) count as reach + 1 away; in masks, to vectorise.
                    const int32_t above = t[x], below = out[x];
                    const int32_t noAbove = above >> 31, noBelow = below >> 31;
                    const int32_t da = ((y - above) & ~noAbove) | ((reach + 1) & noAbove);
                    const int32_t db = ((below - y) & ~noBelow) | ((reach + 1) & noBelow);
                    const int32_t takeAbove = -static_cast<int32_t>(da <= db);
                    const int32_t nearer = (da & takeAbove) | (db & ~takeAbove);
                    const int32_t within = -static_cast<int32_t>(nearer <= reach);
                    out[x] = ((above & takeAbove) | (below & ~takeAbove)) | ~within;
                }
            }
            if (++k == count) break;
        }
    }
}

// The lower envelope of the parabolas (x − u)² + g(u) of one sample row, g(u) the squared vertical
// distance to column u's nearest owner; answers increasing queries.
class OwnerEnvelope {
public:
    // Builds the envelope of row `y` from the columns `spans` of `ownerRows` (one row of
    // NearestOwnerRows), `width` columns in all.
    void Build(const int32_t* ownerRows, int32_t y, int32_t width, const ColumnSpans& spans);
    // For query columns that never decrease after a Build: the nearest owner column, or −1 when none.
    int32_t Nearest(int32_t x) {
        if (count_ == 0) return -1;
        while (at_ + 1 < count_ && starts_[static_cast<std::size_t>(at_ + 1)] <= x) ++at_;
        return columns_[static_cast<std::size_t>(at_)];
    }

private:
    std::vector<int32_t> columns_;  // the envelope's parabolas by their column, left to right
    std::vector<int32_t> starts_;   // the first query column each of them is lowest at
    std::vector<int64_t> heights_;  // g of each kept column
    int32_t count_ = 0;
    int32_t at_ = 0;
};

}  // namespace sdfgen
