// Levenberg–Marquardt on (angle, middle, width) from five starts; areas from the square's cuts, a
// stripe's being the difference of its two half-planes', and their derivatives from the cuts'
// chords. The normal is turned by the tangent of each step, so no sine or cosine is computed.

#include "subpixel_stripe.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "subpixel_area.h"
#include "subpixel_axis.h"

namespace sdfgen {

namespace {

constexpr int kStarts = 6;
constexpr int kIterations = 12;
constexpr int kRefined = 2;
constexpr double kStartLimit = 0.3;  // RMS coverage residual of a start worth refining
// Centres within this of full or empty also start from the covered mass's axis: a thin ring's
// 254/255 pixel at the edge of its stroke, whose centred starts were all over kStartLimit, fitted
// no stripe and was 0.12 px off. In all pixels that start took a star's concave corner for a
// stripe, which the corners place better.
constexpr double kMassEnd = 0.02;
// Steps this small move the stripe's lines by less than their float coordinates resolve.
constexpr double kSmallestStep = 1e-7;
// A step that lowers the cost by less than this fraction of it ends the refinement.
constexpr double kFlatCost = 1e-9;
// A refinement whose step lowered the cost by less than this fraction of it ends when its cost is
// still this much above the caller's useful one: the steps after it shrink, so that even a
// series shrinking by 0.99 a step lowers the cost by under a tenth more, and a cost over 1 / 0.9
// of the useful one stays above it. On the 24 px glyph the stripe refinements ran 5 to 12
// iterations, the last half changing its RMS by under 1e-4. Of the 11,000 refinements of the
// accuracy classes' shapes and the sample glyphs, none that ended within the useful cost took
// such a step above 1.00002 times it; 1.12 instead of 1.21 times spared a tenth of the glyphs'
// stripe steps, the outlines unchanged.
constexpr double kSettledCost = 1e-3;
constexpr double kUselessCost = 1.12;
// Steps shrinking by at most this ratio, within this fraction of their size from the last step
// times it, are a run of linear convergence.
constexpr double kSteadyRatio = 0.6;
constexpr double kSteadyTolerance = 0.05;

// The offset of the window's column (row) k from the centre's.
constexpr double kOffset[3] = {-1.0, 0.0, 1.0};

// A stripe's unit normal, its middle's offset along it and its width.
struct Params {
    double nx, ny, middle, width;
};

// Residuals of the 9 pixels (absent ones 0) for the stripe p; their sum of squares. With `jac`,
// also each residual's derivatives in the normal's angle, the middle and the width,
// jac[parameter][pixel]: from the chords of the stripe's two lines, where forward differences took
// three more evaluations.
// Without `jac` the sum stops once it passes `enough`, the residuals after that pixel unset.
// Compiled apart with and without the derivatives, which the starts do without: the refinements'
// evaluations then test neither `jac` nor `enough` at each pixel.
template <bool kDerivatives>
double ResidualsOf(const double c[3][3], const bool present[3][3], const Params& p, double* r, double (*jac)[9],
                   double enough) {
    const double nx = p.nx, ny = p.ny;
    const SquareCuts cuts(nx, ny);
    const double low = p.middle - 0.5 * p.width, high = p.middle + 0.5 * p.width;
    double cost = 0.0;
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            const int k = j * 3 + i;
            double v = 0.0, turn = 0.0, move = 0.0, widen = 0.0;
            if (present[j][i]) {
                // A pixel's offsets move against its centre's shift along the normal as it turns.
                // Its offsets from the centre come from a table, not converted at each pixel.
                const double di = kOffset[i], dj = kOffset[j];
                const double shift = nx * di + ny * dj, slide = nx * dj - ny * di;
                if constexpr (kDerivatives) {
                    const SquareCut upper = cuts.At(high - shift), lower = cuts.At(low - shift);
                    v = upper.area - lower.area - c[j][i];
                    turn = upper.length * (-slide - upper.middle) - lower.length * (-slide - lower.middle);
                    move = upper.length - lower.length;
                    widen = 0.5 * (upper.length + lower.length);
                } else {
                    v = cuts.Area(high - shift) - cuts.Area(low - shift) - c[j][i];
                }
            }
            r[k] = v;
            cost += v * v;
            if constexpr (kDerivatives) {
                jac[0][k] = turn, jac[1][k] = move, jac[2][k] = widen;
            } else if (cost > enough) {
                return cost;
            }
        }
    }
    return cost;
}

// ResidualsOf with the derivatives into `jac`, or without them where it is null.
double Residuals(const double c[3][3], const bool present[3][3], const Params& p, double* r, double (*jac)[9] = nullptr,
                 double enough = std::numeric_limits<double>::infinity()) {
    return jac ? ResidualsOf<true>(c, present, p, r, jac, enough) : ResidualsOf<false>(c, present, p, r, jac, enough);
}

