// One straight edge per partly covered pixel, its normal fitted to the 3 × 3 window and its offset
// from the pixel's own coverage; or a stripe where a thin stroke puts both its edges in the
// window, or a wedge at an acute tip or notch; clipped to the pixel's square. Corners are settled
// afterwards from the neighbours' edges.

#include "subpixel_outline.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/simd.h"
#if SDFGEN_SSE2
#include <emmintrin.h>
#endif
#include "subpixel_arc.h"
#include "subpixel_bounds.h"
#include "subpixel_corners.h"
#include "subpixel_edge.h"
#include "subpixel_parallel.h"
#include "subpixel_stripe.h"
#include "subpixel_wedge.h"

namespace sdfgen {

namespace {

// Window fits whose RMS coverage residual exceeds this explain the window worse than the gradient.
constexpr double kFitResidualLimit = 0.05;
// A plain window (one edge: see EdgeStart) whose row-sum start explains it within this RMS but
// whose fit misses kFitResidualLimit is a curve: its line is the start's, which follows the curve
// through the pixel better than the fit over the window or the gradient does, and no stripe is
// fitted, as its two lines cannot both be in such a window. Measured on `make accuracy`'s
// classes: RMS error 11 % lower on the smooth ones, 17 % on the medium discs, 3 % on the thin,
// none higher; 0.1 made the corners' mean error higher, 0.06 gained half as much.
constexpr double kPlainResidualLimit = 0.08;
// A stripe replaces the single edge only where it explains the window this much better.
constexpr double kStripeGain = 0.5;
// Narrower stripes are what any window of nearly empty or full pixels fits: no stroke.
constexpr double kThinnestStripe = 0.3;
// Pixels nearer full or empty than half an 8-bit level tell nothing of a stroke.
constexpr double kStripeCoverage = 1.0 / 512.0;
// Failed edge fits at most this far off skip the stripe bound (see FitEdgePixel).
constexpr double kStripeBoundRms = 0.1;
// A wedge replaces the failed edge only where it explains the window this much better.
constexpr double kWedgeGain = 0.5;
// An arc replaces the failed edge only where it explains the window this much better than the
// straight line the pixel would take ...
constexpr double kArcGain = 0.5;
// ... in a curve's window (kPlainResidualLimit) or one whose fit misses kFitResidualLimit by up
// to this. Measured on `make accuracy`'s small discs: RMS error 0.0172 px at 0.15, 0.0113 at 0.2;
// the 24 px glyph's call took 1.80 M and 1.88 M instructions (1.45 M without arcs).
constexpr double kArcReach = 0.2;
// Chords an arc's pieces take in the square.
constexpr int kArcChords = 4;
// An arc explaining the window within this RMS is taken before any wedge is tried. On a 24 px
// glyph's full stop (a disc of radius 1.7 px) the call's instructions fell from 1.73 M to 0.93 M;
// at 0.0075 and 0.01 a tip of the accuracy seeds took an arc (RMS 0.0236 to 0.0237 px), at 0.005
// every accuracy table's figure is unchanged.
constexpr double kArcFirst = 0.005;
constexpr int32_t kSkipRun = 16;

// The line nx·x + ny·y = offset clipped to the centred unit square; a line that misses the square
// (rounding only) leaves its nearest point, clamped into the square.
OutlineSegment ClipToSquare(double nx, double ny, double offset) {
    const double fx = offset * nx, fy = offset * ny;
    const double tx = -ny, ty = nx;
    double lo = -1e30, hi = 1e30;
    const auto limit = [&](double f, double t) {
        if (std::fabs(t) < 1e-15) {
            if (std::fabs(f) > 0.5) lo = 1.0, hi = 0.0;
            return;
        }
        double s0 = (-0.5 - f) / t, s1 = (0.5 - f) / t;
        if (s0 > s1) std::swap(s0, s1);
        lo = std::max(lo, s0);
        hi = std::min(hi, s1);
    };
    limit(fx, tx);
    limit(fy, ty);
    if (lo > hi) lo = hi = 0.0;
    const auto inSquare = [](double v) { return static_cast<float>(std::max(-0.5, std::min(0.5, v))); };
    return {inSquare(fx + lo * tx), inSquare(fy + lo * ty), inSquare(fx + hi * tx), inSquare(fy + hi * ty)};
}

// A 3 × 3 window's coverage gradient, with √2 weights on the 4-neighbours, and the outward unit
// normal it gives: (1, 0) where it is zero.
struct WindowGradient {
    double gx, gy, length, nx, ny;
};
WindowGradient GradientOf(const Window& w) {
    const double s = std::sqrt(2.0);
    const double gx = (w.c[0][2] + s * w.c[1][2] + w.c[2][2]) - (w.c[0][0] + s * w.c[1][0] + w.c[2][0]);
    const double gy = (w.c[2][0] + s * w.c[2][1] + w.c[2][2]) - (w.c[0][0] + s * w.c[0][1] + w.c[0][2]);
    const double length = std::sqrt(gx * gx + gy * gy);
    return {gx, gy, length, length > 0.0 ? -gx / length : 1.0, length > 0.0 ? -gy / length : 0.0};
}

// The segment and line of one partly covered pixel by the closed-form fits, w its window: the
// normal in closed form where the window is monotone as a plain edge's, the gradient's elsewhere,
// and the offset that gives the pixel its coverage. With `corners`, false where the window is not
// a plain edge's or that line misses it by more than kFitResidualLimit (RMS), so that the corners'
// refits may place a corner there. On the 16, 24 and 32 px bench glyphs a call took 0.15, 0.30 and
// 0.40 M instructions (0.29, 0.54 and 0.62 M with corners) against 1.39, 1.50 and 1.49 M for the
// full fit.
bool FitEdgeAlone(const Window& w, bool corners, OutlineSegment* segment, EdgeLine* line) {
    const WindowGradient g = GradientOf(w);
    double nx = g.nx, ny = g.ny;
    const bool plain = EdgeStart(w, nx, ny);
    const double offset = OffsetForArea(nx, ny, w.c[1][1]);
    *segment = ClipToSquare(nx, ny, offset);
    *line = {static_cast<float>(nx), static_cast<float>(ny), static_cast<float>(offset)};
    if (!corners) return true;
    if (!plain) return false;
    int neighbours = 0;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) neighbours += (i != 1 || j != 1) && w.present[j][i];
    return ProbeEdge(w, nx, ny).cost <= kFitResidualLimit * kFitResidualLimit * neighbours;
}

// Segments (1 to 4) and lines of one partly covered pixel (x, y) of the image, w its window;
// false when neither one edge, a stripe, a wedge nor an arc explains it.
bool FitEdgePixel(const Window& w, const CoverageView& view, int32_t x, int32_t y, OutlineSegment* segments, int* count,
                  EdgeLine* lines) {
    EdgeLine* line = lines;
    const WindowGradient g = GradientOf(w);
    const double gx = g.gx, gy = g.gy, gradientLength = g.length, gradientX = g.nx, gradientY = g.ny;
    // The bounds try the arc of the gradient's angle first; its atan2 is paid once, where they run.
    double angle = 0.0;
    bool angleKnown = false;
    const auto gradientAngle = [&] {
        if (!angleKnown) angle = gradientLength > 0.0 ? std::atan2(-gy, -gx) : 0.0, angleKnown = true;
        return angle;
    };
    // Windows that provably neither edge nor stripe explains skip the fits, whose answer there is
    // the gradient's line anyway, so the outline is the same to the bit. Measured on 1000² noise
    // on one thread: the fits cost about 5 µs a pixel, the bounds about 0.65 µs; they rule out 88%
    // of the pixels, and building the outline went from 4.9 s to 1.9 s. Real edges pass the edge
    // bound in its first arc; only where the edge fit fails is the stripe bound computed.
    int neighbours = 0, pixels = 0;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) pixels += w.present[j][i], neighbours += (i != 1 || j != 1) && w.present[j][i];
    const double own = w.c[1][1];
    const double squaredLimit = kFitResidualLimit * kFitResidualLimit;
    const bool stripeTried = std::min(own, 1.0 - own) >= kStripeCoverage;
    // The closed-form start first where the window is monotone as a plain edge's: the normal from
    // its row (column) sums, the offset from the centre's area, checked by one evaluation, which
    // the fit reuses. A plain window is an edge's: the edge bound nearly always lets its fit run,
    // which then costs about as much again, so it runs unbounded and the outline is unchanged (a
    // fit the bound would have spared has no say). On the 24 px glyph the bound's instructions
    // fell from 6.5 % of a call to 1.2 %; the bound is for the other windows, noise above all.
    double startX = gradientX, startY = gradientY;
    const bool plain = EdgeStart(w, startX, startY);
    EdgeProbe probe{};
    if (plain) probe = ProbeEdge(w, startX, startY);
    const bool curve = plain && probe.cost <= kPlainResidualLimit * kPlainResidualLimit * neighbours;
    const bool edgeHopeless = !plain && EdgeCannotFit(w.c, w.present, squaredLimit * neighbours, gradientAngle());
    // A curve's window fits no stripe (kPlainResidualLimit): neither its bound nor its fit runs.
    bool stripeHopeless = !stripeTried || curve;
    if (edgeHopeless && !stripeHopeless) stripeHopeless = StripeCannotFit(w.c, w.present, squaredLimit * pixels, gradientAngle());
    EdgeFit edge{gradientX, gradientY, 0.0};
    if (!edgeHopeless || !stripeHopeless) {
        if (!plain) probe = ProbeEdge(w, startX, startY);
        edge = FitEdgeNormal(w, probe);
    }
    const double rms = edge.rms;
    const bool fits = (!edgeHopeless || !stripeHopeless) && rms <= kFitResidualLimit;
    // After a failed edge fit the stripe bound runs only where the edge missed by much: the stripe
    // fit it spares fails anyway, so the outline is the same either way. Below an RMS of 0.1 it
    // ruled out 14 of the 3,268 windows of the accuracy classes and noise it was asked about, and
    // none of the 40 of the 16 to 64 px glyphs, at about a sixth of a stripe fit's cost each.
    if (!fits && !edgeHopeless && !stripeHopeless && rms > kStripeBoundRms)
        stripeHopeless = StripeCannotFit(w.c, w.present, squaredLimit * pixels, gradientAngle());
    if (!fits && !stripeHopeless) {
        // Both edges of a thin stroke in the window: a stripe between two parallel lines. Where
        // only one of them crosses this pixel, it is this pixel's edge, offset by its coverage.
        Stripe stripe = FitStripe(w.c, w.present, edge.nx, edge.ny, OffsetForArea(edge.nx, edge.ny, own),
                                  std::min(kFitResidualLimit, kStripeGain * rms));
        if (stripe.rms <= kFitResidualLimit && stripe.rms < kStripeGain * rms && stripe.high - stripe.low >= kThinnestStripe) {
            const double half = 0.5 * (std::fabs(stripe.nx) + std::fabs(stripe.ny));
            const bool crossLow = std::fabs(stripe.low) < half, crossHigh = std::fabs(stripe.high) < half;
            Stripe matched = stripe;
            if (crossLow && crossHigh && MatchStripe(matched, w.c[1][1])) {
                segments[0] = ClipToSquare(matched.nx, matched.ny, matched.high);
                segments[1] = ClipToSquare(-matched.nx, -matched.ny, -matched.low);
                *count = 2;
                *line = {static_cast<float>(matched.nx), static_cast<float>(matched.ny), static_cast<float>(matched.high),
                         EdgeLine::kBoth, true};
                lines[1] = {static_cast<float>(-matched.nx), static_cast<float>(-matched.ny), static_cast<float>(-matched.low)};
                return true;
            }
            // Where both lines cross the square but cannot both keep to it with its coverage (a
            // nearly full pixel of a thin ring, both sides just clipping opposite corners), the line
            // cutting deeper into it is its edge: the other's share is within the coverage's
            // rounding. A ring's 254/255 pixel whose gradient, the sides' difference, put the
            // missing area at a side, 0.13 px off, is 0.03 off so.
            if (crossLow != crossHigh || crossLow) {
                const bool high = crossLow != crossHigh ? crossHigh : std::fabs(stripe.high) < std::fabs(stripe.low);
                const double sx = high ? stripe.nx : -stripe.nx, sy = high ? stripe.ny : -stripe.ny;
                const double offset = OffsetForArea(sx, sy, w.c[1][1]);
                segments[0] = ClipToSquare(sx, sy, offset);
                *count = 1;
                *line = {static_cast<float>(sx), static_cast<float>(sy), static_cast<float>(offset)};
                line->weak = true;
                return true;
            }
        }
    }
    const double nx = fits ? edge.nx : (curve ? startX : gradientX), ny = fits ? edge.ny : (curve ? startY : gradientY);
    const double offset = OffsetForArea(nx, ny, w.c[1][1]);
    // A curve the straight line misses: an arc from the fitted normal, taken where it explains
    // the window clearly better than the line the pixel takes otherwise; its chords are its
    // segments, its line the straight one, weak: borrowed by the corners' refits, it placed
    // corners on the small discs' curves (their RMS error 0.023 to 0.054 px). A curve's arc is
    // final; any other stays open, so that the corners may still place a corner there: taken
    // as final, the squares' RMS error rose from 0.0080 px to 0.0083.
    ArcFit arc{};
    bool arcTaken = false;
    if (!fits && neighbours > 0 && (curve || (!edgeHopeless && rms <= kArcReach))) {
        const double startRms = curve ? std::sqrt(probe.cost / neighbours) : 1e30;
        const bool fromStart = startRms <= rms;
        const double straight = std::min(rms, startRms), arcLimit = std::min(kFitResidualLimit, kArcGain * straight);
        arc = FitArc(w, fromStart ? startX : edge.nx, fromStart ? startY : edge.ny, arcLimit);
        arcTaken = arc.rms <= kFitResidualLimit && arc.rms < kArcGain * straight;
    }
    const auto takeArc = [&]() {
        const int pieces = DiscChords(arc.cx, arc.cy, arc.r, kArcChords, segments);
        if (pieces < 2) return false;
        *count = pieces;
        lines[0] = {static_cast<float>(nx), static_cast<float>(ny), static_cast<float>(offset),
                    arc.hole ? EdgeLine::kHole : EdgeLine::kDisc, true};
        lines[1] = {static_cast<float>(arc.cx), static_cast<float>(arc.cy), static_cast<float>(arc.r)};
        for (int k = 2; k < pieces; ++k) lines[k] = EdgeLine{};
        return true;
    };
    // An arc that explains the window within kArcFirst leaves a wedge little to gain, and the
    // wedge fit is the dearest of the models: it is not tried there.
    const bool arcFirst = arcTaken && arc.rms <= kArcFirst;
    if (arcFirst && takeArc()) return curve;
    // Two edges meeting at an angle: a tip narrower than the window, or a notch. Tried only where
    // the edge and the stripe both failed, so neither changes where it fits, and bounded by what
    // the wedge must reach to be taken.
    const double edgeRms = edgeHopeless && stripeHopeless ? 1e30 : rms;
    const double wedgeLimit = std::min(kFitResidualLimit, kWedgeGain * edgeRms);
    if (!fits && stripeTried && !curve) {
        const Wedge wedge = FitWedge(view, x, y, gradientX, gradientY, wedgeLimit);
        if (wedge.rms <= wedgeLimit && wedge.rms < kWedgeGain * edgeRms) {
            const int pieces = WedgePieces(wedge, segments, lines);
            if (pieces > 0) {
                lines[0].wedge = pieces == 2;
                *count = pieces;
                return true;
            }
        }
    }
    if (arcTaken && !arcFirst && takeArc()) return curve;
    segments[0] = ClipToSquare(nx, ny, offset);
    *count = 1;
    *line = {static_cast<float>(nx), static_cast<float>(ny), static_cast<float>(offset)};
    return fits;
}

