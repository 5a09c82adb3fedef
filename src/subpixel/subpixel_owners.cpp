// Nearest owners: a pass down the columns, then a lower envelope of parabolas along each sample row
// (Meijster et al.), in integers.

#include "subpixel_owners.h"

#include <algorithm>


namespace sdfgen {

namespace {

// floor(a / b) for b > 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

void OwnerEnvelope::Build(const int32_t* ownerRows, int32_t y, int32_t width, const ColumnSpans& spans) {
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
    // Adds column u's parabola, dropping those it lies below at the start of their stretch.
    const auto add = [&](int32_t u, int64_t g) {
        while (q >= 0) {
            const int64_t du = int64_t{starts_[static_cast<std::size_t>(q)]} - u;
            if (value(starts_[static_cast<std::size_t>(q)], q) <= du * du + g) break;
            --q;
        }
        if (q < 0) {
            q = 0;
            columns_[0] = u;
            heights_[0] = g;
            starts_[0] = 0;
            return;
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
    };
    for (const auto& [u0, u1] : spans) {
        for (int32_t u = u0; u < u1; ++u) {
            const int32_t r = ownerRows[u];
            if (r >= 0) add(u, (int64_t{r} - y) * (int64_t{r} - y));
        }
    }
    count_ = q + 1;
    at_ = 0;
}

}  // namespace sdfgen
