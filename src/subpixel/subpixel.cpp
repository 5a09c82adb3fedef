// The sub-pixel mode: fitted outline, nearest owners, then the ordered scan for each sample point.

#include "sdfgen/subpixel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <vector>

#include "platform/simd.h"
#if SDFGEN_SSE2
#include <emmintrin.h>
#endif

#include "image/field_checks.h"
#include "sdfgen/distance_field.h"
#include "subpixel_flat.h"
#include "subpixel_outline.h"
#include "subpixel_owners.h"
#include "subpixel_parallel.h"
#include "subpixel_search.h"
#include "subpixel_window.h"

namespace sdfgen {

namespace {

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

// Squared distance from the point (px, py) off an owner's centre to its segments, or `best` if less.
inline float OwnerDistanceSquared(const Outline& o, int32_t y, int32_t entry, float px, float py, float best) {
    const OutlineSegment* s = o.SegmentsOf(y, entry);
    for (int32_t k = 0, n = EntryCount(entry); k < n; ++k) best = std::min(best, SegmentDistanceSquared(s[k], px, py));
    return best;
}

// Unsigned distance, capped at `reach`, from the point at (ex, ey) off pixel (cx, cy)'s centre to the
// outline, given the pixel's nearest owner (ox, oy); `window` holds the entries within the table's
// pad of (cx, cy), rows as far apart as the table assumes. A table made for less than `reach` may
// not settle it: then the result is −1 and *open the least squared distance met so far.
float ScanDistance(const Outline& o, const EntryWindow& window, const ScanTable& table, float reach, int32_t cx,
                   int32_t cy, float ex, float ey, int32_t ox, int32_t oy, float* open) {
    const int64_t ddx = int64_t{ox} - cx, ddy = int64_t{oy} - cy;
    const int64_t dc2 = ddx * ddx + ddy * ddy;
    if (dc2 > table.maxD2) {
        if (table.reach >= reach) return reach;
        *open = reach * reach;
        return -1.0f;
    }
    // The bound on the sample point is the bound on its pixel centre less this, squares being 1-Lipschitz.
    const float slack = ex == 0.0f && ey == 0.0f ? 0.0f : std::sqrt(ex * ex + ey * ey) * 1.000001f + 1e-6f;
    const std::size_t v = static_cast<std::size_t>(dc2);
    const float farthest = reach + slack;
    if (table.minL2[v] >= farthest * farthest) return reach;

    float u2 = OwnerDistanceSquared(o, oy, *window.At(ox, oy), static_cast<float>(cx - ox) + ex,
                                    static_cast<float>(cy - oy) + ey, reach * reach);
    float stop = std::min(std::sqrt(u2), reach) + slack;
    float stop2 = stop * stop;
    const int32_t* centre = window.At(cx, cy);
    const auto test = [&](const auto& off, int32_t e) {
        const float before = u2;
        u2 = OwnerDistanceSquared(o, cy + off.dy, e, ex - off.dx, ey - off.dy, u2);
        if (u2 < before) {
            stop = std::min(std::sqrt(u2), reach) + slack;
            stop2 = stop * stop;
        }
    };
    std::size_t k = static_cast<std::size_t>(table.start[v]);
    if (v + 1 < table.lists.size()) {
        // Eight entries at a time, the owners among them as a mask: one in eight entries owns, and
        // a branch per entry on it mispredicted. The owners are tested in order with the same stop
        // as one at a time, so the same ones are; reads past the stop stay within the table's pad.
        const ScanStep* list = table.shortlist.data();
        for (int32_t s = table.lists[v], end = table.lists[v + 1]; s < end; s += kScanChunk) {
            if (list[s].L2() >= stop2) return std::min(std::sqrt(u2), reach);
            uint32_t owners = 0;
            for (int32_t j = 0; j < kScanChunk; ++j)
                owners |= ((static_cast<uint32_t>(centre[list[s + j].delta]) >> 31) ^ 1u) << j;
            owners &= end - s >= kScanChunk ? ~0u : (1u << (end - s)) - 1u;
            for (; owners != 0; owners &= owners - 1) {
                const ScanStep& off = list[s + __builtin_ctz(owners)];
                if (off.L2() >= stop2) return std::min(std::sqrt(u2), reach);
                test(off, centre[off.delta]);
            }
        }
        if (table.limitL2[v] >= stop2) return std::min(std::sqrt(u2), reach);
        k = static_cast<std::size_t>(table.resume[v]);
    }
    const ScanOffset* offsets = table.offsets.data();
    const std::size_t end = table.offsets.size();
    const int32_t d2min = static_cast<int32_t>(dc2);
    for (; k < end; ++k) {
        const ScanOffset& off = offsets[k];
        if (off.l2 >= stop2) return std::min(std::sqrt(u2), reach);
        const int32_t e = centre[off.delta];
        // One rarely taken branch: owners nearer than the nearest centre were ruled out already.
        if ((e >= 0) & (off.d2 >= d2min)) test(off, e);
    }
    // Only a table made for less than `reach` runs out: one for reach ends in offsets beyond it.
    *open = u2;
    return -1.0f;
}

// The owner boxes of every tile, and counts of owning tiles along each row and column of tiles.
struct OwnerTiles {
    std::vector<OwnerBox> box;
    std::vector<int32_t> rows;     // per row of tiles, tilesWide + 1 running counts from the left
    std::vector<int32_t> columns;  // per column, tilesHigh + 1 from the top
    int32_t wide = 0, high = 0;