// Whether the kSkipRun values from row, above and below pass as owning nothing: compared as 64-bit
// words, runs of +0.0 (`empty`), or of exactly 1.0 (`full`) in all three rows.
inline void RunOfPixels(const float* row, const float* above, const float* below, bool& empty, bool& full) {
#if SDFGEN_SSE2
    // Four floats a load, the row first and the rows beside only for a row of ones: on the 4096²
    // glyph of floats the plan and the fits' passes took 4 instructions a pixel testing all three.
    const auto ones = [](const float* at) {
        const __m128i one = _mm_set1_epi32(0x3F800000);
        __m128i off = _mm_setzero_si128();
        for (int32_t k = 0; k < kSkipRun; k += 4) {
            off = _mm_or_si128(off, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + k)), one));
        }
        return _mm_movemask_epi8(_mm_cmpeq_epi32(off, _mm_setzero_si128())) == 0xffff;
    };
    __m128i any = _mm_setzero_si128();
    for (int32_t k = 0; k < kSkipRun; k += 4) any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + k)));
    empty = _mm_movemask_epi8(_mm_cmpeq_epi32(any, _mm_setzero_si128())) == 0xffff;
    full = !empty && ones(row) && ones(above) && ones(below);
#else
    constexpr uint64_t kTwoOnes = 0x3F8000003F800000ull;  // two floats 1.0f
    uint64_t zero = 0, one = 0;
    for (int32_t k = 0; k < kSkipRun; k += 2) {
        uint64_t c, a, b;
        std::memcpy(&c, row + k, sizeof c);
        std::memcpy(&a, above + k, sizeof a);
        std::memcpy(&b, below + k, sizeof b);
        zero |= c;
        one |= (c ^ kTwoOnes) | (a ^ kTwoOnes) | (b ^ kTwoOnes);
    }
    empty = zero == 0;
    full = one == 0;
