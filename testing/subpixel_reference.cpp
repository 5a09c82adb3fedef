// Brute force: O(sample points × segments).

#include "subpixel_reference.h"

#include <algorithm>
#include <cmath>

#include "subpixel/subpixel_arc.h"
#include "subpixel/subpixel_flat.h"
#include "subpixel/subpixel_outline.h"
#include "subpixel/subpixel_polygon.h"

namespace sdfgen {

// Builds the outline with the same calls as CheckSubpixelOutline, places its segments in one flat
// list, then tries the whole list at each sample point, with no grid to narrow the search.
std::vector<float> FindSubpixelDistancesReference(const CoverageView& given, int32_t dw, int32_t dh,
                                                  float spread, SubpixelFit fit) {
    std::vector<float> settled;
    const CoverageView coverage = SettleFlatCoverage(given, settled, 1);
    const Outline o = BuildOutline(coverage, 0, 1, fit);
    const int32_t sw = coverage.width, sh = coverage.height;
    // Every segment placed at its owner's centre, in double.
    struct Placed {
        double ax, ay, bx, by;
    };
    std::vector<Placed> all;
    for (int32_t y = 0; y < sh; ++y) {
        for (int32_t x = 0; x < sw; ++x) {
            const int32_t e = o.Entry(x, y);
            // Segment ends are relative to the owner's pixel centre, so adding x and y puts them
            // in image coordinates. A pixel without segments has a negative entry, and testing e
            // first keeps EntryCount from being asked about it.
            for (int32_t k = 0; e >= 0 && k < EntryCount(e); ++k) {
                const OutlineSegment& s = o.SegmentsOf(y, e)[k];
                all.push_back({x + double{s.ax}, y + double{s.ay}, x + double{s.bx}, y + double{s.by}});
            }
        }
    }
    std::vector<float> out(static_cast<std::size_t>(dw) * static_cast<std::size_t>(dh));
    for (int32_t i = 0; i < dh; ++i) {
        // Centre of destination row i in source coordinates, where whole numbers are pixel
        // centres: with sh = 8 and dh = 4, row 0 lies at 0.5 × 8 / 4 - 0.5 = 0.5, and cy rounds it
        // up to 1. The clamp keeps cy a valid row if rounding carries py past the border.
        const double py = (i + 0.5) * sh / dh - 0.5;
        const int32_t cy = std::max(0, std::min(sh - 1, static_cast<int32_t>(std::floor(py + 0.5))));
        for (int32_t j = 0; j < dw; ++j) {
            const double px = (j + 0.5) * sw / dw - 0.5;
            const int32_t cx = std::max(0, std::min(sw - 1, static_cast<int32_t>(std::floor(px + 0.5))));
            // Starting from the squared spread makes it the ceiling: a point with no nearer
            // segment comes out at the spread.
            double best = static_cast<double>(spread) * spread;
            for (const Placed& s : all) {
                const double abx = s.bx - s.ax, aby = s.by - s.ay, apx = px - s.ax, apy = py - s.ay;
                const double len2 = abx * abx + aby * aby;
                // Position of the nearest point along the segment, clamped to its ends; a segment
                // of no length counts as its point a, which also avoids dividing by zero.
                const double t = len2 > 0 ? std::max(0.0, std::min(1.0, (apx * abx + apy * aby) / len2)) : 0.0;
                const double dx = apx - t * abx, dy = apy - t * aby;
                best = std::min(best, dx * dx + dy * dy);
            }
            const float d = static_cast<float>(std::min(std::sqrt(best), static_cast<double>(spread)));
            // The distance carries no side, so the sign comes from the outline in the pixel
            // holding the sample, asked with the offset from that pixel's centre.
            const bool inside = o.Inside(cx, cy, static_cast<float>(px - cx), static_cast<float>(py - cy));
            out[static_cast<std::size_t>(i) * dw + j] = inside ? d : -d;
        }
    }
    return out;
}

namespace {

// The area of the centred unit square inside the circle of centre (cx, cy) and radius r, summed
// over 4096 columns, each its middle's height: the error is largest where the circle's side
// stands upright in a column, under c × (1/4096)^1.5 with c = 2√(2r), 6e-5 for r = 32 px.
double DiscInSquareByColumns(double cx, double cy, double r) {
    constexpr int kColumns = 4096;
    double area = 0.0;
    for (int k = 0; k < kColumns; ++k) {
        const double x = -0.5 + (k + 0.5) / kColumns, dx = x - cx;
        // Columns the circle doesn't reach add nothing, and skipping them keeps the square root's
        // argument positive.
        if (dx * dx >= r * r) continue;
        const double h = std::sqrt(r * r - dx * dx);
        // The circle's span in this column, clipped to the square. A circle wholly above or below
        // gives a negative height, as cy = 2 and h = 1 give 0.5 - 1 = -0.5, which counts as 0.
        area += std::max(0.0, std::min(0.5, cy + h) - std::max(-0.5, cy - h));
    }
    return area / kColumns;
}

}  // namespace

std::string CheckArc(const OutlineSegment* chords, int32_t count, double cx, double cy, double r) {
    if (count < 2) return "an arc of " + std::to_string(count) + " chords";
    // Written as a negated comparison, here and below, so that a NaN fails the check instead of
    // slipping through.
    if (!(r >= kLeastArcRadius)) return "an arc of radius " + std::to_string(r);
    for (int32_t k = 0; k < count; ++k) {
        const OutlineSegment& s = chords[k];
        // The tolerance is 1e-4 up to radius 1 and grows with the radius beyond it: 0.0032 at r =
        // 32.
        for (const double end : {std::hypot(s.ax - cx, s.ay - cy), std::hypot(s.bx - cx, s.by - cy)})
            if (!(std::fabs(end - r) <= 1e-4 * std::max(1.0, r))) return "an arc's chord ending off its circle";
    }
    const double plain = DiscInSquareByColumns(cx, cy, r), exact = DiscInSquare(cx, cy, r).area;
    if (!(std::fabs(plain - exact) <= 1e-4))
        return "an arc's circle covering " + std::to_string(exact) + " of its square, by columns " + std::to_string(plain);
    return {};
}

std::string CheckSubpixelOutline(const CoverageView& given, SubpixelFit fit) {
    std::vector<float> settled;
    const CoverageView coverage = SettleFlatCoverage(given, settled, 1);
    const Outline o = BuildOutline(coverage, 0, 1, fit);
    for (int32_t y = 0; y < coverage.height; ++y) {
        for (int32_t x = 0; x < coverage.width; ++x) {
            const int32_t e = o.Entry(x, y);
            if (e < 0) continue;
            const std::string at = " at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
            if (EntryCount(e) < 1 || EntryCount(e) > 4) return "an owner with " + std::to_string(EntryCount(e)) + " segments" + at;
            for (int32_t k = 0; k < EntryCount(e); ++k) {
                const OutlineSegment& s = o.SegmentsOf(y, e)[k];
                for (const float v : {s.ax, s.ay, s.bx, s.by})
                    if (!(v >= -0.5f && v <= 0.5f)) return "a segment leaving its owner's square" + at;
            }
            const float c = CleanCoverage(coverage.data[static_cast<std::ptrdiff_t>(y) * coverage.stride + x]);
            if (!(c > 0.0f && c < 1.0f)) continue;
            // The area inside by the lines, as Outline::Inside decides: one line, both or either.
            const EdgeLine& l = o.LineOf(y, e);
            const CutLine first{l.nx, l.ny, l.offset};
            double area = CoveredArea(l.nx, l.ny, l.offset);
            if (l.joint == EdgeLine::kDisc || l.joint == EdgeLine::kHole) {
                // The second line sits directly after the first, so the count is tested before
                // (&l)[1] is read. For an arc that line holds the circle's centre in nx and ny and
                // its radius in offset.
                if (EntryCount(e) < 2) return "an arc without its circle" + at;
                const EdgeLine& circle = (&l)[1];
                const std::string broken = CheckArc(o.SegmentsOf(y, e), EntryCount(e), circle.nx, circle.ny, circle.offset);
                if (!broken.empty()) return broken + at;
                const double disc = DiscInSquare(circle.nx, circle.ny, circle.offset).area;
                area = l.joint == EdgeLine::kDisc ? disc : 1.0 - disc;
            } else if (l.joint != EdgeLine::kOne) {
                if (EntryCount(e) < 2) return "a joint without its second line" + at;
                const EdgeLine& m = (&l)[1];
                const CutLine second{m.nx, m.ny, m.offset};
                const double both = SquareInsideBoth(first, second);
                // Where either line suffices, the area is the sum of both less the overlap counted
                // twice: 0.6 + 0.5 - 0.3 = 0.8.
                area = l.joint == EdgeLine::kBoth ? both : area + CoveredArea(m.nx, m.ny, m.offset) - both;
            }
            // The lines are floats: 1e-5 of the area is their rounding.
            if (std::fabs(area - c) > 1e-5) return "lines covering " + std::to_string(area) + " of a pixel covered " + std::to_string(c) + at;
        }
    }
    return {};
}

double PlainEdgeCost(const double c[3][3], const bool present[3][3], double angle) {
    const double nx = std::cos(angle), ny = std::sin(angle), offset = OffsetForArea(nx, ny, c[1][1]);
    double cost = 0.0;
    for (int k = 0; k < 9; ++k) {
        if (k == 4 || !present[k / 3][k % 3]) continue;
        // Shifts the edge into the neighbour's own frame by subtracting the neighbour's step along
        // the normal. At angle 0 with half the centre covered the offset is 0, so the right
        // neighbour (k = 5) sees -1 and the left one (k = 3) sees 1.
        const double r = CoveredArea(nx, ny, offset - nx * (k % 3 - 1) - ny * (k / 3 - 1)) - c[k / 3][k % 3];
        cost += r * r;
    }
    return cost;
}

}  // namespace sdfgen