    // True when tiles tx0 ... tx1 of row ty hold an owner.
    bool InRow(int32_t ty, int32_t tx0, int32_t tx1) const {
        const int32_t* c = rows.data() + static_cast<std::size_t>(ty) * (wide + 1);
        return c[tx1 + 1] > c[tx0];
    }
    // True when tiles ty0 ... ty1 of column tx hold an owner.
    bool InColumn(int32_t tx, int32_t ty0, int32_t ty1) const {
        const int32_t* c = columns.data() + static_cast<std::size_t>(tx) * (high + 1);
        return c[ty1 + 1] > c[ty0];
    }
};

OwnerTiles MakeOwnerTiles(const Outline& o) {
    OwnerTiles t;
    t.wide = o.tilesWide, t.high = o.tilesHigh;
    t.box = o.boxes;
    t.rows.assign(static_cast<std::size_t>(o.tilesHigh) * (o.tilesWide + 1), 0);
    t.columns.assign(static_cast<std::size_t>(o.tilesWide) * (o.tilesHigh + 1), 0);
    for (int32_t ty = 0; ty < o.tilesHigh; ++ty) {
        for (int32_t tx = 0; tx < o.tilesWide; ++tx) {
            const bool owns = o.TileOwns(tx, ty);
            t.rows[static_cast<std::size_t>(ty) * (o.tilesWide + 1) + tx + 1] = t.rows[static_cast<std::size_t>(ty) * (o.tilesWide + 1) + tx] + owns;
            t.columns[static_cast<std::size_t>(tx) * (o.tilesHigh + 1) + ty + 1] = t.columns[static_cast<std::size_t>(tx) * (o.tilesHigh + 1) + ty] + owns;
        }
    }
    return t;
}

// The least squared distance, below `u2`, from the point at (ex, ey) off pixel (cx, cy)'s centre to
// the segments of bands band0 ... band1 − 1, which must be live: rings of tiles around the point's
// own, nearest first, each owning tile and owner skipped when the square holding its segments lies
// beyond the least distance met; `ring` is scratch. Taken over every band, the least of these is
// the distance ScanDistance gives for any reach (a minimum, whatever the order the bands come in).
// Work grows with the tiles within that distance, about (d / 9)² at distance d, and not with the
// spread.
float OutlineDistanceSquared(const Outline& o, const OwnerTiles& boxes, float reach, int32_t cx, int32_t cy, float ex,
                             float ey, float u2, int32_t band0, int32_t band1, std::vector<std::pair<double, int32_t>>& ring) {
    const double px = cx + static_cast<double>(ex), py = cy + static_cast<double>(ey);
    // Squared distances in float, from coordinates up to the picture's size, may fall short of the
    // exact ones by a few thousandths of a pixel: the bounds keep a hundredth in hand.
    double limit = 0.0;
    const auto setLimit = [&] {
        const double d = std::min(std::sqrt(static_cast<double>(u2)), static_cast<double>(reach));
        limit = d + 0.01 + d * 1e-5;
    };
    setLimit();
    // Distance from the point to the box of pixel squares x0 ... x1, y0 ... y1.
    const auto gap = [](double p, int32_t lo, int32_t hi) {
        return std::max(0.0, std::max(lo - 0.5 - p, p - (hi + 0.5)));
    };
    if (gap(py, band0 * kOutlineTile, band1 * kOutlineTile - 1) > limit) return u2;
    const int32_t tcx = cx / kOutlineTile, tcy = cy / kOutlineTile;
    const int32_t rings = std::max(std::max(tcx, o.tilesWide - 1 - tcx), std::max(std::abs(tcy - band0), std::abs(band1 - 1 - tcy)));
    for (int32_t r = 0; r <= rings; ++r) {
        if (r > 0) {
            // Every tile of ring r lies beyond the square of tiles inside it.
            const double inner = std::min(std::min(px - ((tcx - r + 1) * kOutlineTile - 0.5), ((tcx + r) * kOutlineTile - 0.5) - px),
                                          std::min(py - ((tcy - r + 1) * kOutlineTile - 0.5), ((tcy + r) * kOutlineTile - 0.5) - py));
            if (inner > limit) break;
        }
        // The ring's owning tiles within reach, nearest first: taken in ring order, those at its
        // corners set a loose bound (a 4096² glyph to 64², one thread: 22 % more instructions here).
        ring.clear();
        const auto take = [&](int32_t tx, int32_t ty) {
            if (!o.TileOwns(tx, ty)) return;
            const OwnerBox b = boxes.box[static_cast<std::size_t>(ty) * o.tilesWide + tx];
            const int32_t bx = tx * kOutlineTile, by = ty * kOutlineTile;
            const double gx = gap(px, bx + b.x0, bx + b.x1), gy = gap(py, by + b.y0, by + b.y1);
            if (gx * gx + gy * gy <= limit * limit) ring.push_back({gx * gx + gy * gy, ty * o.tilesWide + tx});
        };
        // The ring's two rows and two columns, each looked at only when it holds an owning tile:
        // far from the outline most rings hold none (the run above: 128 M instructions, not 335 M).
        const int32_t tx0 = std::max(0, tcx - r), tx1 = std::min(o.tilesWide - 1, tcx + r);
        for (int32_t side = 0; side < (r == 0 ? 1 : 2); ++side) {
            const int32_t ty = side == 0 ? tcy - r : tcy + r;
            if (ty < band0 || ty >= band1) continue;
            if (boxes.InRow(ty, tx0, tx1))
                for (int32_t tx = tx0; tx <= tx1; ++tx) take(tx, ty);
        }
        const int32_t ty0 = std::max(band0, tcy - r + 1), ty1 = std::min(band1 - 1, tcy + r - 1);
        for (const int32_t tx : {tcx - r, tcx + r}) {
            if (r == 0 || tx < 0 || tx >= o.tilesWide || ty0 > ty1) continue;
            if (boxes.InColumn(tx, ty0, ty1))
                for (int32_t ty = ty0; ty <= ty1; ++ty) take(tx, ty);
        }
        std::sort(ring.begin(), ring.end());
        for (const auto& [bound, tile] : ring) {
            if (bound > limit * limit) break;
            const int32_t tx = tile % o.tilesWide, ty = tile / o.tilesWide;
            const OwnerBox b = boxes.box[static_cast<std::size_t>(tile)];
            const int32_t bx = tx * kOutlineTile, by = ty * kOutlineTile;
            const int32_t* block = o.Block(bx, by);
            for (int32_t y = by + b.y0; y <= by + b.y1; ++y) {
                const double gyy = gap(py, y, y);
                if (gyy > limit) continue;
                const int32_t* entries = block + (y - by) * kOutlineTile;
                for (int32_t x = bx + b.x0; x <= bx + b.x1; ++x) {
                    const int32_t e = entries[x - bx];
                    if (e < 0) continue;
                    const double gxx = gap(px, x, x);
                    if (gxx * gxx + gyy * gyy > limit * limit) continue;
                    const float before = u2;
                    u2 = OwnerDistanceSquared(o, y, e, ex - static_cast<float>(x - cx), ey - static_cast<float>(y - cy), u2);
                    if (u2 < before) setLimit();
                }
            }
        }
    }
    return u2;
}

// Per tile, whether an owner may lie within `reach` of any of its pixels: the tiles holding owners,
// dilated by enough tiles to cover reach (Chebyshev, separable).
std::vector<uint8_t> NearTiles(const Outline& o, int32_t reach) {
    const int32_t tw = o.tilesWide, th = o.tilesHigh, k = reach / kOutlineTile + 1;
    const std::size_t n = static_cast<std::size_t>(tw) * static_cast<std::size_t>(th);
    std::vector<uint8_t> across(n, 0), near(n, 0);
    // Each pass by the distance to the nearest owning tile before and after, so that its cost
    // does not grow with k (a 4096-pixel spread is 257 tiles).
    std::vector<int32_t> last;
    const auto dilate = [&](int32_t count, const auto& owns, const auto& mark) {
        last.assign(static_cast<std::size_t>(count), 0);
        int32_t seen = -k - 1;
        for (int32_t i = 0; i < count; ++i) {
            if (owns(i)) seen = i;
            last[static_cast<std::size_t>(i)] = i - seen;
        }
        seen = count + k + 1;
        for (int32_t i = count; i-- > 0;) {
            if (owns(i)) seen = i;
            if (last[static_cast<std::size_t>(i)] <= k || seen - i <= k) mark(i);
        }
    };
    for (int32_t y = 0; y < th; ++y) {
        uint8_t* out = across.data() + static_cast<std::size_t>(y) * tw;
        dilate(tw, [&](int32_t x) { return o.TileOwns(x, y); }, [&](int32_t x) { out[x] = 1; });
    }
    for (int32_t x = 0; x < tw; ++x) {
        dilate(th, [&](int32_t y) { return across[static_cast<std::size_t>(y) * tw + x] != 0; },
               [&](int32_t y) { near[static_cast<std::size_t>(y) * tw + x] = 1; });
    }
    return near;
}

}  // namespace

namespace {

// The distances of every destination row i, handed to sink(i, row) on the thread that made them
// as soon as the row is complete; row holds dw floats and is reused afterwards.
template <typename Sink>
void SubpixelRows(const CoverageView& given, int32_t dw, int32_t dh, float spread, unsigned threads,
                  const Sink& sink, float cap = kScanReachCap) {
    if (dw <= 0 || dh <= 0) return;
    std::vector<float> settled;
    const CoverageView coverage = SettleFlatCoverage(given, settled, threads);
    const int32_t sw = coverage.width, sh = coverage.height;
    // One thread's time, by the library's rule: the glyph at its own size and coefficient 4 took
    // 0.55 ms at 32², 2.2 ms at 128², 20 ms at 1024² and 59 ms at 4096², growing with the
    // outline's length: 10 us a pixel of the source's sides, and 1.8 ns a pixel of source plus
    // destination for pictures of more outline.
    threads = ThreadsFor(threads, static_cast<std::size_t>(dh),
                         static_cast<double>(sw + sh) * 10000.0 +
                             (static_cast<double>(sw) * sh + static_cast<double>(dw) * dh) * 1.8);

    // No sample point lies farther than the picture's diagonal from a segment: a larger spread
    // changes no distance below it, only the table's size.
    const float reach = std::min(spread, static_cast<float>(std::hypot(static_cast<double>(sw), static_cast<double>(sh)) + 2.0));
    // The table, the windows' pads and the owner transform go no farther than kScanReachCap: at a
    // 4096-pixel spread they took 1.1 GB and 0.4 GB a thread, and most of 14 s. Searches they leave
    // open go on over the outline's tiles (OutlineDistance).
    const float tableReach = std::min(reach, cap);
    const int32_t pad = ScanPad(tableReach);
    Outline outline = PlanOutline(coverage, pad, threads);
    const ScanTable table = MakeScanTable(tableReach, static_cast<std::ptrdiff_t>(sw) + 2 * pad);
    const bool capped = tableReach < reach;
    const OwnerTiles boxes = capped ? MakeOwnerTiles(outline) : OwnerTiles{};
    const std::vector<Sample> xs = Samples(sw, dw), ys = Samples(sh, dh);
    std::vector<int32_t> rows(static_cast<std::size_t>(dh));
    for (int32_t i = 0; i < dh; ++i) rows[static_cast<std::size_t>(i)] = ys[static_cast<std::size_t>(i)].pixel;
    const int32_t farthest = static_cast<int32_t>(std::floor(std::sqrt(static_cast<double>(table.maxD2))));
    const int32_t rowReach = std::min(sh, farthest);
    // Tiles within the table's reach of an owner (`scanned`: searched by the table) and within the
    // spread's (`near`; beyond it every distance is the spread).
    const std::vector<uint8_t> scanned = NearTiles(outline, farthest);
    const std::vector<uint8_t> near =
        capped ? NearTiles(outline, static_cast<int32_t>(std::ceil(static_cast<double>(reach) + 1.5))) : scanned;
    std::vector<uint8_t> rowNear(static_cast<std::size_t>(outline.tilesHigh), 0), rowScanned(rowNear);
    for (int32_t ty = 0; ty < outline.tilesHigh; ++ty) {
        for (int32_t tx = 0; tx < outline.tilesWide; ++tx) {
            rowNear[static_cast<std::size_t>(ty)] |= near[static_cast<std::size_t>(ty) * outline.tilesWide + tx];
            rowScanned[static_cast<std::size_t>(ty)] |= scanned[static_cast<std::size_t>(ty) * outline.tilesWide + tx];
        }
    }

    // One task per row of tiles that holds sample rows: its dest rows i0 ... i1 − 1.
    std::vector<std::pair<int32_t, int32_t>> tasks;
    for (int32_t i = 0; i < dh;) {
        const int32_t ty = rows[static_cast<std::size_t>(i)] / kOutlineTile;
        int32_t i1 = i + 1;
        while (i1 < dh && rows[static_cast<std::size_t>(i1)] / kOutlineTile == ty) ++i1;
        tasks.emplace_back(i, i1);
        i = i1;
    }
    const int32_t taskCount = static_cast<int32_t>(tasks.size());
    // Tile column tx holds the sample points of destination columns tileColumns[tx] ... tileColumns[tx + 1] − 1.
    std::vector<int32_t> tileColumns(static_cast<std::size_t>(outline.tilesWide) + 1, dw);
    for (int32_t j = dw; j-- > 0;) tileColumns[static_cast<std::size_t>(xs[static_cast<std::size_t>(j)].pixel / kOutlineTile)] = j;
    for (int32_t tx = outline.tilesWide; tx-- > 0;)
        tileColumns[static_cast<std::size_t>(tx)] = std::min(tileColumns[static_cast<std::size_t>(tx)], tileColumns[static_cast<std::size_t>(tx) + 1]);
    // Far tiles, where no owner lies within reach, hold no partly covered pixel and no full one
    // beside an empty one (both would own a segment): each is all full or all empty, and its first
    // pixel signs it. Reading the coverage at every sample point there streamed the whole image
    // from memory again, 10 % of a 4096² glyph's time; this reads a line per tile.
    const float in = spread, out = -spread;
    const auto FarSigns = [&coverage, &outline, in, out](int32_t ty, std::vector<float>& signs) {
        signs.resize(static_cast<std::size_t>(outline.tilesWide));
        const float* c = coverage.data + static_cast<std::ptrdiff_t>(ty) * kOutlineTile * coverage.stride;
        for (int32_t tx = 0; tx < outline.tilesWide; ++tx)
            signs[static_cast<std::size_t>(tx)] = c[static_cast<std::ptrdiff_t>(tx) * kOutlineTile] >= 0.5f ? in : out;
    };
    // Fills the destination columns of far tile column tx.
    const auto FarTile = [&tileColumns](const std::vector<float>& signs, int32_t tx, float* row) {
        std::fill(row + tileColumns[static_cast<std::size_t>(tx)], row + tileColumns[static_cast<std::size_t>(tx) + 1],
                  signs[static_cast<std::size_t>(tx)]);
    };
    // A search the capped table leaves open, finished once every band has been seen.
    struct Open {
        int32_t kept, j;  // its row among its thread's kept rows, its destination column
        float u2;         // the least squared distance met so far
        bool inside;
    };
    // Each thread's scratch, kept across the groups of tasks.
    struct Scratch {
        OwnerEnvelope envelope;
        EntryWindow window;
        std::vector<int32_t> nearest, track;
        std::vector<float> signs;
        std::vector<std::pair<double, int32_t>> ring;
        ColumnSpans spans;
        std::vector<float> distances;
        std::vector<Open> opens;
        std::vector<std::pair<int32_t, std::vector<float>>> kept;  // rows waiting for their open searches
    };
    std::vector<Scratch> scratch(threads);
    const auto RunTask = [&](Scratch& sc, int32_t task) {
        OwnerEnvelope& envelope = sc.envelope;
        EntryWindow& window = sc.window;
        std::vector<int32_t>& nearest = sc.nearest;
        std::vector<float>& signs = sc.signs;
        ColumnSpans& spans = sc.spans;
        sc.distances.resize(static_cast<std::size_t>(dw));
        float* row = sc.distances.data();
        {
            const auto [i0, i1] = tasks[static_cast<std::size_t>(task)];
            const int32_t ty = rows[static_cast<std::size_t>(i0)] / kOutlineTile;
            const uint8_t* nearRow = near.data() + static_cast<std::size_t>(ty) * outline.tilesWide;
            const uint8_t* scannedRow = scanned.data() + static_cast<std::size_t>(ty) * outline.tilesWide;
            FarSigns(ty, signs);
            if (!rowNear[static_cast<std::size_t>(ty)]) {
                for (int32_t tx = 0; tx < outline.tilesWide; ++tx) FarTile(signs, tx, row);
                for (int32_t i = i0; i < i1; ++i) sink(i, row);
                return;
            }
            // Columns of the near tiles: all the searches of the band start there.
            spans.clear();
            for (int32_t tx = 0; tx < outline.tilesWide; ++tx) {
                if (!scannedRow[tx]) continue;
                const int32_t x0 = tx * kOutlineTile, x1 = std::min(sw, x0 + kOutlineTile);
                if (!spans.empty() && spans.back().second == x0) {
                    spans.back().second = x1;
                } else {
                    spans.emplace_back(x0, x1);
                }
            }
            const int32_t y0 = ty * kOutlineTile, y1 = std::min(sh, y0 + kOutlineTile);
            nearest.resize(static_cast<std::size_t>(i1 - i0) * static_cast<std::size_t>(sw));
            if (rowScanned[static_cast<std::size_t>(ty)]) {
                window.Fill(outline, y0, y1, pad, spans);
                NearestOwnerRows(
                    sw, sh, [&](int32_t y) { return window.At(0, y); }, rows.data() + i0, i1 - i0, rowReach, spans,
                    nearest.data(), sc.track);
            }
            for (int32_t i = i0; i < i1; ++i) {
                const Sample sy = ys[static_cast<std::size_t>(i)];
                const int32_t* owners = nearest.data() + static_cast<std::size_t>(i - i0) * static_cast<std::size_t>(sw);
                envelope.Build(owners, sy.pixel, sw, spans);
                const float* covRow = coverage.data + static_cast<std::ptrdiff_t>(sy.pixel) * coverage.stride;
                const EdgeLine* rowLines = outline.rowLines[static_cast<std::size_t>(sy.pixel)];
                const int32_t* entries = rowScanned[static_cast<std::size_t>(ty)] ? window.At(0, sy.pixel) : nullptr;
                const std::size_t opensBefore = sc.opens.size();
                for (int32_t tx = 0; tx < outline.tilesWide; ++tx) {
                    const int32_t j0 = tileColumns[static_cast<std::size_t>(tx)], j1 = tileColumns[static_cast<std::size_t>(tx) + 1];
                    if (!nearRow[tx]) {
                        FarTile(signs, tx, row);
                        continue;
                    }
                    const bool scan = scannedRow[tx] != 0;
                    for (int32_t j = j0; j < j1; ++j) {
                        const Sample sx = xs[static_cast<std::size_t>(j)];
                        float d = spread, open = reach * reach;
                        if (scan) {
                            const int32_t ox = envelope.Nearest(sx.pixel);
                            d = ox >= 0 ? ScanDistance(outline, window, table, reach, sx.pixel, sy.pixel, sx.offset,
                                                       sy.offset, ox, owners[ox], &open)
                                        : capped ? -1.0f : spread;
                        } else {
                            d = -1.0f;
                        }
                        const bool later = d < 0.0f;
                        if (d >= reach) d = spread;
                        // Outline::Inside, with the row's lookups hoisted and the entry read from the
                        // window: the tile lookup cost 3 % of a 4096² glyph's time.
                        const float c = covRow[sx.pixel];
                        const bool inside =
                            c > 0.0f && c < 1.0f
                                ? rowLines[EntryFirst(scan ? entries[sx.pixel] : outline.Entry(sx.pixel, sy.pixel))].Inside(sx.offset, sy.offset)
                                : c >= 0.5f;
                        if (later) sc.opens.push_back({static_cast<int32_t>(sc.kept.size()), j, open, inside});
                        row[j] = inside ? d : -d;
                    }
                }
                if (sc.opens.size() == opensBefore) {
                    sink(i, row);
                } else {
                    sc.kept.emplace_back(i, std::vector<float>(row, row + dw));
                }
            }
        }
    };

    // Bands live only around the rows being searched: a group of tile rows at a time, each band
    // fitted once its group needs it, refined once its neighbours are fitted, dropped once no later
    // group reaches it. The windows and the owner transform read `tilePad` tiles up and down.
    const int32_t bandsHigh = outline.tilesHigh, reachBands = outline.tilePad;
    const int32_t group = std::max(4, 2 * static_cast<int32_t>(threads));
    enum : uint8_t { kNone, kFitted, kRefined };
    std::vector<uint8_t> state(static_cast<std::size_t>(bandsHigh), kNone);
    int32_t dropped = 0;  // bands before this are dropped or were never fitted
    // Bands lo ... hi − 1 refined, those before lo − 1 dropped (lo − 1 stays for lo's refit).
    const auto Live = [&](int32_t lo, int32_t hi) {
        lo = std::max(0, lo), hi = std::min(bandsHigh, hi);
        for (; dropped < lo - 1; ++dropped) {
            if (state[static_cast<std::size_t>(dropped)] != kNone) DropBand(outline, dropped);
            state[static_cast<std::size_t>(dropped)] = kNone;
        }
        if (lo >= hi) return;
        std::vector<int32_t> fit;
        for (int32_t t = std::max(0, lo - 1); t < std::min(bandsHigh, hi + 1); ++t)
            if (state[static_cast<std::size_t>(t)] == kNone) fit.push_back(t);
        std::atomic<std::size_t> nextFit{0};
        RunSubpixelThreads(std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(fit.size()))), [&](unsigned) {
            for (std::size_t k; (k = nextFit.fetch_add(1)) < fit.size();) FitBand(outline, fit[k]);
        });
        for (const int32_t t : fit) state[static_cast<std::size_t>(t)] = kFitted;
        // In row order on one thread: a band's cuts regrow its arrays, which its neighbours' refits read.
        for (int32_t t = lo; t < hi; ++t) {
            if (state[static_cast<std::size_t>(t)] == kRefined) continue;
            RefineBand(outline, t);
            state[static_cast<std::size_t>(t)] = kRefined;
        }
    };
    // Every band dropped, as before the first.
    const auto DropAll = [&] {
        for (int32_t t = 0; t < bandsHigh; ++t) {
            if (state[static_cast<std::size_t>(t)] != kNone) DropBand(outline, t);
            state[static_cast<std::size_t>(t)] = kNone;
        }
        dropped = 0;
    };
    const auto TileRowOf = [&](int32_t task) { return rows[static_cast<std::size_t>(tasks[static_cast<std::size_t>(task)].first)] / kOutlineTile; };
    for (int32_t first = 0; first < taskCount;) {
        int32_t end = first;
        const int32_t groupEnd = TileRowOf(first) + group;
        while (end < taskCount && TileRowOf(end) < groupEnd) ++end;
        int32_t lo = bandsHigh, hi = 0;
        for (int32_t task = first; task < end; ++task) {
            const int32_t ty = TileRowOf(task);
            if (!rowNear[static_cast<std::size_t>(ty)]) continue;
            lo = std::min(lo, ty - reachBands), hi = std::max(hi, ty + reachBands + 1);
        }
        if (lo < hi) Live(lo, hi);
        std::atomic<int32_t> next{first};
        RunSubpixelThreads(std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(end - first))), [&](unsigned k) {
            for (int32_t task; (task = next.fetch_add(1)) < end;) RunTask(scratch[k], task);
        });
        first = end;
    }
    DropAll();

    // The open searches, against every band in turn, a group at a time; groups beyond every open
    // search's bound are never fitted.
    std::vector<std::pair<const Scratch*, Open*>> owned;
    for (Scratch& sc : scratch)
        for (Open& o : sc.opens) owned.emplace_back(&sc, &o);
    if (owned.empty()) return;
    const auto Where = [&](const Scratch& sc, const Open& o) {
        return std::make_pair(xs[static_cast<std::size_t>(o.j)], ys[static_cast<std::size_t>(sc.kept[static_cast<std::size_t>(o.kept)].first)]);
    };
    for (int32_t a = 0; a < bandsHigh; a += group) {
        const int32_t b = std::min(bandsHigh, a + group);
        bool wanted = false;
        for (std::size_t k = 0; k < owned.size() && !wanted; ++k) {
            const auto [sx, sy] = Where(*owned[k].first, *owned[k].second);
            const double py = sy.pixel + static_cast<double>(sy.offset);
            const double gy = std::max(0.0, std::max(a * kOutlineTile - 0.5 - py, py - (b * kOutlineTile - 0.5)));
            const double d = std::min(std::sqrt(static_cast<double>(owned[k].second->u2)), static_cast<double>(reach));
            wanted = gy <= d + 0.01 + d * 1e-5;
        }
        if (!wanted) continue;
        Live(a, b);
        std::atomic<std::size_t> next{0};
        RunSubpixelThreads(threads, [&](unsigned k) {
            std::vector<std::pair<double, int32_t>>& ring = scratch[k].ring;
            for (std::size_t n; (n = next.fetch_add(1)) < owned.size();) {
                Open& o = *owned[n].second;
                const auto [sx, sy] = Where(*owned[n].first, o);
                o.u2 = OutlineDistanceSquared(outline, boxes, reach, sx.pixel, sy.pixel, sx.offset, sy.offset, o.u2, a, b, ring);
            }
        });
    }
    DropAll();
    for (Scratch& sc : scratch) {
        for (const Open& o : sc.opens) {
            float d = std::min(std::sqrt(o.u2), reach);
            if (d >= reach) d = spread;
            sc.kept[static_cast<std::size_t>(o.kept)].second[static_cast<std::size_t>(o.j)] = o.inside ? d : -d;
        }
        for (const auto& [i, row] : sc.kept) sink(i, row.data());
    }
}