// Solves the 3 × 3 system a x = b by Cramer's rule; false when singular.
bool Solve3(const double a[3][3], const double b[3], double* x) {
    // Each determinant from its nine entries, a with column k replaced by b read in place, where
    // copying it cost 1.3 % of a 16 px glyph's call.
    const auto det = [](double m00, double m01, double m02, double m10, double m11, double m12, double m20, double m21,
                        double m22) {
        return m00 * (m11 * m22 - m12 * m21) - m01 * (m10 * m22 - m12 * m20) + m02 * (m10 * m21 - m11 * m20);
    };
    const double d = det(a[0][0], a[0][1], a[0][2], a[1][0], a[1][1], a[1][2], a[2][0], a[2][1], a[2][2]);
    if (std::fabs(d) < 1e-300) return false;
    x[0] = det(b[0], a[0][1], a[0][2], b[1], a[1][1], a[1][2], b[2], a[2][1], a[2][2]) / d;
    x[1] = det(a[0][0], b[0], a[0][2], a[1][0], b[1], a[1][2], a[2][0], b[2], a[2][2]) / d;
    x[2] = det(a[0][0], a[0][1], b[0], a[1][0], a[1][1], b[1], a[2][0], a[2][1], b[2]) / d;
    return true;
}

// The stroke along the main axis of the window's covered mass, through its middle, as wide as the
// mass over the window's 3 px.
Params MassStart(const double c[3][3], const bool present[3][3]) {
    double mass = 0.0, middleX = 0.0, middleY = 0.0;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            if (present[j][i]) mass += c[j][i], middleX += c[j][i] * (i - 1), middleY += c[j][i] * (j - 1);
    if (!(mass > 0.0)) return {1.0, 0.0, 0.0, 1.0};
    middleX /= mass, middleY /= mass;
    double sxx = 0.0, sxy = 0.0, syy = 0.0;
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            if (!present[j][i]) continue;
            const double dx = i - 1 - middleX, dy = j - 1 - middleY;
            sxx += c[j][i] * dx * dx, sxy += c[j][i] * dx * dy, syy += c[j][i] * dy * dy;
        }
    }
    double ex, ey;
    MainAxis(sxx, sxy, syy, ex, ey);
    const double length = std::sqrt(ex * ex + ey * ey);
    if (!(length > 0.0)) return {1.0, 0.0, 0.0, 1.0};
    const double nx = -ey / length, ny = ex / length;
    return {nx, ny, nx * middleX + ny * middleY, std::fmax(0.3, std::fmin(2.0, mass / 3.0))};
}

}  // namespace

