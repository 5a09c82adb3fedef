// The ordered scan around one sample point, and the search over the outline's tiles beyond it.

#include "subpixel_scan.h"

#include <algorithm>
#include <cmath>

namespace sdfgen {

namespace {

// Squared distance from the point (px, py) off an owner's centre to its segments, or `best` if less.
inline float OwnerDistanceSquared(const Outline& o, int32_t y, int32_t entry, float px, float py, float best) {
    const OutlineSegment* s = o.SegmentsOf(y, entry);
    for (int32_t k = 0, n = EntryCount(entry); k < n; ++k) best = std::min(best, SegmentDistanceSquared(s[k], px, py));
    return best;
}

}  // namespace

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

}  // namespace sdfgen