#endif
}

// The same for packed 8-bit levels, whose 0 is +0.0 and 255 exactly 1.0: two words a row.
inline void RunOfPixels(const uint8_t* row, const uint8_t* above, const uint8_t* below, bool& empty, bool& full) {
    static_assert(kSkipRun == 16, "two words a run");
    uint64_t c[2], a[2], b[2];
    std::memcpy(c, row, sizeof c);
    std::memcpy(a, above, sizeof a);
    std::memcpy(b, below, sizeof b);
    empty = (c[0] | c[1]) == 0;
    full = (c[0] & c[1] & a[0] & a[1] & b[0] & b[1]) == ~uint64_t{0};
}

// The coverage of pixel x of a row of either kind.
inline float ValueAt(const float* row, int32_t x) { return row[x]; }
inline float ValueAt(const uint8_t* row, int32_t x) { return kLevelCoverage.value[row[x]]; }

// Calls visit(x, c) for the pixels of row y that are not empty, but for runs of 16 that own
// nothing: empty ones, or full ones with no empty 4-neighbour, tested 16 at a time the way vector
// units do, as most pixels are. Absent rows stand in by the row itself: a full pixel has no side
// towards them. Compiled once per kind of view, so that `visit` is inlined: called from two
// bodies, it was not, 2 % of a 30² glyph's field.
template <typename Read, typename Visit>
void ForFilledPixels(const CoverageView& view, const Read& read, int32_t y, const Visit& visit) {
    const int32_t w = view.width, h = view.height;
    const auto* row = read.Row(y);
    const auto* above = y > 0 ? row - view.stride : row;
    const auto* below = y + 1 < h ? row + view.stride : row;
    for (int32_t x = 0; x < w; ++x) {
        if (x % kSkipRun == 0 && x + kSkipRun <= w) {
            bool empty, full;
            RunOfPixels(row + x, above + x, below + x, empty, full);
            if (empty || (full && (x == 0 || ValueAt(row, x - 1) > 0.0f) && (x + kSkipRun == w || ValueAt(row, x + kSkipRun) > 0.0f))) {
                x += kSkipRun - 1;
                continue;
            }
        }
        // NaN and negative values count as empty too.
        const float c = ValueAt(row, x);
        if (c > 0.0f) visit(x, c);
    }
}

