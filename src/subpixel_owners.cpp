// Nearest owners: a pass down the columns, then a lower envelope of parabolas along each sample row
// (Meijster et al.), in integers.

#include "subpixel_owners.h"

#include <algorithm>
#include <atomic>

#include "subpixel_parallel.h"

namespace sdfgen {

namespace {

// Columns per task of the column pass: strips wide enough for whole cache lines of both arrays.
constexpr int32_t kStripWidth = 256;

// floor(a / b) for b > 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

std::vector<int32_t> NearestOwnerRows(const Outline& outline, const std::vector<int32_t>& rows, int32_t reach,
                                      unsigned threads) {
    const int32_t w = outline.width, h = outline.height;
    const std::size_t count = rows.size();
    std::vector<int32_t> nearest(count * static_cast<std::size_t>(w), -1);
    if (w == 0 || h == 0 || count == 0) return nearest;
    const int32_t strips = (w + kStripWidth - 1) / kStripWidth;
    threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(strips)));
    std::atomic<int32_t> next{0};
    const int32_t* first = outline.first.data();
    RunSubpixelThreads(threads, [&](unsigned) {
        std::vector<int32_t> track(kStripWidth);
        for (int32_t strip; (strip = next.fetch_add(1)) < strips;) {
            const int32_t x0 = strip * kStripWidth, x1 = std::min(w, x0 + kStripWidth), n = x1 - x0;
            // Upwards: the nearest owner at or below each sample row.
            std::fill(track.begin(), track.begin() + n, -1);
            std::size_t k = count;
            for (int32_t y = h - 1; y >= 0 && k > 0; --y) {
                const int32_t* f = first + static_cast<std::size_t>(y) * w + x0;
                for (int32_t i = 0; i < n; ++i)
                    if (f[i + 1] > f[i]) track[static_cast<std::size_t>(i)] = y;
                if (rows[k - 1] == y) {
                    --k;
                    int32_t* out = nearest.data() + k * static_cast<std::size_t>(w) + x0;
                    for (int32_t i = 0; i < n; ++i) out[i] = track[static_cast<std::size_t>(i)];
                }
            }
            // Downwards: the nearest owner at or above, kept where it is nearer (or as near).
            std::fill(track.begin(), track.begin() + n, -1);
            k = 0;
            for (int32_t y = 0; y < h && k < count; ++y) {
                const int32_t* f = first + static_cast<std::size_t>(y) * w + x0;
                for (int32_t i = 0; i < n; ++i)
                    if (f[i + 1] > f[i]) track[static_cast<std::size_t>(i)] = y;
                if (rows[k] == y) {
                    int32_t* out = nearest.data() + k * static_cast<std::size_t>(w) + x0;
                    for (int32_t i = 0; i < n; ++i) {
                        const int32_t above = track[static_cast<std::size_t>(i)];
                        int32_t best = out[i];
                        if (above >= 0 && (best < 0 || y - above <= best - y)) best = above;
                        if (best >= 0 && (best > y ? best - y : y - best) > reach) best = -1;
                        out[i] = best;
                    }
                    ++k;
                }
            }
        }
    });
    return nearest;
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
