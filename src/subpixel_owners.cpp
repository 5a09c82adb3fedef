// Nearest owners: a pass down the columns, then a lower envelope of parabolas along each sample row
// (Meijster et al.), in integers.

#include "subpixel_owners.h"

#include <algorithm>


namespace sdfgen {

namespace {

// floor(a / b) for b > 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

void NearestOwnerRows(const Outline& outline, const int32_t* rows, int32_t count, int32_t reach, int32_t* nearest,
                      std::vector<int32_t>& track) {
    const int32_t w = outline.width, h = outline.height;
    if (w <= 0 || count <= 0) return;
    track.resize(static_cast<std::size_t>(w));
    int32_t* __restrict t = track.data();
    // Upwards from `reach` rows below the last sample row: the nearest owner at or below.
    std::fill(t, t + w, -1);
    int32_t k = count;
    for (int32_t y = std::min(h - 1, rows[count - 1] + reach); y >= rows[0]; --y) {
        const int32_t* __restrict e = outline.Entry(0, y);
        for (int32_t x = 0; x < w; ++x) t[x] = e[x] >= 0 ? y : t[x];
        if (k > 0 && rows[k - 1] == y) {
            --k;
            std::copy(t, t + w, nearest + static_cast<std::ptrdiff_t>(k) * w);
        }
    }
    // Downwards from `reach` rows above the first: the nearest above where it is as near or nearer.
    std::fill(t, t + w, -1);
    k = 0;
    for (int32_t y = std::max(0, rows[0] - reach); y <= rows[count - 1]; ++y) {
        const int32_t* __restrict e = outline.Entry(0, y);
        for (int32_t x = 0; x < w; ++x) t[x] = e[x] >= 0 ? y : t[x];
        if (rows[k] == y) {
            int32_t* __restrict out = nearest + static_cast<std::ptrdiff_t>(k) * w;
            for (int32_t x = 0; x < w; ++x) {
                const int32_t above = t[x], below = out[x];
                // Absent rows are −1: far above any y, so their distances exceed reach.
                const int32_t da = above >= 0 ? y - above : reach + 1, db = below >= 0 ? below - y : reach + 1;
                const int32_t best = da <= db ? above : below;
                out[x] = (da <= db ? da : db) <= reach ? best : -1;
            }
            if (++k == count) break;
        }
    }
}

void OwnerEnvelope::Build(const int32_t* ownerRows, int32_t y, int32_t width) {
    const std::size_t w = static_cast<std::size_t>(width);
    if (columns_.size() < w) {
        columns_.resize(w);
        starts_.resize(w);
        heights_.resize(w);
    }
    int32_t q = -1;
    const auto value = [&](int32_t at, int32_t k) {
        const int64_t d = int64_t{at} - columns_[static_cast<std::size_t>(k)];
        return d * d + heights_[static_cast<std::size_t>(k)];
    };
    for (int32_t u = 0; u < width; ++u) {
        const int32_t r = ownerRows[u];
        if (r < 0) continue;
        const int64_t g = (int64_t{r} - y) * (int64_t{r} - y);
        // Drop parabolas that u lies below at the start of their stretch.
        while (q >= 0) {
            const int64_t du = int64_t{starts_[static_cast<std::size_t>(q)]} - u;
            if (value(starts_[static_cast<std::size_t>(q)], q) > du * du + g) {
                --q;
            } else {
                break;
            }
        }
        if (q < 0) {
            q = 0;
            columns_[0] = u;
            heights_[0] = g;
            starts_[0] = 0;
            continue;
        }
        const int64_t s = columns_[static_cast<std::size_t>(q)];
        const int64_t hs = heights_[static_cast<std::size_t>(q)];
        // First column where u is strictly lower than s.
        const int64_t start = 1 + FloorDiv(int64_t{u} * u - s * s + g - hs, 2 * (int64_t{u} - s));
        if (start < width) {
            ++q;
            columns_[static_cast<std::size_t>(q)] = u;
            heights_[static_cast<std::size_t>(q)] = g;
            starts_[static_cast<std::size_t>(q)] = static_cast<int32_t>(start);
        }
    }
    count_ = q + 1;
    at_ = 0;
}

}  // namespace sdfgen
