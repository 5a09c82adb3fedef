// Levenberg–Marquardt on the apex and the two normals over the 7 × 7 window from 24 starts (tips
// and notches of 15°, 30° and 60° about the gradient, the apex on the axis and 0.35 px to either
// side, and about the main axis of the covered mass), the two best refined; areas by clipping
// each pixel's square by both lines, derivatives from the chords they cut. Over the 3 × 3 window
// alone a tip's four or five partly covered pixels fit wedges pointing anywhere exactly; the wider
// window settles most of them. A notch is the tip of the outside: fitted to 1 − coverage, its
// lines turned over at the end. Wedges are fitted only where the edge and the stripe failed and
// the bounds leave hope: measured on one thread by instruction counts, under 1 % of the 1024²
// sample glyph's run and about a fifth of the 16² glyph's call, where thin strokes' round ends
// pass every bound and no wedge is taken. Corner wedges, for the corners' refits, start from
// right angles about the same two axes, the best of the four refined.

#include "subpixel_wedge.h"

#include <algorithm>
#include <cmath>

#include "subpixel_area.h"
#include "subpixel_axis.h"
#include "subpixel_bounds.h"
#include "subpixel_outline.h"

namespace sdfgen {

namespace {

constexpr int kIterations = 8;
constexpr int kRefined = 2;
constexpr int kTurns = 3;   // start angles
constexpr int kAcross = 3;  // start apexes across the axis
constexpr int kAxes = 2;    // the gradient's and the covered mass's main axis
constexpr int kStarts = 2 * kTurns * (kAcross + 1);
constexpr int kCornerStarts = 2 * kAxes;
constexpr double kStartLimit = 0.25;  // RMS coverage residual of a start worth refining
constexpr double kApexReach = 2.5;    // farthest the lines may meet from the centre, in x and in y
constexpr double kFlatCost = 1e-9;
constexpr double kThinMass = 8.0;  // the most a tip may cover of the 5 × 5 window, or a notch leave out
// Iterations after which a fit costing kHopeFactor times the most it may is given up. Some tips'
// best starts are still far off after three steps and settle within the limit later: a factor
// of 4 gave up two of the seeds' tips, 0.57 and 0.58 px off; 16 costs the 32² glyph's call 2.5 %
// more instructions.
constexpr int kHopeless = 3;
constexpr double kHopeFactor = 16.0;
// From this step on, a fit still over kStallFactor times the most it may cost whose last step
// gained under kStallGain of its cost is given up. The edge pixels of small discs and of a
// stroke's round end, which no wedge fits, settle over 6 times above it with steps of 0.1 %;
// of the 5,195 refinements that were taken on `make accuracy` and the wedge tests, none
// was over twice the limit with a step under 0.5 % from the fifth on, while several recovered
// from steps of about 1 % at 5 times it.
constexpr int kStalled = 4;
constexpr double kStallFactor = 2.0;
constexpr double kStallGain = 0.005;
constexpr double kStartTolerance = 1e-3;  // a start's centre area
constexpr double kTolerance = 1e-12;      // the wedge's
// Wedges open wider than about 85° (normals' cosine above this) are corners, which the
// neighbours' lines place better, or curves.
constexpr double kWidestCosine = -0.1;
// Where the neighbours' lines place no corner, FitCornerWedge's corners open up to about 110°.
constexpr double kCornerCosine = 0.35;
// Half the opening of the corners' starts, as its cosine and sine: 90°.
constexpr double kCornerTurn = 0.70710678118654752;
// The least coverage of a neighbour that a notch must not leave empty or full (AgreesOnEmptyAndFull):
// 0.016 and 0.06 placed the same notches on `make accuracy`.
constexpr double kSettledGap = 0.03;

constexpr int kSide = 7;
static_assert(kSide <= kWidestLines, "the whole window's valleys");
constexpr int kPixels = kSide * kSide;
constexpr int kCentre = kPixels / 2;

// Each pixel's column, row and ring (the larger of their magnitudes), as ints and as doubles: the
// fits' loops over the window spent about 2 % of the 24 px glyph's instructions dividing k by
// the side and converting the quotients.
struct Offsets {
    int column[kPixels], row[kPixels], ring[kPixels];
    double x[kPixels], y[kPixels];
};
constexpr Offsets MakeOffsets() {
    Offsets o{};
    for (int k = 0; k < kPixels; ++k) {
        o.column[k] = k % kSide - kSide / 2, o.row[k] = k / kSide - kSide / 2;
        const int ax = o.column[k] < 0 ? -o.column[k] : o.column[k], ay = o.row[k] < 0 ? -o.row[k] : o.row[k];
        o.ring[k] = ax > ay ? ax : ay;
        o.x[k] = o.column[k], o.y[k] = o.row[k];
    }
    return o;
}
constexpr Offsets kOffsets = MakeOffsets();

// Column (row) offset of pixel k of the wide window from its centre.
int Column(int k) { return kOffsets.column[k]; }
int Row(int k) { return kOffsets.row[k]; }
// True when pixel k lies within `ring` pixels of the centre in x and in y.
bool InRing(int k, int ring) { return kOffsets.ring[k] <= ring; }

// Apex relative to the centre and the two outward unit normals, turned by the tangent of each
// step: no sine or cosine, whose last bits differ between libraries, reaches the outline.
struct Params {
    double px, py, ax, ay, bx, by;
};

// The unit normal (nx, ny) turned by atan(step).
void Turn(double& nx, double& ny, double step) {
    const double mx = nx - step * ny, my = ny + step * nx;
    const double scale = 1.0 / std::sqrt(mx * mx + my * my);
    nx = mx * scale, ny = my * scale;
}

// The two lines and the half widths of a pixel's square along their normals, which the
// normals alone set.
struct Model {
    CutLine a, b;
    double ha, hb;
};

Model ModelOf(const Params& q) {
    return {{q.ax, q.ay, q.ax * q.px + q.ay * q.py},
            {q.bx, q.by, q.bx * q.px + q.by * q.py},
            0.5 * (std::fabs(q.ax) + std::fabs(q.ay)),
            0.5 * (std::fabs(q.bx) + std::fabs(q.by))};
}

// Area of the square at offset (i, j) inside both lines, both shifted out by t.
double AreaAt(const Model& m, double i, double j, double t) {
    // Most squares of the window lie wholly inside or outside a line: only those both lines cut
    // are clipped, which made the fits about 3 times cheaper.
    const double oa = m.a.o + t - m.a.nx * i - m.a.ny * j, ob = m.b.o + t - m.b.nx * i - m.b.ny * j;
    const double ha = m.ha, hb = m.hb;
    if (oa <= -ha || ob <= -hb) return 0.0;
    if (oa >= ha) return ob >= hb ? 1.0 : CoveredArea(m.b.nx, m.b.ny, ob);
    if (ob >= hb) return CoveredArea(m.a.nx, m.a.ny, oa);
    return SquareInsideBoth({m.a.nx, m.a.ny, oa}, {m.b.nx, m.b.ny, ob});
}

// The residuals and their derivatives in the four parameters of the pixels where the
// derivatives may be nonzero, those a line cuts, packed in the pixels' order: d[parameter][c]
// and r[c] of the c-th of them. The others add zeros to the normal equations.
struct Jacobian {
    double d[4][kPixels];
    double r[kPixels];
    int cuts;
};

// Residuals over the present pixels of `target` (coverage, or 1 − coverage for a notch), absent
// ones 0, centre included; their sum of squares. With `jac`, also their derivatives, from the
// chords the two lines cut: moving the apex
// moves both lines out by n·d, so the area grows by each chord's length times that; turning a
// line about the apex moves its chord's points at distance s along it by −s, so the area
// changes by −length × the chord middle's distance from the apex. Forward differences took
// four more evaluations an iteration.
double Residuals(const double target[kPixels], const bool present[kPixels], const Params& q, double* r,
                 Jacobian* jac = nullptr) {
    const Model m = ModelOf(q);
    double cost = 0.0;
    if (jac) jac->cuts = 0;
    for (int k = 0; k < kPixels; ++k) {
        const double i = kOffsets.x[k], j = kOffsets.y[k];
        const bool counted = present[k];
        double area = 0.0;
        if (counted) area = AreaAt(m, i, j, 0.0);
        r[k] = counted ? area - target[k] : 0.0;
        cost += r[k] * r[k];
        if (!jac || !(counted && area > 0.0 && area < 1.0)) continue;
        double d[4] = {0.0, 0.0, 0.0, 0.0};
        const CutLine a{m.a.nx, m.a.ny, m.a.o - m.a.nx * i - m.a.ny * j}, b{m.b.nx, m.b.ny, m.b.o - m.b.nx * i - m.b.ny * j};
        // The apex relative to this pixel's centre.
        const double px = q.px - i, py = q.py - j;
        double lo, hi;
        if (LineSpan(a, b, true, &lo, &hi)) {
            const double length = hi - lo, middle = 0.5 * (lo + hi) - (-a.ny * px + a.nx * py);
            d[0] += length * a.nx, d[1] += length * a.ny, d[2] = -length * middle;
        }
        if (LineSpan(b, a, true, &lo, &hi)) {
            const double length = hi - lo, middle = 0.5 * (lo + hi) - (-b.ny * px + b.nx * py);
            d[0] += length * b.nx, d[1] += length * b.ny, d[3] = -length * middle;
        }
        for (int p = 0; p < 4; ++p) jac->d[p][jac->cuts] = d[p];
        jac->r[jac->cuts++] = r[k];
    }
    return cost;
}

// Residuals' sum of squares over the 5 × 5 window alone, stopping once it passes `enough`: the
// same sum, as the pixels outside it add zeros. Of the 24 starts seldom one is worth refining;
// on the 16 px glyph their sums over all 49 pixels were 45 % of the wedge fits' instructions.
double StartCost(const double target[kPixels], const bool present[kPixels], const Params& q, double enough) {
    const Model m = ModelOf(q);
    double cost = 0.0;
    for (int j = -2; j <= 2; ++j) {
        for (int i = -2; i <= 2; ++i) {
            const int k = kCentre + j * kSide + i;
            if (!present[k]) continue;
            const double r = AreaAt(m, kOffsets.x[k], kOffsets.y[k], 0.0) - target[k];
            cost += r * r;
            if (cost > enough) return cost;
        }
    }
    return cost;
}

// Solves the 4 × 4 system a x = b by Gaussian elimination with partial pivoting; false when singular.
bool Solve4(double a[4][4], double b[4], double* x) {
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int row = col + 1; row < 4; ++row)
            if (std::fabs(a[row][col]) > std::fabs(a[pivot][col])) pivot = row;
        if (std::fabs(a[pivot][col]) < 1e-300) return false;
        std::swap(a[pivot], a[col]);
        std::swap(b[pivot], b[col]);
        for (int row = col + 1; row < 4; ++row) {
            const double f = a[row][col] / a[col][col];
            for (int k = col; k < 4; ++k) a[row][k] -= f * a[col][k];
            b[row] -= f * b[col];
        }
    }
    for (int row = 3; row >= 0; --row) {
        double v = b[row];
        for (int k = row + 1; k < 4; ++k) v -= a[row][k] * x[k];
        x[row] = v / a[row][row];
    }
    return true;
}