// Levels of the distances row[0 ... count − 1] into out: runs of 16 all at ±spread, most of a
// glyph's field, take `high` and `low` (the levels of ±spread) by the sign bit, 16 at a time in
// SSE2; others go through the formula, about 2.3 ns a pixel. Plain loops did not vectorise:
// 1.1 ns a pixel even on capped runs, 6 % of a 4096² glyph's time at coefficient 16.
template <typename T, typename Level>
void LevelRow(const float* row, int32_t count, float spread, [[maybe_unused]] T high, [[maybe_unused]] T low,
              const Level& level, T* out) {
    static_assert(sizeof(T) == 1 || sizeof(T) == 2, "8- or 16-bit levels");
    int32_t j = 0;
#if SDFGEN_SSE2
    const __m128i cap = _mm_castps_si128(_mm_set1_ps(spread));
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
            for (int32_t k = 0; k < 16; ++k) out[j + k] = level(row[j + k], spread);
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
    for (; j < count; ++j) out[j] = level(row[j], spread);
}

// True for a spread the search can take: finite and positive.
bool UsableSpread(float spread) { return std::isfinite(spread) && spread > 0.0f; }

// Levels of each row's distances into the view, as `level` gives them. Callers pass a lambda:
// through a function reference each pixel was an indirect call, 15 % of a 4096² glyph's time.
template <typename T, typename Level>
Status SubpixelLevels(const CoverageView& coverage, float coefficient, const BasicGreyView<T>& destination,
                      unsigned threads, const Level& level) try {
    if (const Status checked = CheckFieldRequest(coverage, destination); checked != Status::kOk) return checked;
    const int32_t dw = destination.width, dh = destination.height;
    const float spread = ComputeSpread(coverage.width, coverage.height, coefficient, dw, dh);
    if (!UsableSpread(spread)) return Status::kInvalidArgument;
    const auto high = level(spread, spread), low = level(-spread, spread);
    SubpixelRows(coverage, dw, dh, spread, threads, [&destination, &level, spread, dw, high, low](int32_t i, const float* row) {
        LevelRow(row, dw, spread, high, low, level, destination.Row(i));
    });
    return Status::kOk;
} catch (const std::bad_alloc&) {
    return Status::kOutOfMemory;
}