// True when the full pixel x of row y has an empty 4-neighbour in the image: it owns their sides.
template <typename Read>
bool FullOwns(const CoverageView& view, const Read& read, int32_t x, int32_t y) {
    return (x > 0 && !(read(x - 1, y) > 0.0f)) || (x + 1 < view.width && !(read(x + 1, y) > 0.0f)) ||
           (y > 0 && !(read(x, y - 1) > 0.0f)) || (y + 1 < view.height && !(read(x, y + 1) > 0.0f));
}

// Points the rows of band t at its arrays, from the first segment of each row within them.
void PointRows(Outline& o, int32_t t, const std::vector<std::size_t>& rowFirst) {
    Outline::Band& band = o.bands[static_cast<std::size_t>(t)];
    for (int32_t y = t * kOutlineTile; y < std::min(o.height, (t + 1) * kOutlineTile); ++y) {
        const std::size_t first = rowFirst[static_cast<std::size_t>(y - t * kOutlineTile)];
        o.rowSegments[static_cast<std::size_t>(y)] = band.segments.data() + first;
        o.rowLines[static_cast<std::size_t>(y)] = band.lines.data() + first;
    }
}

}  // namespace

Outline PlanOutline(const CoverageView& view, int32_t pad, unsigned threads, SubpixelFit fit) {
    Outline o;
    o.fit = fit;
    const int32_t w = view.width, h = view.height;
    o.width = w;
    o.height = h;
    o.coverage = view;
    o.tilesWide = (w + kOutlineTile - 1) / kOutlineTile;
    o.tilesHigh = (h + kOutlineTile - 1) / kOutlineTile;
    o.tilePad = (pad + kOutlineTile - 1) / kOutlineTile;
    o.gridWide = o.tilesWide + 2 * o.tilePad;
    o.tileBlock.assign(static_cast<std::size_t>(o.gridWide) * static_cast<std::size_t>(o.tilesHigh + 2 * o.tilePad), 0);
    o.boxes.assign(static_cast<std::size_t>(o.tilesWide) * static_cast<std::size_t>(o.tilesHigh), OwnerBox{0, 0, 0, 0});
    o.rowSegments.assign(static_cast<std::size_t>(std::max(h, 0)), nullptr);
    o.rowLines.assign(static_cast<std::size_t>(std::max(h, 0)), nullptr);
    o.empty.assign(kTileEntries, -1);
    o.bands.resize(static_cast<std::size_t>(o.tilesHigh));
    if (w <= 0 || h <= 0) return o;
    const int32_t tasks = o.tilesHigh;  // one row of tiles per task
    threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(tasks)));
    // Ownership by the rule FitBand applies, without fitting: about a nanosecond a pixel, where
    // the fits of noise cost 2 µs. Blocks are numbered from the left within each band.
    std::atomic<int32_t> next{0};
    RunSubpixelThreads(threads, [&](unsigned) {
        std::vector<int32_t> lo, hi;
        for (int32_t t; (t = next.fetch_add(1)) < tasks;) {
            // Per tile: smallest and largest owner column and row, packed as x + 16 × y bounds.
            lo.assign(static_cast<std::size_t>(o.tilesWide) * 2, kOutlineTile);
            hi.assign(static_cast<std::size_t>(o.tilesWide) * 2, -1);
            const int32_t y0 = t * kOutlineTile, y1 = std::min(h, y0 + kOutlineTile);
            WithReader(view, [&](const auto& read) {
                for (int32_t y = y0; y < y1; ++y) {
                    ForFilledPixels(view, read, y, [&](int32_t x, float c) {
                        if (!(c < 1.0f) && !FullOwns(view, read, x, y)) return;
                        const std::size_t k = static_cast<std::size_t>(x / kOutlineTile) * 2;
                        const int32_t ox = x % kOutlineTile, oy = y - y0;
                        lo[k] = std::min(lo[k], ox), hi[k] = std::max(hi[k], ox);
                        lo[k + 1] = std::min(lo[k + 1], oy), hi[k + 1] = std::max(hi[k + 1], oy);
                    });
                }
            });
            int32_t* tiles = o.tileBlock.data() + static_cast<std::size_t>(t + o.tilePad) * o.gridWide + o.tilePad;
            int32_t count = 0;
            for (int32_t tx = 0; tx < o.tilesWide; ++tx) {
                const std::size_t k = static_cast<std::size_t>(tx) * 2;
                if (hi[k] < 0) continue;
                tiles[tx] = ++count;
                o.boxes[static_cast<std::size_t>(t) * o.tilesWide + tx] = {
                    static_cast<uint8_t>(lo[k]), static_cast<uint8_t>(lo[k + 1]), static_cast<uint8_t>(hi[k]), static_cast<uint8_t>(hi[k + 1])};
            }
        }
    });
    return o;
}