// Least squares from q, given up as hopeless (see kHopeless and kStalled) where far above `most`,
// the largest cost that may be taken; the cost at the end, its residuals in `out`.
double Refine(const double target[kPixels], const bool present[kPixels], double most, Params& q, double* out) {
    // Two sets of residuals and derivatives, the current one and the trial, swapped on success.
    double residuals[2][kPixels];
    Jacobian jacobians[2];
    double* r = residuals[0];
    Jacobian* jac = &jacobians[0];
    double cost = Residuals(target, present, q, r, jac), lambda = 1e-3, before = cost;
    for (int it = 0; it < kIterations && cost > 1e-12; ++it) {
        // A fit still far from what would be taken after a few steps seldom gets there.
        if (it == kHopeless && cost > kHopeFactor * most) break;
        if (it >= kStalled && cost > kStallFactor * most && before - cost < kStallGain * cost) break;
        before = cost;
        // The normal equations' sums, each over the cut pixels in their order, all in one pass.
        double a[4][4] = {}, g[4] = {0.0, 0.0, 0.0, 0.0};
        for (int c = 0; c < jac->cuts; ++c) {
            const double d[4] = {jac->d[0][c], jac->d[1][c], jac->d[2][c], jac->d[3][c]};
            for (int k = 0; k < 4; ++k) {
                g[k] -= d[k] * jac->r[c];
                for (int l = 0; l <= k; ++l) a[k][l] += d[k] * d[l];
            }
        }
        for (int k = 0; k < 4; ++k)
            for (int l = 0; l < k; ++l) a[l][k] = a[k][l];
        bool improved = false, settled = false;
        for (int tries = 0; tries < 6 && !improved; ++tries) {
            double damped[4][4], rhs[4], step[4];
            for (int k = 0; k < 4; ++k) {
                rhs[k] = g[k];
                for (int l = 0; l < 4; ++l) damped[k][l] = a[k][l] + (k == l ? lambda * (a[k][k] + 1e-9) : 0.0);
            }
            if (!Solve4(damped, rhs, step)) break;
            Params trial = q;
            // Apex moves beyond a pixel a step, or turns beyond half a right angle, overshoot.
            for (double& v : step) v = std::max(-0.75, std::min(0.75, v));
            trial.px += step[0], trial.py += step[1];
            Turn(trial.ax, trial.ay, step[2]);
            Turn(trial.bx, trial.by, step[3]);
            double* rt = r == residuals[0] ? residuals[1] : residuals[0];
            Jacobian* jt = jac == &jacobians[0] ? &jacobians[1] : &jacobians[0];
            const double trialCost = Residuals(target, present, trial, rt, jt);
            if (trialCost < cost) {
                const bool flat = cost - trialCost < kFlatCost * cost;
                q = trial;
                r = rt;
                jac = jt;
                cost = trialCost;
                lambda *= 0.3;
                improved = true;
                settled = flat;
            } else {
                lambda *= 10.0;
            }
        }
        if (!improved || settled) break;
    }
    std::copy(r, r + kPixels, out);
    return cost;
}

