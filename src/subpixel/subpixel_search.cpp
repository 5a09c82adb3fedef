// The scan table: (2K + 1)² offsets, K just beyond the spread, sorted once per call.

#include "subpixel_search.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace sdfgen {

namespace {

// Owners whose centre lies beyond reach + √2 (a sample point up to 1/√2 from its pixel centre, a
// segment up to 1/√2 from its owner's) cannot come within reach.
double Far(float reach) { return static_cast<double>(reach) + 1.5; }

constexpr std::size_t kShortlisted = 1025;
constexpr float kShortlistWidth = 1.5f;

}  // namespace

int32_t ScanPad(float reach) { return static_cast<int32_t>(std::ceil(Far(reach))) + 1; }

int64_t ScanMaxD2(float reach) {
    const double far = Far(reach);
    return static_cast<int64_t>(std::ceil(far * far));
}

ScanTable MakeScanTable(float reach, std::ptrdiff_t stride) {
    ScanTable t;
    t.maxD2 = ScanMaxD2(reach);
    const int32_t k = ScanPad(reach);
    t.pad = k;
    t.reach = reach;
    t.offsets.reserve(static_cast<std::size_t>(2 * k + 1) * static_cast<std::size_t>(2 * k + 1));
    for (int32_t dy = -k; dy <= k; ++dy) {
        for (int32_t dx = -k; dx <= k; ++dx) {
            const float gx = std::max(0.0f, static_cast<float>(std::abs(dx)) - 0.5f);
            const float gy = std::max(0.0f, static_cast<float>(std::abs(dy)) - 0.5f);
            t.offsets.push_back({static_cast<int16_t>(dx), static_cast<int16_t>(dy), dx * dx + dy * dy,
                                 gx * gx + gy * gy, static_cast<int32_t>(dy * stride + dx)});
        }
    }
    std::sort(t.offsets.begin(), t.offsets.end(), [](const ScanOffset& a, const ScanOffset& b) {
        if (a.l2 != b.l2) return a.l2 < b.l2;
        if (a.d2 != b.d2) return a.d2 < b.d2;
        return a.dy != b.dy ? a.dy < b.dy : a.dx < b.dx;
    });
    // Offsets outside the table lie at least k + 1/2 away.
    const float outside = (static_cast<float>(k) + 0.5f) * (static_cast<float>(k) + 0.5f);
    const std::size_t n = static_cast<std::size_t>(t.maxD2) + 1;
    std::vector<float> atD2(n, outside);
    float tail = outside;  // offsets past maxD2 bound every v from above
    for (const ScanOffset& o : t.offsets) {
        const std::size_t d2 = static_cast<std::size_t>(o.d2);
        if (d2 < n) {
            atD2[d2] = std::min(atD2[d2], o.l2);
        } else {
            tail = std::min(tail, o.l2);
        }
    }
    t.minL2.assign(n, outside);
    t.start.assign(n, 0);
    float best = tail;
    for (std::size_t v = n; v-- > 0;) {
        best = std::min(best, atD2[v]);
        t.minL2[v] = best;
    }
    std::size_t at = 0;
    for (std::size_t v = 0; v < n; ++v) {
        while (at < t.offsets.size() && t.offsets[at].l2 < t.minL2[v]) ++at;
        t.start[v] = static_cast<int32_t>(at);
    }
    // Most searches end within 1.5 px of where they start (the segment lies within 1/√2 of its
    // owner's centre, the sample point within 1/√2 of its pixel's); their offsets with d2 < v,
    // about half of those in the range, are left out of the shortlists. Up to v = 1024 (32 px)
    // the lists take about 75 offsets each.
    const std::size_t listed = std::min<std::size_t>(n, kShortlisted);
    t.lists.assign(listed + 1, 0);
    t.limitL2.assign(listed, 0.0f);
    t.resume.assign(listed, 0);
    for (std::size_t v = 0; v < listed; ++v) {
        // Searches that start within 1.5 px of the spread run to it: their lists reach it too.
        float limit = std::sqrt(t.minL2[v]) + kShortlistWidth;
        if (limit > reach - 1.0f) limit = std::max(limit, reach + 0.75f);
        // Below 36 px every shortlisted offset fits a ScanStep.
        limit = std::min(limit, 36.0f);
        t.limitL2[v] = limit * limit;
        std::size_t i = static_cast<std::size_t>(t.start[v]);
        for (; i < t.offsets.size() && t.offsets[i].l2 < t.limitL2[v]; ++i)
            if (static_cast<std::size_t>(t.offsets[i].d2) >= v) {
                const ScanOffset& o = t.offsets[i];
                t.shortlist.push_back({o.delta, static_cast<int8_t>(o.dx), static_cast<int8_t>(o.dy),
                                       static_cast<uint16_t>(o.l2 * 4.0f)});
            }
        t.resume[v] = static_cast<int32_t>(i);
        t.lists[v + 1] = static_cast<int32_t>(t.shortlist.size());
    }
    t.shortlist.insert(t.shortlist.end(), kScanChunk, ScanStep{0, 0, 0, 0});
    return t;
}

std::shared_ptr<const ScanTable> SharedScanTable(float reach, std::ptrdiff_t stride) {
    // The most recently used first; four tables at the cap's reach take about 1.5 MB.
    static std::mutex lock;
    static std::vector<std::pair<std::ptrdiff_t, std::shared_ptr<const ScanTable>>> kept;
    constexpr std::size_t kKept = 4;
    {
        std::lock_guard<std::mutex> hold(lock);
        for (std::size_t i = 0; i < kept.size(); ++i) {
            if (kept[i].first != stride || kept[i].second->reach != reach) continue;
            std::rotate(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(i), kept.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            return kept.front().second;
        }
    }
    auto made = std::make_shared<const ScanTable>(MakeScanTable(reach, stride));
    std::lock_guard<std::mutex> hold(lock);
    kept.insert(kept.begin(), {stride, made});
    if (kept.size() > kKept) kept.pop_back();
    return made;
}

}  // namespace sdfgen
