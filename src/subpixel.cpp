// The sub-pixel mode: fitted outline, nearest owners, then the ordered scan for each sample point.

#include "sdfgen/subpixel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "subpixel_outline.h"
#include "subpixel_owners.h"
#include "subpixel_parallel.h"
#include "subpixel_search.h"

namespace sdfgen {

namespace {

// Rows handed out at a time: 10 rows make 3 tasks, of rows 0 to 3, 4 to 7, and 8 and 9.
constexpr int32_t kRowsPerTask = 4;

// A sample coordinate along one side: its nearest source pixel and the offset from that centre.
struct Sample {
    int32_t pixel;
    float offset;
};

std::vector<Sample> Samples(int32_t sourceSize, int32_t destSize) {
    std::vector<Sample> s(static_cast<std::size_t>(destSize));
    for (int32_t i = 0; i < destSize; ++i) {
        const double at = (i + 0.5) * sourceSize / destSize - 0.5;
        const int32_t p = std::max(0, std::min(sourceSize - 1, static_cast<int32_t>(std::floor(at + 0.5))));
        s[static_cast<std::size_t>(i)] = {p, static_cast<float>(at - p)};
    }
    return s;
}

// Unsigned distance, capped at `reach`, from the point at (ex, ey) off pixel (cx, cy)'s centre to the
// outline, given the pixel's nearest owner (ox, oy).
float ScanDistance(const Outline& o, const ScanTable& table, float reach, int32_t cx, int32_t cy, float ex, float ey,
                   int32_t ox, int32_t oy) {
    const int64_t ddx = int64_t{ox} - cx, ddy = int64_t{oy} - cy;
    const int64_t dc2 = ddx * ddx + ddy * ddy;
    // Must come before the tables are indexed by dc2, since it keeps the index within maxD2.
    if (dc2 > table.maxD2) return reach;
    // The bound on the sample point is the bound on its pixel centre less this, squares being 1-Lipschitz.
    const float slack = ex == 0.0f && ey == 0.0f ? 0.0f : std::sqrt(ex * ex + ey * ey) * 1.000001f + 1e-6f;
    const std::size_t v = static_cast<std::size_t>(dc2);
    const float farthest = reach + slack;
    if (table.minL2[v] >= farthest * farthest) return reach;

    const int32_t w = o.width, h = o.height;
    const int32_t* first = o.first.data();
    const OutlineSegment* segs = o.segments.data();
    // Lowers `best`, a squared distance, by the segments of pixel (x, y), which lie at first[i] up
    // to first[i + 1]; the sample point is first made relative to that pixel's centre. A pixel
    // without segments leaves `best` as it was.
    const auto test = [&](int32_t x, int32_t y, float best) {
        const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
        const float px = static_cast<float>(cx - x) + ex, py = static_cast<float>(cy - y) + ey;
        for (int32_t k = first[i]; k < first[i + 1]; ++k) best = std::min(best, SegmentDistanceSquared(segs[k], px, py));
        return best;
    };
    // Starting from reach squared builds the cap in, and testing the nearest owner first gives the
    // scan a tight limit early.
    float u2 = test(ox, oy, reach * reach);
    // Scan bounds are measured from the pixel centre, so the limit is widened by slack. With u2 =
    // 1 and an offset of (0.3, 0.4) stop is about 1.5, and the scan ends at the first l2 of about
    // 2.25 or more.
    float stop = std::min(std::sqrt(u2), reach) + slack;
    float stop2 = stop * stop;
    const ScanOffset* offsets = table.offsets.data();
    const std::size_t end = table.offsets.size();
    for (std::size_t k = static_cast<std::size_t>(table.start[v]); k < end; ++k) {
        const ScanOffset& off = offsets[k];
        // Leaving the loop, not just skipping, relies on the offsets from start[v] on being in
        // ascending order of l2.
        if (off.l2 >= stop2) break;
        // No owner lies nearer than (ox, oy), so nearer pixels have no segments; ones equally far
        // are still tested.
        if (off.d2 < dc2) continue;
        const int32_t x = cx + off.dx, y = cy + off.dy;
        if (x < 0 || x >= w || y < 0 || y >= h) continue;
        const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
        if (first[i + 1] == first[i]) continue;
        const float before = u2;
        u2 = test(x, y, u2);
        if (u2 < before) {
            stop = std::min(std::sqrt(u2), reach) + slack;
            stop2 = stop * stop;
        }
    }
    return std::min(std::sqrt(u2), reach);
}

}  // namespace

// Writes dh packed rows of dw distances to `out`, positive inside the outline and negative
// outside, none larger than `spread` in magnitude. The outline, scan table and owner rows are
// finished before the threads start and only read by them.
void FindSubpixelDistances(const CoverageView& coverage, int32_t dw, int32_t dh, float spread, float* out,
                           unsigned threads) {
    if (dw <= 0 || dh <= 0) return;
    const int32_t sw = coverage.width, sh = coverage.height;
    // hardware_concurrency may return 0 when the count is unknown.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    if (threads == 0 || threads > cores) threads = cores;
    threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(dh)));

    const Outline outline = BuildOutline(coverage, threads);
    const ScanTable table = MakeScanTable(spread);
    const std::vector<Sample> xs = Samples(sw, dw), ys = Samples(sh, dh);
    std::vector<int32_t> rows(static_cast<std::size_t>(dh));
    for (int32_t i = 0; i < dh; ++i) rows[static_cast<std::size_t>(i)] = ys[static_cast<std::size_t>(i)].pixel;
    // Owners more rows away than this would be rejected by ScanDistance anyway: a maxD2 of 20
    // gives 4 rows.
    const int32_t reach = static_cast<int32_t>(std::min<int64_t>(
        sh, static_cast<int64_t>(std::floor(std::sqrt(static_cast<double>(table.maxD2))))));
    const std::vector<int32_t> ownerRows = NearestOwnerRows(outline, rows, reach, threads);

    const int32_t tasks = (dh + kRowsPerTask - 1) / kRowsPerTask;
    std::atomic<int32_t> next{0};
    RunSubpixelThreads(threads, [&](unsigned) {
        // One per thread, as Build changes it for each row.
        OwnerEnvelope envelope;
        // fetch_add gives each task number to one thread only, so no two threads write the same
        // row and `out` needs no lock.
        for (int32_t task; (task = next.fetch_add(1)) < tasks;) {
            const int32_t i0 = task * kRowsPerTask, i1 = std::min(dh, i0 + kRowsPerTask);
            for (int32_t i = i0; i < i1; ++i) {
                const Sample sy = ys[static_cast<std::size_t>(i)];
                const int32_t* owners = ownerRows.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(sw);
                envelope.Build(owners, sy.pixel, sw);
                float* row = out + static_cast<std::size_t>(i) * static_cast<std::size_t>(dw);
                for (int32_t j = 0; j < dw; ++j) {
                    const Sample sx = xs[static_cast<std::size_t>(j)];
                    const int32_t ox = envelope.Nearest(sx.pixel);
                    // A negative column means no owner was found, so the distance is the cap;
                    // otherwise owners[ox] is the owner's row in column ox.
                    const float d = ox < 0 ? spread
                                           : ScanDistance(outline, table, spread, sx.pixel, sy.pixel, sx.offset,
                                                          sy.offset, ox, owners[ox]);
                    row[j] = outline.Inside(sx.pixel, sy.pixel, sx.offset, sy.offset) ? d : -d;
                }
            }
        }
    });
}

// Distance 0 gives 128, and ±spread gives 255 and 0; for spread 4, d = 2 gives floor(191.75) =
// 191. A NaN fails both comparisons and becomes 0 before the cast.
uint8_t SubpixelLevel8(float d, float spread) {
    const double level = std::floor(127.5 + 127.5 * static_cast<double>(d) / spread + 0.5);
    return static_cast<uint8_t>(level >= 255.0 ? 255.0 : (level > 0.0 ? level : 0.0));
}

// The same mapping on 16 bits: distance 0 gives 32768, and for spread 4, d = -2 gives
// floor(16384.25) = 16384.
uint16_t Level16(float d, float spread) {
    const double level = std::floor(32767.5 + 32767.5 * static_cast<double>(d) / spread + 0.5);
    return static_cast<uint16_t>(level >= 65535.0 ? 65535.0 : (level > 0.0 ? level : 0.0));
}

}  // namespace sdfgen