// The shift of both lines that makes the centre's area `area`, to within `tolerance` of it, by
// false position with the Illinois halving.
double MatchCentre(const Model& m, double area, double tolerance) {
    // The area is 0 up to the shift that takes either line off the square's far corner, and 1
    // from the one that takes both past its near corner.
    const double ha = m.ha, hb = m.hb;
    double lo = std::max(-ha - m.a.o, -hb - m.b.o), hi = std::max(ha - m.a.o, hb - m.b.o), flo = -area, fhi = 1.0 - area;
    int side = 0;
    double t = 0.0;
    for (int it = 0; it < 60 && hi - lo > 1e-15; ++it) {
        t = (lo * fhi - hi * flo) / (fhi - flo);
        if (!(t > lo && t < hi)) t = 0.5 * (lo + hi);
        const double f = AreaAt(m, 0.0, 0.0, t) - area;
        if (std::fabs(f) <= tolerance) break;
        if (f < 0.0) {
            lo = t, flo = f;
            if (side == -1) fhi *= 0.5;
            side = -1;
        } else {
            hi = t, fhi = f;
            if (side == 1) flo *= 0.5;
            side = 1;
        }
    }
    return t;
}

// False when, in a 3 × 3 neighbour of the centre, one of the wedge's area and the target is empty
// (full) to within half an 8-bit level while the other is kSettledGap or more from it. Notches only:
// a thin notch's gap fitted a pixel low, leaving the full pixels above it full (17/255 of them out)
// and the full ones below cut, had its window within RMS 0.04 and was 0.60 px off; the right gap
// passes. Rounded tips of real renders break it and are yet best followed by a wedge: on
// FreeType's 25 px Liberation Serif & a tail's end, whose wedge pokes 0.7 px into an empty
// pixel, was 0.12 px off with the wedge and 0.34 with the gradient's line in its place.
bool AgreesOnEmptyAndFull(const Model& m, const double target[kPixels], const bool present[kPixels]) {
    constexpr double kLevel = 0.5 / 255.0;
    for (int k = 0; k < kPixels; ++k) {
        if (!present[k] || !InRing(k, 1) || k == kCentre) continue;
        const double area = AreaAt(m, Column(k), Row(k), 0.0), c = target[k];
        const auto apart = [](double p, double q) { return p <= kLevel && q >= kSettledGap; };
        if (apart(area, c) || apart(c, area) || apart(1.0 - area, 1.0 - c) || apart(1.0 - c, 1.0 - area)) return false;
    }
    return true;
}