namespace {

// FitBand with the coverage read by `read`.
template <typename Read>
void FitBandWith(Outline& o, int32_t t, const Read& read) {
    const CoverageView& view = o.coverage;
    const int32_t w = view.width, h = view.height;
    Outline::Band& band = o.bands[static_cast<std::size_t>(t)];
    std::vector<OutlineSegment>& segs = band.segments;
    const int32_t* tiles = o.tileBlock.data() + static_cast<std::size_t>(t + o.tilePad) * o.gridWide + o.tilePad;
    int32_t owning = 0;
    for (int32_t tx = 0; tx < o.tilesWide; ++tx) owning = std::max(owning, tiles[tx]);
    band.blocks.assign(static_cast<std::size_t>(owning) * kTileEntries, -1);
    band.open = 0;
    // Room for a small band's segments from the start: grown by doubling from none, each array of
    // a 4 × 4 glyph's band was allocated six times.
    constexpr std::size_t kFirstRoom = 128;
    segs.reserve(kFirstRoom);
    band.lines.reserve(kFirstRoom);
    const auto cov = [&](int32_t x, int32_t y) { return CleanCoverage(read(x, y)); };
    const int32_t y0 = t * kOutlineTile, y1 = std::min(h, y0 + kOutlineTile);
    std::vector<std::size_t> rowFirst(static_cast<std::size_t>(y1 - y0), 0);
    for (int32_t y = y0; y < y1; ++y) {
        const std::size_t first = segs.size();
        rowFirst[static_cast<std::size_t>(y - y0)] = first;
        ForFilledPixels(view, read, y, [&](int32_t x, float c) {
            const std::size_t before = segs.size();
            if (c < 1.0f) {
                Window win;
                if (x > 0 && x + 1 < w && y > 0 && y + 1 < h) {
                    // Away from the image's edges, as most are: no neighbour absent or clamped.
                    for (int j = -1; j <= 1; ++j) {
                        for (int i = -1; i <= 1; ++i) {
                            win.present[j + 1][i + 1] = true;
                            win.c[j + 1][i + 1] = cov(x + i, y + j);
                        }
                    }
                } else {
                    for (int j = -1; j <= 1; ++j) {
                        for (int i = -1; i <= 1; ++i) {
                            const int32_t xx = x + i, yy = y + j;
                            win.present[j + 1][i + 1] = xx >= 0 && xx < w && yy >= 0 && yy < h;
                            // Absent neighbours repeat the nearest pixel inside for the gradient.
                            win.c[j + 1][i + 1] = cov(std::max(0, std::min(w - 1, xx)), std::max(0, std::min(h - 1, yy)));
                        }
                    }
                }
                OutlineSegment fitted[kArcChords];
                EdgeLine l[kArcChords];
                int fittedCount = 0;
                bool fits = true;
                if (o.fit == SubpixelFit::kFull) {
                    fits = FitEdgePixel(win, view, x, y, fitted, &fittedCount, l);
                } else {
                    fits = FitEdgeAlone(win, o.fit == SubpixelFit::kCorners, fitted, l);
                    fittedCount = 1;
                }
                if (!fits) {
                    l[0].weak = true;
                    l[0].open = true;
                    ++band.open;
                }
                for (int k = 0; k < fittedCount; ++k) {
                    segs.push_back(fitted[k]);
                    band.lines.push_back(l[k]);
                }
            } else {
                const auto side = [&](bool empty, OutlineSegment s) {
                    if (!empty) return;
                    segs.push_back(s);
                    band.lines.push_back({});
                };
                side(x > 0 && !(read(x - 1, y) > 0.0f), {-0.5f, -0.5f, -0.5f, 0.5f});
                side(x + 1 < w && !(read(x + 1, y) > 0.0f), {0.5f, -0.5f, 0.5f, 0.5f});
                side(y > 0 && !(read(x, y - 1) > 0.0f), {-0.5f, -0.5f, 0.5f, -0.5f});
                side(y + 1 < h && !(read(x, y + 1) > 0.0f), {-0.5f, 0.5f, 0.5f, 0.5f});
            }
            const std::size_t count = segs.size() - before;
            if (count == 0) return;
            // PlanOutline found this tile owning, by the same rule.
            const int32_t block = tiles[x / kOutlineTile];
            band.blocks[static_cast<std::size_t>(block - 1) * kTileEntries + (y - y0) * kOutlineTile + x % kOutlineTile] =
                PackEntry(before - first, count);
        });
    }
    // Growth by doubling leaves up to half of each array unused: 2 × 32 bytes a pixel of noise. A
    // small band's unused room is kept rather than copied.
    if (segs.capacity() - segs.size() > kFirstRoom) {
        segs.shrink_to_fit();
        band.lines.shrink_to_fit();
    }
    PointRows(o, t, rowFirst);
}

}  // namespace

