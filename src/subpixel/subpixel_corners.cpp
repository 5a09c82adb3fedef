// Neighbour lines, moved into the candidate's frame: n·q = o in a neighbour at (i, j) is
// n·q = o + n·(i, j) here.

#include "subpixel_corners.h"

#include <algorithm>
#include <cmath>

#include "subpixel_polygon.h"
#include "subpixel_wedge.h"

namespace sdfgen {

namespace {

// Corners meet at more than this angle between normals (cosine); gentler turns are curves.
constexpr double kCornerCosine = 0.35;
constexpr double kTurnCosine = 0.0;
constexpr double kNearLine = 1.0;   // farthest a borrowed line may pass from the pixel's centre
constexpr double kApexReach = 1.0;  // farthest a corner may lie from it, in x and in y: its neighbour's middle
// Where no two lines place a corner, a corner wedge is fitted within this RMS coverage residual
// (0.05 made the small discs' error higher, 0.02 placed the same corners) ...
constexpr double kWedgeLimit = 0.02;
// ... in pixels the corner only just enters or leaves, by at least half an 8-bit level and at
// most this: the squares' worst pixels held 1/255 or 2/255. Up to 0.1 the corners' error was
// hardly lower and the 32² glyph's call cost 7 % more instructions; at 0.02, none measurable.
constexpr double kWedgeCoverage = 1.0 / 512.0;
constexpr double kCornerEnd = 0.02;
// In such pixels a neighbour's wedge (EdgeLine::wedge) moved into the pixel's frame is taken where
// shifting it at most this far matches the pixel's coverage: a notch's or tip's apex a few 255ths
// deep in the next pixel, which kept its gradient's line across a whole side, held the 40 seeds'
// worst notch and tip, 0.74 and 0.62 px off, 0.30 and 0.29 after. 0.05 and 0.3 placed the same on
// `make accuracy`.
constexpr double kWedgeShift = 0.15;
// A corner from the neighbours' lines explains the 3 × 3 window about its pixel within this RMS
// coverage residual, twice what a window's own fits may leave: the two sides of a stroke's end,
// nearly opposite, met in a sliver across the end's pixel at 0.9 px from where the end runs
// (FreeType's 64 px Liberation Serif R), and a tail's tip pointed at the wrong corner (its @),
// 1.03 px off. Measured on `make accuracy`: 0.05 made the Cairo squares' worst error higher,
// 0.08 and 0.15 some real renders' RMS error; the exact-area classes unchanged by all.
constexpr double kCornerWindowRms = 0.1;
// The corner's shift is found to this: far below a float's resolution of the lines' offsets.
constexpr double kCornerShiftTolerance = 1e-14;

using Line = CutLine;

// Area of the square inside both lines (convex) or either (concave), both shifted out by t.
double CornerArea(const Line& a, const Line& b, bool convex, double t) {
    const Line at{a.nx, a.ny, a.o + t}, bt{b.nx, b.ny, b.o + t};
    const double both = SquareInsideBoth(at, bt);
    if (convex) return both;
    return CoveredArea(a.nx, a.ny, at.o) + CoveredArea(b.nx, b.ny, bt.o) - both;
}

// The shift of both lines alike at which the corner covers `area`, to 1e-14: regula falsi with the
// Illinois rule on the area, which rises with the shift, piecewise quadratic: about 15 areas, each
// two clips, where halving [−1.5, 1.5] took 50 (the refits' area instructions fell to 0.35–0.4 on
// the 16 and 24 px glyphs). A step that does not halve the bracket is followed by a halving: where
// the area sought is tiny the root lies at the end of a flat stretch, and the secant steps alone
// crept towards it too slowly to settle. A bracket the area does not cross leaves the end halving
// converged to.
double CornerShift(const Line& a, const Line& b, bool convex, double area) {
    double lo = -1.5, hi = 1.5;
    double low = CornerArea(a, b, convex, lo) - area, high = CornerArea(a, b, convex, hi) - area;
    if (!(low < 0.0)) return lo;
    if (high < 0.0) return hi;
    int kept = 0;  // the end kept by the last step: −1 the low one, +1 the high one
    bool halve = false;
    for (int it = 0; it < 200 && hi - lo > kCornerShiftTolerance; ++it) {
        const double width = hi - lo;
        double mid = halve ? 0.5 * (lo + hi) : (lo * high - hi * low) / (high - low);
        if (!(mid > lo && mid < hi)) mid = 0.5 * (lo + hi);
        const double f = CornerArea(a, b, convex, mid) - area;
        if (f < 0.0) {
            lo = mid, low = f;
            if (kept == -1) high *= 0.5;
            kept = -1;
        } else {
            hi = mid, high = f;
            if (kept == 1) low *= 0.5;
            kept = 1;
        }
        halve = !halve && hi - lo > 0.5 * width;
    }
    return 0.5 * (lo + hi);
}

// The pieces and lines of the corner of lines a and b, inside both (convex) or either; how many (0
// where neither crosses the square).
int CornerPieces(const Line& a, const Line& b, bool convex, OutlineSegment* pieces, EdgeLine* lines) {
    const bool hasA = LinePiece(a, b, convex, &pieces[0]);
    const bool hasB = LinePiece(b, a, convex, &pieces[hasA ? 1 : 0]);
    const int count = int{hasA} + int{hasB};
    if (count == 0) return 0;
    const Line& kept = hasA ? a : b;
    lines[0] = EdgeLine{};
    lines[0].nx = static_cast<float>(kept.nx), lines[0].ny = static_cast<float>(kept.ny), lines[0].offset = static_cast<float>(kept.o);
    lines[0].weak = true;
    if (count == 1) return 1;
    lines[0].joint = convex ? EdgeLine::kBoth : EdgeLine::kEither;
    lines[1] = EdgeLine{};
    lines[1].nx = static_cast<float>(b.nx), lines[1].ny = static_cast<float>(b.ny), lines[1].offset = static_cast<float>(b.o);
    lines[1].weak = true;
    return 2;
}

// RMS coverage residual of the corner over the neighbours of pixel (x, y) of the image, in its 3 × 3
// window, its own pixel left out: the corner is shifted to match it exactly. Read here, where few
// candidates come: filling each candidate's window cost a 24 px glyph's call 0.8 %.
double WindowRms(const Line& a, const Line& b, bool convex, const CoverageView& view, int32_t x, int32_t y) {
    double cost = 0.0;
    int count = 0;
    for (int32_t j = -1; j <= 1; ++j) {
        for (int32_t i = -1; i <= 1; ++i) {
            const int32_t xx = x + i, yy = y + j;
            if ((i == 0 && j == 0) || xx < 0 || yy < 0 || xx >= view.width || yy >= view.height) continue;
            const Line am{a.nx, a.ny, a.o - a.nx * i - a.ny * j}, bm{b.nx, b.ny, b.o - b.nx * i - b.ny * j};
            const double r = CornerArea(am, bm, convex, 0.0) - CleanCoverage(CoverageAt(view, xx, yy));
            cost += r * r, ++count;
        }
    }
    return count > 0 ? std::sqrt(cost / count) : 0.0;
}

// The corner of the two most different of the lines `near` (a candidate's neighbours' in its
// frame) shifted to cover `c` of its square, pixel (x, y) of the image: its pieces and lines, how
// many (0 where none lies about the pixel or where it explains the pixel's 3 × 3 window badly).
int CornerOf(const std::vector<Line>& near, double c, const CoverageView& view, int32_t x, int32_t y, OutlineSegment* pieces,
             EdgeLine* lines) {
    double bestCos = kCornerCosine;
    int32_t a = -1, b = -1;
    for (std::size_t p = 0; p < near.size(); ++p) {
        for (std::size_t q = p + 1; q < near.size(); ++q) {
            const double cosine = near[p].nx * near[q].nx + near[p].ny * near[q].ny;
            if (cosine < bestCos) bestCos = cosine, a = static_cast<int32_t>(p), b = static_cast<int32_t>(q);
        }
    }
    if (a < 0) return 0;
    const Line la = near[static_cast<std::size_t>(a)], lb = near[static_cast<std::size_t>(b)];
    const bool convex = std::fabs(CornerArea(la, lb, true, 0.0) - c) <= std::fabs(CornerArea(la, lb, false, 0.0) - c);
    const double t = CornerShift(la, lb, convex, c);
    const Line sa{la.nx, la.ny, la.o + t}, sb{lb.nx, lb.ny, lb.o + t};
    // The corner must lie about this pixel, else the lines meet elsewhere.
    const double det = sa.nx * sb.ny - sa.ny * sb.nx;
    const double apexX = (sa.o * sb.ny - sb.o * sa.ny) / det, apexY = (sa.nx * sb.o - sb.nx * sa.o) / det;
    if (!(std::fabs(apexX) <= kApexReach && std::fabs(apexY) <= kApexReach)) return 0;
    if (WindowRms(sa, sb, convex, view, x, y) > kCornerWindowRms) return 0;
    return CornerPieces(sa, sb, convex, pieces, lines);
}

// Calls visit(x, y) for each open pixel of band ty, in row order.
template <typename Visit>
void ForOpenPixels(const Outline& o, int32_t ty, const Visit& visit) {
    for (int32_t y = ty * kOutlineTile; y < std::min(o.height, (ty + 1) * kOutlineTile); ++y) {
        for (int32_t tx = 0; tx < o.tilesWide; ++tx) {
            if (!o.TileOwns(tx, ty)) continue;
            const int32_t* entries = o.Block(tx * kOutlineTile, y) + (y % kOutlineTile) * kOutlineTile;
            for (int32_t x = tx * kOutlineTile; x < std::min(o.width, (tx + 1) * kOutlineTile); ++x) {
                const int32_t e = entries[x - tx * kOutlineTile];
                if (e >= 0 && o.LineOf(y, e).open) visit(x, y);
            }
        }
    }
}

}  // namespace

std::vector<CornerCut> RefineEdges(Outline& o, int32_t band) {
    const auto coverageAt = [&](int32_t x, int32_t y) {
        return CleanCoverage(CoverageAt(o.coverage, x, y));
    };
    const auto lineAt = [&](int32_t x, int32_t y) -> EdgeLine& { return o.LineOf(y, o.Entry(x, y)); };
    std::vector<CornerCut> cuts;
    const std::size_t open = o.bands[static_cast<std::size_t>(band)].open;
    if (open == 0) return cuts;
    // Neighbours whose lines may be borrowed: partly covered and not weak. Refining leaves this
    // unchanged (candidates are weak from the start). On 1000² noise every pixel is a candidate
    // with 24 partly covered neighbours, and looking each one's line up cost about 0.3 s; there
    // the answers are found once per pixel of the owning tiles, kept one bit a pixel, over the
    // band's rows and two more on each side. Where candidates are few (a glyph's corners) that
    // pass and its zeroed map would cost more.
    const int32_t top = std::max(0, band * kOutlineTile - 2), bottom = std::min(o.height, (band + 1) * kOutlineTile + 2);
    std::size_t owning = 0;
    for (int32_t ty = top / kOutlineTile; ty <= (bottom - 1) / kOutlineTile; ++ty)
        for (int32_t tx = 0; tx < o.tilesWide; ++tx) owning += o.TileOwns(tx, ty);
    const bool mapped = open * 24 > owning * kTileEntries;
    const auto strongAt = [&](int32_t x, int32_t y) {
        const float cn = coverageAt(x, y);
        return cn > 0.0f && cn < 1.0f && !lineAt(x, y).weak;
    };
    const std::size_t rowWords = (static_cast<std::size_t>(o.width) + 63) / 64;
    std::vector<uint64_t> strong(mapped ? rowWords * static_cast<std::size_t>(bottom - top) : 0, 0);
    for (int32_t ty = top / kOutlineTile; mapped && ty <= (bottom - 1) / kOutlineTile; ++ty) {
        for (int32_t tx = 0; tx < o.tilesWide; ++tx) {
            if (!o.TileOwns(tx, ty)) continue;
            for (int32_t y = std::max(top, ty * kOutlineTile); y < std::min(bottom, (ty + 1) * kOutlineTile); ++y) {
                for (int32_t x = tx * kOutlineTile; x < std::min(o.width, (tx + 1) * kOutlineTile); ++x) {
                    if (strongAt(x, y))
                        strong[static_cast<std::size_t>(y - top) * rowWords + static_cast<std::size_t>(x) / 64] |= uint64_t{1} << (x % 64);
                }
            }
        }
    }
    const auto isStrong = [&](int32_t x, int32_t y) {
        if (!mapped) return strongAt(x, y);
        return ((strong[static_cast<std::size_t>(y - top) * rowWords + static_cast<std::size_t>(x) / 64] >> (x % 64)) & 1u) != 0;
    };
    std::vector<Line> near;
    ForOpenPixels(o, band, [&](int32_t candX, int32_t candY) {
        const struct {
            int32_t x, y;
        } cand{candX, candY};
        const double c = coverageAt(cand.x, cand.y);
        // Lines of well fitted partly covered neighbours, in this pixel's frame, two pixels out:
        // the next neighbours saw the corner too.
        near.clear();
        const EdgeLine& own = lineAt(cand.x, cand.y);
        // Each neighbour's coverage read once, its line looked up only where it is partly
        // covered, and the image's edges clipped from the ranges: the lookups of this loop were
        // half of the refits' instructions on the 24 px glyph.
        const int32_t j0 = std::max(-2, -cand.y), j1 = std::min(2, o.height - 1 - cand.y);
        const int32_t i0 = std::max(-2, -cand.x), i1 = std::min(2, o.width - 1 - cand.x);
        for (int32_t j = j0; j <= j1; ++j) {
            for (int32_t i = i0; i <= i1; ++i) {
                const int32_t x = cand.x + i, y = cand.y + j;
                if (i == 0 && j == 0) continue;
                // Only lines passing close by, turned less than a right angle from this pixel's
                // own: the far side of a thin stroke faces the other way.
                const auto borrow = [&](float nx, float ny, float offset) {
                    const Line moved{nx, ny, offset + nx * i + ny * j};
                    if (std::fabs(moved.o) > kNearLine || moved.nx * own.nx + moved.ny * own.ny < kTurnCosine) return;
                    near.push_back(moved);
                };
                const float cn = coverageAt(x, y);
                if (cn > 0.0f && cn < 1.0f) {
                    if (mapped && !isStrong(x, y)) continue;
                    const EdgeLine& l = lineAt(x, y);
                    if (!l.weak) borrow(l.nx, l.ny, l.offset);
                    continue;
                }
                // A full pixel's side beside an empty one is where the edge runs: a side along the
                // pixel grid has no partly covered pixels whose lines place its corners.
                if (!(cn >= 1.0f)) continue;
                if (x > 0 && !(coverageAt(x - 1, y) > 0.0f)) borrow(-1.0f, 0.0f, 0.5f);
                if (x + 1 < o.width && !(coverageAt(x + 1, y) > 0.0f)) borrow(1.0f, 0.0f, 0.5f);
                if (y > 0 && !(coverageAt(x, y - 1) > 0.0f)) borrow(0.0f, -1.0f, 0.5f);
                if (y + 1 < o.height && !(coverageAt(x, y + 1) > 0.0f)) borrow(0.0f, 1.0f, 0.5f);
            }
        }
        OutlineSegment pieces[2];
        EdgeLine lines[2];
        int count = near.empty() ? 0 : CornerOf(near, c, o.coverage, cand.x, cand.y, pieces, lines);
        // Where no two of them place a corner, one of its sides may have too few pixels of its
        // own: a wedge of about a right angle fitted to the coverage, from the gradient's normal
        // the pixel holds. Measured on the 8 more seeds of `make accuracy`: the corner class's
        // worst error fell from 0.38 px to 0.19.
        const double end = std::min(c, 1.0 - c);
        if (count == 0 && end >= kWedgeCoverage && end <= kCornerEnd) {
            const Wedge wedge = FitCornerWedge(o.coverage, cand.x, cand.y, own.nx, own.ny, kWedgeLimit);
            if (wedge.rms <= kWedgeLimit) count = WedgePieces(wedge, pieces, lines);
        }
        // Nor any corner wedge: a neighbour's wedge whose apex reaches into this pixel, moved into
        // its frame, may already hold its coverage; the one shifted least to match it is taken.
        if (count == 0 && end >= kWedgeCoverage && end <= kCornerEnd) {
            double bestShift = kWedgeShift;
            Line bestA{}, bestB{};
            bool bestConvex = true, found = false;
            for (int32_t j = -1; j <= 1; ++j) {
                for (int32_t i = -1; i <= 1; ++i) {
                    const int32_t x = cand.x + i, y = cand.y + j;
                    if ((i == 0 && j == 0) || x < 0 || y < 0 || x >= o.width || y >= o.height) continue;
                    const float cn = coverageAt(x, y);
                    if (!(cn > 0.0f && cn < 1.0f)) continue;
                    const int32_t e = o.Entry(x, y);
                    if (e < 0 || EntryCount(e) != 2) continue;
                    const EdgeLine& l = lineAt(x, y);
                    if (!l.wedge) continue;
                    const EdgeLine& m = (&l)[1];
                    const Line a{l.nx, l.ny, l.offset + l.nx * i + l.ny * j}, b{m.nx, m.ny, m.offset + m.nx * i + m.ny * j};
                    const bool convex = l.joint == EdgeLine::kBoth;
                    const double t = CornerShift(a, b, convex, c);
                    if (!(std::fabs(t) < bestShift)) continue;
                    const Line sa{a.nx, a.ny, a.o + t}, sb{b.nx, b.ny, b.o + t};
                    if (WindowRms(sa, sb, convex, o.coverage, cand.x, cand.y) > kCornerWindowRms) continue;
                    bestShift = std::fabs(t), bestA = sa, bestB = sb, bestConvex = convex, found = true;
                }
            }
            if (found) count = CornerPieces(bestA, bestB, bestConvex, pieces, lines);
        }
        if (count == 0) return;
        const int32_t entry = o.Entry(cand.x, cand.y);
        if (count == 1 && EntryCount(entry) > 1) {
            cuts.push_back({cand.x, cand.y, {pieces[0], pieces[0]}, {lines[0], lines[0]}, 1});
            return;
        }
        if (count == 1) {
            // In place: no other pixel's refit reads an open pixel's segment or line.
            o.rowSegments[static_cast<std::size_t>(cand.y)][EntryFirst(entry)] = pieces[0];
            lineAt(cand.x, cand.y) = lines[0];
            return;
        }
        cuts.push_back({cand.x, cand.y, {pieces[0], pieces[1]}, {lines[0], lines[1]}});
    });
    return cuts;
}

}  // namespace sdfgen