// FitWedge, or with `corners` FitCornerWedge.
Wedge FitAnyWedge(const CoverageView& view, int32_t x, int32_t y, double gx, double gy, double limit, bool corners) {
    Wedge best{{1.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, false, 2.0};
    const auto at = [&](int32_t xx, int32_t yy) {
        return CleanCoverage(CoverageAt(view, xx, yy));
    };
    // An acute tip near the centre covers little of the 5 × 5 window, a notch leaves little of it
    // out: on the accuracy table's tips and notches 96% of the wedges taken had at most 8 pixels'
    // worth, while the curves of small glyphs, which no wedge fits, and noise have 8 to 12. Tried
    // first: it rules out nearly all the noise the 3 × 3 window's bound leaves.
    double inside = 0.0, outsideMass = 0.0;
    for (int32_t yy = std::max(0, y - 2); yy <= std::min(view.height - 1, y + 2); ++yy) {
        for (int32_t xx = std::max(0, x - 2); xx <= std::min(view.width - 1, x + 2); ++xx) {
            const double c = at(xx, yy);
            inside += c, outsideMass += 1.0 - c;
            // Both sums only grow: once both pass the bound, the rest cannot bring either back.
            if (inside > kThinMass && outsideMass > kThinMass) return best;
        }
    }
    bool present[kPixels];
    double coverage[kPixels], outside[kPixels];
    int near = 0, middle = 0, all = 0;
    double middleCoverage[5][5], nearCoverage[3][3];
    bool middlePresent[5][5], nearPresent[3][3];
    for (int k = 0; k < kPixels; ++k) {
        const int32_t xx = x + Column(k), yy = y + Row(k);
        present[k] = xx >= 0 && xx < view.width && yy >= 0 && yy < view.height;
        coverage[k] = present[k] ? at(xx, yy) : 0.0;
        outside[k] = 1.0 - coverage[k];
        near += present[k] && k != kCentre && InRing(k, 1);
        middle += present[k] && k != kCentre && InRing(k, 2);
        all += present[k] && k != kCentre;
        if (InRing(k, 2)) {
            middleCoverage[Row(k) + 2][Column(k) + 2] = coverage[k];
            middlePresent[Row(k) + 2][Column(k) + 2] = present[k];
        }
        if (InRing(k, 1)) {
            nearCoverage[Row(k) + 1][Column(k) + 1] = coverage[k];
            nearPresent[Row(k) + 1][Column(k) + 1] = present[k];
        }
    }
    if (near == 0) return best;
    // Each polarity by itself: what the 3 × 3 window's bound passes the 5 × 5 window's may still
    // rule out. A polarity ruled out has no start made or refined, its refining slots going to
    // the other's starts: on the 16 px glyph a call took 9 % fewer instructions. Then the valleys
    // of the whole window, whose RMS the wedge must meet too: a stroke's curve that the 5 × 5
    // window sees as one rising and falling run may cross its outer rows and columns twice.
    // Outlines unchanged, as they must be; 11 % fewer instructions a call on the 32 px glyph,
    // 5 % on the 64 px one, 1 % more on the 16 and 24 px ones, where it never rules one out.
    bool open[2];
    for (int polarity = 0; polarity < 2; ++polarity)
        open[polarity] = !WedgeCannotFit(nearCoverage, nearPresent, limit * limit * near, polarity == 1) &&
                         !WideWedgeCannotFit(middleCoverage, middlePresent, limit * limit * middle, polarity == 1) &&
                         !WedgeValleysCannotFit(coverage, present, kSide, limit * limit * all, polarity == 1);
    if (!open[0] && !open[1]) return best;
    // Starts: the tip's axis along the gradient, the notch's against it, the apex where the
    // centre's area comes out right.
    // Half the opening of a start, as its cosine and sine: 15°, 30° and 60° tips.
    const double turns[kTurns][2] = {{0.13052619222005157, 0.99144486137381038},
                                     {0.25881904510252074, 0.96592582628906831},
                                     {0.5, 0.86602540378443865}};
    const double across[kAcross] = {0.0, -0.35, 0.35};
    struct Start {
        Params q;
        double cost;
        bool notch;
        int order;
    };
    Start starts[kStarts];
    // Starts costing more are not refined; their order among themselves does not matter.
    const double startLimit = kStartLimit * kStartLimit * (middle + 1);
    double r[kPixels];
    // Each polarity's axes: the gradient's, and the main axis of what the tip covers (the notch
    // leaves out) in the 5 × 5 window, pointing from its middle through the centre: in a gap
    // thinner than a pixel the gradient points across it.
    double axes[2][kAxes][2] = {};
    for (int polarity = 0; polarity < 2; ++polarity) {
        if (!open[polarity]) continue;  // no start of it is made
        const double* mass = polarity ? outside : coverage;
        double total = 0.0, mx = 0.0, my = 0.0;
        for (int k = 0; k < kPixels; ++k)
            if (present[k] && InRing(k, 2)) total += mass[k], mx += mass[k] * Column(k), my += mass[k] * Row(k);
        if (total > 0.0) mx /= total, my /= total;
        double sxx = 0.0, sxy = 0.0, syy = 0.0;
        for (int k = 0; k < kPixels; ++k) {
            if (!present[k] || !InRing(k, 2)) continue;
            const double dx = Column(k) - mx, dy = Row(k) - my;
            sxx += mass[k] * dx * dx, sxy += mass[k] * dx * dy, syy += mass[k] * dy * dy;
        }
        double ex, ey;
        MainAxis(sxx, sxy, syy, ex, ey);
        const double length = std::sqrt(ex * ex + ey * ey);
        if (length > 0.0) {
            ex /= length, ey /= length;
        } else {
            ex = polarity ? -gx : gx, ey = polarity ? -gy : gy;
        }
        if (ex * -mx + ey * -my < 0.0) ex = -ex, ey = -ey;
        axes[polarity][0][0] = polarity ? -gx : gx, axes[polarity][0][1] = polarity ? -gy : gy;
        axes[polarity][1][0] = ex, axes[polarity][1][1] = ey;
    }
    // The start of polarity `notch` about the given axis, its apex `side` across it, half
    // opened by the turn of cosine c and sine sn.
    const auto startAt = [&](bool notch, int axis, double side, double c, double sn, int order, double enough) {
        const double ux = axes[notch][axis][0], uy = axes[notch][axis][1];
        // The axis turned back and forth by half the opening.
        Params q{-side * uy, side * ux, ux * c + uy * sn, -ux * sn + uy * c, ux * c - uy * sn, ux * sn + uy * c};
        const double shift = MatchCentre(ModelOf(q), notch ? outside[kCentre] : coverage[kCentre], kStartTolerance);
        // Both lines moved out by `shift`: the apex moves along the axis by shift / cos(turn).
        const double along = shift / c;
        q.px += along * ux, q.py += along * uy;
        return Start{q, StartCost(notch ? outside : coverage, present, q, enough), notch, order};
    };
    // Only the kRefined least costs are refined: a start's sum stops once it passes the kRefined'th
    // least whole one so far, which ranks it below those, as its whole sum would: the same
    // wedges, 1 % fewer instructions a call on a 24 px 'l'.
    double least[kRefined];
    std::fill(least, least + kRefined, startLimit);
    const auto keep = [&](double cost) {
        if (!(cost <= least[kRefined - 1])) return;
        int k = kRefined - 1;
        for (; k > 0 && cost < least[k - 1]; --k) least[k] = least[k - 1];
        least[k] = cost;
    };
    int made = 0;
    for (int s = 0; s < kStarts && !corners; ++s) {
        const bool notch = s >= kStarts / 2;
        if (!open[notch]) continue;
        const int index = s % (kStarts / 2);
        // The gradient's axis with every apex across it, the main axis with the apex on it.
        const int axis = index < kTurns * kAcross ? 0 : 1;
        const double side = axis == 0 ? across[index / kTurns] : 0.0;
        starts[made] = startAt(notch, axis, side, turns[index % kTurns][0], turns[index % kTurns][1], s, least[kRefined - 1]);
        keep(starts[made++].cost);
    }
    // Ties in the order made: the same choice on every library's sort, without the buffer a
    // stable sort allocates.
    std::sort(starts, starts + made,
              [](const Start& p, const Start& q) { return p.cost < q.cost || (p.cost == q.cost && p.order < q.order); });
    Wedge wide = best;
    // Refines start s, kept in `best` where acute, in `wide` where a corner, when it explains the
    // window better than the one kept there.
    const auto refine = [&](Start s) {
        const double* target = s.notch ? outside : coverage;
        // Judged before the centre's area is matched: a tip's pixel holds a few 255ths, whose
        // rounding moves the matched apex enough to favour a wedge pointing elsewhere.
        const double allCost = Refine(target, present, limit * limit * (all + 1), s.q, r);
        double nearCost = 0.0, middleCost = 0.0;
        for (int k = 0; k < kPixels; ++k) {
            if (InRing(k, 2)) middleCost += r[k] * r[k];
            if (InRing(k, 1)) nearCost += r[k] * r[k];
        }
        // Over the 3 × 3 and 5 × 5 windows, the centre included, as the wedge bounds count, and
        // over the whole window.
        const double rms = std::sqrt(std::max(std::max(nearCost / near, middleCost / middle), allCost / all));
        // Beyond the limit it is not taken: the centre's match and the checks are not paid.
        if ((!(rms < best.rms) && !(rms < wide.rms)) || rms > limit) return;
        Model m = ModelOf(s.q);
        const double t = MatchCentre(m, target[kCentre], kTolerance);
        m.a.o += t, m.b.o += t;
        const double det = m.a.nx * m.b.ny - m.a.ny * m.b.nx;
        const double cosine = m.a.nx * m.b.nx + m.a.ny * m.b.ny;
        if (std::fabs(det) < 1e-9 || cosine > kCornerCosine) return;
        const double apexX = (m.a.o * m.b.ny - m.b.o * m.a.ny) / det, apexY = (m.a.nx * m.b.o - m.b.nx * m.a.o) / det;
        if (!(std::fabs(apexX) <= kApexReach && std::fabs(apexY) <= kApexReach)) return;
        const bool corner = cosine > kWidestCosine;
        Wedge& kept = corner ? wide : best;
        if (!(rms < kept.rms)) return;
        if (s.notch && !AgreesOnEmptyAndFull(m, target, present)) return;
        if (s.notch) {
            kept = {{-m.a.nx, -m.a.ny, -m.a.o}, {-m.b.nx, -m.b.ny, -m.b.o}, true, rms};
        } else {
            kept = {m.a, m.b, false, rms};
        }
    };
    if (!corners) {
        for (int rank = 0; rank < std::min(kRefined, made) && starts[rank].cost <= startLimit; ++rank) refine(starts[rank]);
        return best;
    }
    // The best of the right-angled starts, about either axis as above.
    Start corner{};
    corner.cost = 1e300;
    for (int s = 0; s < kCornerStarts; ++s) {
        if (!open[s >= kCornerStarts / 2]) continue;
        // Its sum stops once past the least so far, which it then cannot replace.
        const Start start = startAt(s >= kCornerStarts / 2, s % 2, 0.0, kCornerTurn, kCornerTurn, kStarts + s,
                                    std::min(startLimit, corner.cost));
        if (start.cost < corner.cost) corner = start;
    }
    if (corner.cost <= startLimit) refine(corner);
    return wide;
}

}  // namespace