void FitBand(Outline& o, int32_t t) {
    WithReader(o.coverage, [&](const auto& read) { FitBandWith(o, t, read); });
}

void RefineBand(Outline& o, int32_t t) {
    const int32_t w = o.width, h = o.height;
    const std::vector<CornerCut> cuts = RefineEdges(o, t);
    if (cuts.empty()) return;
    // Pixels cut in two take a second segment: the band is copied with them inserted, where a
    // spare slot for every open pixel took 32 bytes a pixel of noise.
    const Outline::Band& band = o.bands[static_cast<std::size_t>(t)];
    Outline::Band grown;
    grown.segments.reserve(band.segments.size() + cuts.size());
    grown.lines.reserve(band.lines.size() + cuts.size());
    std::vector<std::size_t> rowFirst(kOutlineTile, 0);
    std::size_t cut = 0;
    for (int32_t y = t * kOutlineTile; y < std::min(h, (t + 1) * kOutlineTile); ++y) {
        const std::size_t first = grown.segments.size();
        for (int32_t tx = 0; tx < o.tilesWide; ++tx) {
            if (!o.TileOwns(tx, t)) continue;
            int32_t* entries = const_cast<int32_t*>(o.Block(tx * kOutlineTile, y)) + (y % kOutlineTile) * kOutlineTile;
            for (int32_t x = tx * kOutlineTile; x < std::min(w, (tx + 1) * kOutlineTile); ++x) {
                int32_t& entry = entries[x - tx * kOutlineTile];
                const int32_t e = entry;
                if (e < 0) continue;
                const std::size_t at = grown.segments.size();
                if (cut < cuts.size() && cuts[cut].x == x && cuts[cut].y == y) {
                    grown.segments.insert(grown.segments.end(), cuts[cut].pieces, cuts[cut].pieces + cuts[cut].count);
                    grown.lines.insert(grown.lines.end(), cuts[cut].lines, cuts[cut].lines + cuts[cut].count);
                    ++cut;
                } else {
                    const OutlineSegment* s = o.SegmentsOf(y, e);
                    const EdgeLine* l = &o.LineOf(y, e);
                    grown.segments.insert(grown.segments.end(), s, s + EntryCount(e));
                    grown.lines.insert(grown.lines.end(), l, l + EntryCount(e));
                }
                entry = PackEntry(at - first, grown.segments.size() - at);
            }
        }
        rowFirst[static_cast<std::size_t>(y - t * kOutlineTile)] = first;
    }
    Outline::Band& target = o.bands[static_cast<std::size_t>(t)];
    target.segments = std::move(grown.segments);
    target.lines = std::move(grown.lines);
    PointRows(o, t, rowFirst);
}

void DropBand(Outline& o, int32_t t) {
    Outline::Band& band = o.bands[static_cast<std::size_t>(t)];
    std::vector<OutlineSegment>().swap(band.segments);
    std::vector<EdgeLine>().swap(band.lines);
    std::vector<int32_t>().swap(band.blocks);
    for (int32_t y = t * kOutlineTile; y < std::min(o.height, (t + 1) * kOutlineTile); ++y) {
        o.rowSegments[static_cast<std::size_t>(y)] = nullptr;
        o.rowLines[static_cast<std::size_t>(y)] = nullptr;
    }
}

Outline BuildOutline(const CoverageView& view, int32_t pad, unsigned threads, SubpixelFit fit) {
    Outline o = PlanOutline(view, pad, threads, fit);
    const int32_t tasks = o.tilesHigh;
    if (tasks <= 0 || o.width <= 0) return o;
    threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(tasks)));
    std::atomic<int32_t> next{0};
    RunSubpixelThreads(threads, [&](unsigned) {
        for (int32_t t; (t = next.fetch_add(1)) < tasks;) FitBand(o, t);
    });
    for (int32_t t = 0; t < tasks; ++t) RefineBand(o, t);
    return o;
}

}  // namespace sdfgen