Stripe FitStripe(const double c[3][3], const bool present[3][3], double nx, double ny, double offset, double useful) {
    Params best{1.0, 0.0, 0.0, 0.0};
    double bestCost = 1e30;
    // A stroke 1.3 px wide inside the line, then centred stripes at four angles, and in a nearly
    // full or empty pixel the stroke along the covered mass (MassStart).
    const bool massStart = std::min(c[1][1], 1.0 - c[1][1]) <= kMassEnd;
    const double diagonal = std::sqrt(0.5), width = std::fmax(0.05, c[1][1]);
    const Params starts[kStarts] = {{nx, ny, offset - 0.65, 1.3},
                                    {1.0, 0.0, 0.0, width},
                                    {diagonal, diagonal, 0.0, width},
                                    {0.0, 1.0, 0.0, width},
                                    {-diagonal, diagonal, 0.0, width},
                                    massStart ? MassStart(c, present) : Params{1.0, 0.0, 0.0, width}};
    int count = 0;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) count += present[j][i];
    const double uselessCost = kUselessCost * useful * useful * count;
    // Only the two best starts, and only when near a stripe already, are refined: noise, which no
    // stripe explains, then costs 5 evaluations instead of about 300.
    // A start's sum past this is above kStartLimit whatever its remaining pixels add, and is
    // not refined: its partial sum ranks it as well as its whole one. On the 16 px glyph the
    // starts took 40 % of the stripe fits' instructions, most of them on starts never refined.
    const double hopeless = kStartLimit * kStartLimit * count * (1.0 + 1e-9);
    double r[9], initial[kStarts];
    int order[kStarts];
    for (int start = 0; start < kStarts; ++start) {
        order[start] = start;
        if (start == kStarts - 1 && !massStart) {
            initial[start] = std::numeric_limits<double>::infinity();
            continue;
        }
        initial[start] = std::sqrt(Residuals(c, present, starts[start], r, nullptr, hopeless) / count);
    }
    std::sort(order, order + kStarts, [&](int a, int b) { return initial[a] < initial[b] || (initial[a] == initial[b] && a < b); });
    for (int rank = 0; rank < kRefined; ++rank) {
        const int start = order[rank];
        if (initial[start] > kStartLimit) break;
        Params p = starts[start];
        // The current residuals and derivatives and the trial's, swapped when a step is taken.
        double residuals[2][9], derivatives[2][3][9];
        double* res = residuals[0];
        double(*jac)[9] = derivatives[0];
        double cost = Residuals(c, present, p, res, jac), lambda = 1e-3;
        double last[3] = {0.0, 0.0, 0.0};  // the step accepted last
        for (int it = 0; it < kIterations; ++it) {
            // The normal equations' sums, each over the pixels in their order, all in one pass.
            double a[3][3], g[3] = {0.0, 0.0, 0.0}, s00 = 0.0, s10 = 0.0, s11 = 0.0, s20 = 0.0, s21 = 0.0, s22 = 0.0;
            for (int m = 0; m < 9; ++m) {
                const double j0 = jac[0][m], j1 = jac[1][m], j2 = jac[2][m];
                g[0] -= j0 * res[m], g[1] -= j1 * res[m], g[2] -= j2 * res[m];
                s00 += j0 * j0, s10 += j1 * j0, s11 += j1 * j1, s20 += j2 * j0, s21 += j2 * j1, s22 += j2 * j2;
            }
            a[0][0] = s00, a[1][1] = s11, a[2][2] = s22;
            a[0][1] = a[1][0] = s10, a[0][2] = a[2][0] = s20, a[1][2] = a[2][1] = s21;
            bool improved = false, converged = false, settled = false;
            for (int tries = 0; tries < 8 && !improved && !converged; ++tries) {
                double damped[3][3], step[3];
                for (int k = 0; k < 3; ++k)
                    for (int l = 0; l < 3; ++l) damped[k][l] = a[k][l] + (k == l ? lambda * (a[k][k] + 1e-9) : 0.0);
                if (!Solve3(damped, g, step)) break;
                if (std::fabs(step[0]) < kSmallestStep && std::fabs(step[1]) < kSmallestStep && std::fabs(step[2]) < kSmallestStep) {
                    converged = true;
                    break;
                }
                // Steps shrinking by a steady ratio along one direction converge linearly: a line
                // sliding towards the far corner of a pixel it hardly cuts, whose area there is
                // quadratic in its distance, halves that distance a step. The rest of the series,
                // step × ratio / (1 − ratio), is tried at once.
                if (tries == 0 && it > 0) {
                    const double lastSquared = last[0] * last[0] + last[1] * last[1] + last[2] * last[2];
                    const double ratio = (step[0] * last[0] + step[1] * last[1] + step[2] * last[2]) / lastSquared;
                    double off = 0.0, size = 0.0;
                    for (int k = 0; k < 3; ++k) {
                        off = std::max(off, std::fabs(step[k] - ratio * last[k]));
                        size = std::max(size, std::fabs(step[k]));
                    }
                    if (ratio > 0.0 && ratio <= kSteadyRatio && off <= kSteadyTolerance * size)
                        for (double& v : step) v /= 1.0 - ratio;
                }
                // The normal turned by atan(step[0]): (n + step × tangent) made unit again.
                const double mx = p.nx - step[0] * p.ny, my = p.ny + step[0] * p.nx;
                const double scale = 1.0 / std::sqrt(mx * mx + my * my);
                const Params q{mx * scale, my * scale, p.middle + step[1], std::fmax(1e-3, p.width + step[2])};
                double* rq = res == residuals[0] ? residuals[1] : residuals[0];
                double(*jq)[9] = jac == derivatives[0] ? derivatives[1] : derivatives[0];
                const double trial = Residuals(c, present, q, rq, jq);
                if (trial < cost) {
                    converged = cost - trial < kFlatCost * cost;
                    settled = trial > uselessCost && cost - trial < kSettledCost * cost;
                    std::copy(step, step + 3, last);
                    p = q;
                    res = rq;
                    jac = jq;
                    cost = trial;
                    lambda *= 0.3;
                    improved = true;
                } else {
                    lambda *= 10.0;
                }
            }
            if (!improved || converged || settled || cost < 1e-10) break;
        }
        if (cost < bestCost) bestCost = cost, best = p;
    }
    return {best.nx, best.ny, best.middle - 0.5 * best.width, best.middle + 0.5 * best.width, std::sqrt(bestCost / count)};
}

bool MatchStripe(Stripe& st, double area) {
    const auto covered = [&](double s) {
        return CoveredArea(st.nx, st.ny, st.high + s) - CoveredArea(st.nx, st.ny, st.low - s);
    };
    double lo = -0.5 * (st.high - st.low), hi = 2.0;
    if (covered(hi) < area) return false;
    for (int it = 0; it < 60; ++it) {
        const double mid = 0.5 * (lo + hi);
        (covered(mid) < area ? lo : hi) = mid;
    }
    const double s = 0.5 * (lo + hi);
    st.low -= s, st.high += s;
    const double half = 0.5 * (std::fabs(st.nx) + std::fabs(st.ny));
    return std::fabs(st.low) < half && std::fabs(st.high) < half;
}

}  // namespace sdfgen