Wedge FitWedge(const CoverageView& view, int32_t x, int32_t y, double gx, double gy, double limit) {
    return FitAnyWedge(view, x, y, gx, gy, limit, false);
}

Wedge FitCornerWedge(const CoverageView& view, int32_t x, int32_t y, double gx, double gy, double limit) {
    return FitAnyWedge(view, x, y, gx, gy, limit, true);
}

int WedgePieces(const Wedge& wedge, OutlineSegment* pieces, EdgeLine* lines) {
    // A tip's outline is each line's piece inside the other; a notch's, each one's piece outside.
    const bool tip = !wedge.notch;
    const bool hasA = LinePiece(wedge.first, wedge.second, tip, &pieces[0]);
    const bool hasB = LinePiece(wedge.second, wedge.first, tip, &pieces[hasA ? 1 : 0]);
    const int count = int{hasA} + int{hasB};
    if (count == 0) return 0;
    const CutLine& kept = hasA ? wedge.first : wedge.second;
    lines[0] = {static_cast<float>(kept.nx), static_cast<float>(kept.ny), static_cast<float>(kept.o)};
    lines[0].weak = true;
    if (count == 1) return 1;
    lines[0].joint = tip ? EdgeLine::kBoth : EdgeLine::kEither;
    lines[1] = {static_cast<float>(wedge.second.nx), static_cast<float>(wedge.second.ny), static_cast<float>(wedge.second.o)};
    lines[1].weak = true;
    return 2;
}

}  // namespace sdfgen