// The distances into the view, with the checks of every entry point.
Status DistancesInto(const CoverageView& coverage, float spread, const DistanceView& out, unsigned threads,
                     float cap) try {
    if (const Status checked = CheckFieldRequest(coverage, out); checked != Status::kOk) return checked;
    if (!UsableSpread(spread)) return Status::kInvalidArgument;
    SubpixelRows(
        coverage, out.width, out.height, spread, threads,
        [&](int32_t i, const float* row) { std::copy(row, row + out.width, out.Row(i)); }, cap);
    return Status::kOk;
} catch (const std::bad_alloc&) {
    return Status::kOutOfMemory;
}

}  // namespace

Status CheckView(const CoverageView& view) {
    if (!view.data || view.width <= 0 || view.height <= 0 || view.stride < view.width) return Status::kInvalidArgument;
    return Status::kOk;
}

Status FindSubpixelDistances(const CoverageView& coverage, float spread, const DistanceView& out, unsigned threads) {
    return DistancesInto(coverage, spread, out, threads, kScanReachCap);
}

Status FindSubpixelDistances(const CoverageView& coverage, int32_t dw, int32_t dh, float spread, float* out,
                             unsigned threads) {
    return FindSubpixelDistances(coverage, spread, DistanceView{out, dw, dh, dw}, threads);
}

Status FindSubpixelDistancesCapped(const CoverageView& coverage, int32_t dw, int32_t dh, float spread, float* out,
                                   unsigned threads, float cap) {
    return DistancesInto(coverage, spread, DistanceView{out, dw, dh, dw}, threads, cap);
}

Status GenerateSubpixelField(const CoverageView& coverage, float coefficient, const GreyView& destination,
                             unsigned threads) {
    return SubpixelLevels(coverage, coefficient, destination, threads, [](float d, float s) { return SubpixelLevel8(d, s); });
}

Status GenerateSubpixelField(const CoverageView& coverage, float coefficient, const GreyView16& destination,
                             unsigned threads) {
    return SubpixelLevels(coverage, coefficient, destination, threads, [](float d, float s) { return Level16(d, s); });
}

Status GenerateSubpixelField(const CoverageView& coverage, float coefficient, GreyImage& destination, unsigned threads) {
    return GenerateSubpixelField(coverage, coefficient, destination.View(), threads);
}

Status GenerateSubpixelField(const CoverageView& coverage, float coefficient, GreyImage16& destination, unsigned threads) {
    return GenerateSubpixelField(coverage, coefficient, destination.View(), threads);
}

}  // namespace sdfgen
