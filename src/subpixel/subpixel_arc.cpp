// The disc's cut of the square by Green's theorem about the disc's centre: each piece of the
// square's boundary inside the disc adds half its cross product, each arc of the circle inside the
// square half r² times its angle. The arcs are shorter than half the circle, so each angle is one
// arctangent of a cross and a dot product; the area's derivatives come from the same walk: the
// radius's is the arcs' length, the centre's the integral of the circle's normal along them,
// which is the rotated difference of their ends.

#include "subpixel_arc.h"

#include <algorithm>
#include <cmath>

#include "subpixel_bounds.h"

namespace sdfgen {

namespace {

constexpr double kPi = 3.14159265358979311600e+00;
constexpr double kPiLow = 1.22464679914735317720e-16;  // π less the double kPi
constexpr double kHalfPi = 1.57079632679489655800e+00;
constexpr double kHalfPiLow = 6.12323399573676603587e-17;

// fdlibm's s_atan.c: atan of the reduced argument about 0, 0.5, 1, 1.5 and ∞, each as a high and a
// low part, and the odd polynomial's coefficients.
constexpr double kAtanHigh[4] = {4.63647609000806093515e-01, 7.85398163397448278999e-01, 9.82793723247329054082e-01,
                                 1.57079632679489655800e+00};
constexpr double kAtanLow[4] = {2.26987774529616870924e-17, 3.06161699786838301793e-17, 1.39033110312309984516e-17,
                                6.12323399573676603587e-17};
constexpr double kAtanCoefficients[11] = {
    3.33333333333329318027e-01,  -1.99999999998764832476e-01, 1.42857142725034663711e-01,  -1.11111104054623557880e-01,
    9.09088713343650656196e-02,  -7.69187620504482999495e-02, 6.66107313738753120669e-02,  -5.83357013379057348645e-02,
    4.97687799461593236017e-02,  -3.65315727442169155270e-02, 1.62858201153657823623e-02};

// Curvatures below this are a straight edge's: a radius of 32 px bends by under 0.002 px over a
// pixel's square.
constexpr double kLeastCurvature = 1.0 / 32.0;
constexpr int kArcIterations = 6;
// Gains in the sum of squares below this (RMS 1e-4 over the window) move the arc by far less than
// the coverage's 8-bit levels resolve.
constexpr double kSmallestGain = 1e-8;
// An arc explaining the window within this RMS is taken as it is: 8-bit levels alone leave 0.0011.
constexpr double kSettled = 0.003;
// Half the square's diagonal, and a little more: a circle this far from a pixel's centre misses its square.
constexpr double kHalfDiagonal = 0.70711;
// The centre's area is matched to this: far below a float's resolution of the circle, and
// reached in one or two of Newton's steps from the offset the last step's derivatives predict.
constexpr double kAreaTolerance = 1e-10;
constexpr double kLastStep = 1e-6;
// The start's curvature is kept within these: on the sample glyphs the arcs settled at 0.1 to
// 0.25, and starts of 0.6 (the level line's curvature said so often) took a step more.
constexpr double kLeastStart = 0.05, kMostStart = 0.35;
// Steps gaining less than this share of the cost, or modelled to, end the fit.
constexpr double kLeastShare = 0.05;

// The square's boundary walked counter-clockwise against the circle: the cross products of its
// pieces inside, and the points where it leaves the disc (exits) and enters it, in order.
struct SquareWalk {
    double cross = 0.0;
    int inside = 0;  // corners inside the disc
    int events = 0;
    double x[8], y[8];
    bool exit[8];
};

void WalkSquare(double cx, double cy, double r, SquareWalk& walk) {
    const double r2 = r * r;
    // Corners relative to the centre, counter-clockwise where y points up.
    const double vx[4] = {-0.5 - cx, 0.5 - cx, 0.5 - cx, -0.5 - cx}, vy[4] = {-0.5 - cy, -0.5 - cy, 0.5 - cy, 0.5 - cy};
    bool in[4];
    for (int k = 0; k < 4; ++k) in[k] = vx[k] * vx[k] + vy[k] * vy[k] <= r2, walk.inside += in[k];
    // A disc holding the four corners holds the square.
    if (walk.inside == 4) return;
    // Side k runs from corner k to k + 1 along (1, 0), (0, 1), (−1, 0), (0, −1): its points are
    // u·d + w·(its normal) with the along coordinate u rising by 1 and w fixed, so a point on it is
    // exact from u alone; the circle crosses its line at u = ±h.
    const double sign[4] = {1.0, 1.0, -1.0, -1.0};
    const auto add = [&](double ax, double ay, double bx, double by) { walk.cross += ax * by - ay * bx; };
    const auto event = [&](double px, double py, bool exit) {
        walk.x[walk.events] = px, walk.y[walk.events] = py, walk.exit[walk.events++] = exit;
    };
    for (int k = 0; k < 4; ++k) {
        const int n = (k + 1) % 4;
        const bool across = k % 2 == 0;  // along x
        const double w = across ? vy[k] : vx[k];
        const double u0 = sign[k] * (across ? vx[k] : vy[k]), u1 = u0 + 1.0;
        // Where both ends are out, the circle crosses the side only if it reaches its line
        // between them: most sides are wholly in or out, and take no square root.
        if (in[k] == in[n] && (in[k] || !(w * w < r2 && u0 < 0.0 && u1 > 0.0))) {
            if (in[k]) walk.cross += vx[k] * vy[n] - vy[k] * vx[n];
            continue;
        }
        const double h = std::sqrt(std::max(0.0, r2 - w * w));
        const auto px = [&](double u) { return across ? sign[k] * u : w; };
        const auto py = [&](double u) { return across ? w : sign[k] * u; };
        if (in[k]) {
            const double u = std::max(u0, std::min(u1, h));
            add(vx[k], vy[k], px(u), py(u));
            event(px(u), py(u), true);
        } else if (in[n]) {
            const double u = std::max(u0, std::min(u1, -h));
            add(px(u), py(u), vx[n], vy[n]);
            event(px(u), py(u), false);
        } else if (h > 0.0 && u0 < -h && h < u1) {
            add(px(-h), py(-h), px(h), py(h));
            event(px(-h), py(-h), false);
            event(px(h), py(h), true);
        }
    }
}

// Calls arc(xa, ya, xb, yb) for each arc of the walked circle inside the square, from the point the
// boundary leaves the disc to the one it enters again, counter-clockwise about the centre.
template <typename Arc>
void ForArcs(const SquareWalk& walk, const Arc& arc) {
    for (int e = 0; e < walk.events; ++e) {
        const int n = (e + 1) % walk.events;
        if (walk.exit[e] && !walk.exit[n]) arc(walk.x[e], walk.y[e], walk.x[n], walk.y[n]);
    }
}

// The point of the circle of radius r about the origin halfway between its points a and b, less
// than half a turn apart.
void Halfway(double ax, double ay, double bx, double by, double r, double& mx, double& my) {
    const double sx = ax + bx, sy = ay + by, scale = r / std::sqrt(sx * sx + sy * sy);
    mx = sx * scale, my = sy * scale;
}

// A pixel's coverage by an arc and its derivatives in the edge's offset, its normal's angle and
// its curvature.
struct ArcCut {
    double area, offset, angle, curve;
};

// The arc through offset·(nx, ny) normal to (nx, ny), of curvature k (> 0 a disc, < 0 a hole),
// cutting the square of the pixel (i, j) from the centre: its centre is (offset − 1/k)·(nx, ny).
ArcCut CutAt(double nx, double ny, double k, double offset, int i, int j) {
    const double m = offset - 1.0 / k, r = 1.0 / std::fabs(k), sigma = k > 0.0 ? 1.0 : -1.0;
    const double cx = m * nx - i, cy = m * ny - j, d2 = cx * cx + cy * cy;
    // Squares the circle passes by, beyond half their diagonal, are wholly in or out: the walk's
    // own answer, without its square roots and arctangent (most of the window's).
    const double outer = r + kHalfDiagonal, inner = r - kHalfDiagonal;
    if (d2 >= outer * outer) return {k > 0.0 ? 0.0 : 1.0, 0.0, 0.0, 0.0};
    if (d2 <= inner * inner) return {k > 0.0 ? 1.0 : 0.0, 0.0, 0.0, 0.0};
    const DiscCut d = DiscInSquare(cx, cy, r);
    const double alongNormal = d.dx * nx + d.dy * ny, alongTangent = d.dy * nx - d.dx * ny;
    return {k > 0.0 ? d.area : 1.0 - d.area, sigma * alongNormal, sigma * m * alongTangent,
            sigma * (alongNormal - sigma * d.dr) / (k * k)};
}

// One evaluation of the fit: the offset matching the centre's coverage, the neighbours' residuals
// and their derivatives in the angle and the curvature, the offset following.
struct ArcProbe {
    double nx, ny, k, offset, cost;
    double byAngle, byCurve;  // the offset's derivatives, the centre's area held
    double residuals[8], slopes[8][2];
};

// The offset at which the arc covers `area` of the centre pixel: Newton's steps kept inside a
// bracket the area crosses. Over [−1, 1] it rises from 0 to 1 for radii of 1.5 px and more.
bool MatchOffset(double nx, double ny, double k, double area, double& offset, ArcCut& centre) {
    double lo = -1.0, hi = 1.0;
    for (int it = 0; it < 60; ++it) {
        centre = CutAt(nx, ny, k, offset, 0, 0);
        const double f = centre.area - area;
        if (std::fabs(f) <= kAreaTolerance) return centre.offset > 0.0;
        if (f < 0.0) {
            lo = offset;
        } else {
            hi = offset;
        }
        if (hi - lo <= 1e-15) break;
        double next = centre.offset > 0.0 ? offset - f / centre.offset : 0.5 * (lo + hi);
        const bool newton = next > lo && next < hi;
        offset = newton ? next : 0.5 * (lo + hi);
        // Newton's step from within kLastStep leaves about its square: within kAreaTolerance
        // without evaluating again, the derivatives those of a point 1e-6 away.
        if (newton && std::fabs(f) <= kLastStep) return true;
    }
    centre = CutAt(nx, ny, k, offset, 0, 0);
    return centre.offset > 0.0;
}

bool Probe(const Window& w, double nx, double ny, double k, double offset, ArcProbe& p) {
    p.nx = nx, p.ny = ny, p.k = k, p.offset = offset, p.cost = 0.0;
    ArcCut centre;
    if (!MatchOffset(nx, ny, k, w.c[1][1], p.offset, centre)) return false;
    const double byAngle = -centre.angle / centre.offset, byCurve = -centre.curve / centre.offset;
    p.byAngle = byAngle, p.byCurve = byCurve;
    int n = 0;
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            if (i == 0 && j == 0) continue;
            double r = 0.0, sa = 0.0, sk = 0.0;
            if (w.present[j + 1][i + 1]) {
                const ArcCut cut = CutAt(nx, ny, k, p.offset, i, j);
                r = cut.area - w.c[j + 1][i + 1];
                sa = cut.angle + cut.offset * byAngle;
                sk = cut.curve + cut.offset * byCurve;
            }
            p.residuals[n] = r, p.slopes[n][0] = sa, p.slopes[n][1] = sk;
            ++n;
            p.cost += r * r;
        }
    }
    return true;
}

}  // namespace

double ArcTangent(double x) {
    if (x != x) return x;
    const bool negative = x < 0.0;
    double a = std::fabs(x);
    int id = -1;
    if (a >= 7.3786976294838206464e19) return negative ? -(kAtanHigh[3] + kAtanLow[3]) : kAtanHigh[3] + kAtanLow[3];  // 2^66
    if (a < 0.4375) {
        if (a < 7.450580596923828125e-9) return x;  // 2^−27: atan(x) rounds to x
    } else if (a < 1.1875) {
        if (a < 0.6875) {
            id = 0, a = (2.0 * a - 1.0) / (2.0 + a);
        } else {
            id = 1, a = (a - 1.0) / (a + 1.0);
        }
    } else if (a < 2.4375) {
        id = 2, a = (a - 1.5) / (1.0 + 1.5 * a);
    } else {
        id = 3, a = -1.0 / a;
    }
    const double* t = kAtanCoefficients;
    const double z = a * a, w = z * z;
    // The odd and even halves of the polynomial, in w = a⁴.
    const double s1 = z * (t[0] + w * (t[2] + w * (t[4] + w * (t[6] + w * (t[8] + w * t[10])))));
    const double s2 = w * (t[1] + w * (t[3] + w * (t[5] + w * (t[7] + w * t[9]))));
    if (id < 0) return negative ? -(a - a * (s1 + s2)) : a - a * (s1 + s2);
    const double r = kAtanHigh[id] - ((a * (s1 + s2) - kAtanLow[id]) - a);
    return negative ? -r : r;
}

double ArcTangent2(double y, double x) {
    if (x != x || y != y) return x + y;
    if (x == 0.0 && y == 0.0) return std::signbit(x) ? (std::signbit(y) ? -kPi : kPi) : y;
    const double ax = std::fabs(x), ay = std::fabs(y);
    // The angle within the first quadrant, from the smaller over the larger component.
    double a = ay <= ax ? ArcTangent(ay / ax) : kHalfPi - (ArcTangent(ax / ay) - kHalfPiLow);
    if (std::signbit(x)) a = kPi - (a - kPiLow);
    return std::signbit(y) ? -a : a;
}

double ArcSine(double x) { return ArcTangent2(x, std::sqrt((1.0 - x) * (1.0 + x))); }

DiscCut DiscInSquare(double cx, double cy, double r) {
    SquareWalk walk;
    WalkSquare(cx, cy, r, walk);
    if (walk.events == 0) return {walk.inside == 4 ? 1.0 : 0.0, 0.0, 0.0, 0.0};
    double angle = 0.0, dx = 0.0, dy = 0.0;
    ForArcs(walk, [&](double ax, double ay, double bx, double by) {
        angle += ArcTangent2(ax * by - ay * bx, ax * bx + ay * by);
        dx += by - ay, dy += ax - bx;
    });
    const double area = 0.5 * (walk.cross + r * r * angle);
    return {std::max(0.0, std::min(1.0, area)), dx, dy, r * angle};
}

int DiscChords(double cx, double cy, double r, int most, OutlineSegment* chords) {
    SquareWalk walk;
    WalkSquare(cx, cy, r, walk);
    int arcs = 0;
    ForArcs(walk, [&](double, double, double, double) { ++arcs; });
    if (arcs == 0) return 0;
    // Two arcs (the circle cuts two corners of the square) take half as many chords each; more
    // than two need a radius below √2 / 2 ... under 1.5 px, one chord each.
    const int each = arcs == 1 ? most : (arcs == 2 ? most / 2 : 1);
    int count = 0;
    const auto toSquare = [](double v) { return static_cast<float>(std::max(-0.5, std::min(0.5, v))); };
    const auto chord = [&](double ax, double ay, double bx, double by) {
        if (count < most) chords[count++] = {toSquare(ax + cx), toSquare(ay + cy), toSquare(bx + cx), toSquare(by + cy)};
    };
    ForArcs(walk, [&](double ax, double ay, double bx, double by) {
        if (each == 1) return chord(ax, ay, bx, by);
        double mx, my;
        Halfway(ax, ay, bx, by, r, mx, my);
        if (each == 2) {
            chord(ax, ay, mx, my);
            chord(mx, my, bx, by);
            return;
        }
        double px, py, qx, qy;
        Halfway(ax, ay, mx, my, r, px, py);
        Halfway(mx, my, bx, by, r, qx, qy);
        chord(ax, ay, px, py);
        chord(px, py, mx, my);
        chord(mx, my, qx, qy);
        chord(qx, qy, bx, by);
    });
    return count;
}

ArcFit FitArc(const Window& w, double nx, double ny, double limit) {
    const ArcFit none{0.0, 0.0, 0.0, false, 1e30};
    int neighbours = 0;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) neighbours += (i != 1 || j != 1) && w.present[j][i];
    if (neighbours == 0) return none;
    // A disc's coverage, a convex region's, and a hole's complement are what the wedge bound's
    // tips and notches are bounded by: where it rules a polarity out, no arc of it fits.
    const double bound = limit * limit * neighbours;
    // The start: one Gauss–Newton step in the angle and the curvature from the straight edge
    // (curvature 0), whose derivatives are closed forms of the neighbours' chords: turning, each
    // area moves by the chord's length times its middle's distance from the centre's; bending,
    // an arc leaves its tangent by k·s²/2 at distance s along it, so each area falls by k times
    // ∫ s²/2 over the chord, the offset moving to hold the centre's. Its sign is the polarity:
    // the level line's curvature had the wrong sign as often as not where the pixel is nearly
    // empty or full.
    const double offset = OffsetForArea(nx, ny, w.c[1][1]);
    const SquareCuts cuts(nx, ny);
    const auto bend = [](const SquareCut& cut, double along) {
        const double lo = along + cut.middle - 0.5 * cut.length, hi = along + cut.middle + 0.5 * cut.length;
        return -(hi * hi * hi - lo * lo * lo) / 6.0;
    };
    const SquareCut centre = cuts.At(offset);
    if (!(centre.length > 0.0)) return none;
    const double byCurve = -bend(centre, 0.0) / centre.length;
    double startAA = 0.0, startAB = 0.0, startBB = 0.0, startGA = 0.0, startGB = 0.0;
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            if ((i == 0 && j == 0) || !w.present[j + 1][i + 1]) continue;
            const double along = nx * j - ny * i;
            const SquareCut cut = cuts.At(offset - nx * i - ny * j);
            const double r = cut.area - w.c[j + 1][i + 1];
            const double sa = cut.length * (centre.middle - along - cut.middle), sk = bend(cut, along) + cut.length * byCurve;
            startAA += sa * sa, startAB += sa * sk, startBB += sk * sk, startGA += sa * r, startGB += sk * r;
        }
    }
    const double startDet = startAA * startBB - startAB * startAB;
    if (!(startDet > 0.0)) return none;
    const double turn = std::max(-0.3, std::min(0.3, -(startBB * startGA - startAB * startGB) / startDet));
    double k = -(startAA * startGB - startAB * startGA) / startDet;
    bool hole = k < 0.0;
    if (WedgeCannotFit(w.c, w.present, bound, hole)) {
        hole = !hole;
        if (WedgeCannotFit(w.c, w.present, bound, hole)) return none;
    }
    const double most = 1.0 / kLeastArcRadius;
    k = std::max(kLeastStart, std::min(kMostStart, std::fabs(k))) * (hole ? -1.0 : 1.0);
    double sx = nx - turn * ny, sy = ny + turn * nx;
    const double unit = 1.0 / std::sqrt(sx * sx + sy * sy);
    sx *= unit, sy *= unit;
    ArcProbe p;
    if (!Probe(w, sx, sy, k, OffsetForArea(sx, sy, w.c[1][1]), p)) return none;
    // Levenberg–Marquardt on the normal's angle and the curvature: the curvature's derivatives
    // are a hundred times the angle's near the straight edge, which the damping's scaling by the
    // diagonal absorbs.
    double lambda = 1e-3;
    for (int it = 0; it < kArcIterations && p.cost > kSettled * kSettled * neighbours; ++it) {
        double aa = 0.0, ab = 0.0, bb = 0.0, ga = 0.0, gb = 0.0;
        for (int n = 0; n < 8; ++n) {
            const double sa = p.slopes[n][0], sk = p.slopes[n][1], r = p.residuals[n];
            aa += sa * sa, ab += sa * sk, bb += sk * sk, ga += sa * r, gb += sk * r;
        }
        bool improved = false;
        for (; lambda < 1e8; lambda *= 10.0) {
            const double da = aa * (1.0 + lambda) + 1e-18, db = bb * (1.0 + lambda) + 1e-18, det = da * db - ab * ab;
            if (!(det > 0.0)) continue;
            const double stepAngle = std::max(-0.5, std::min(0.5, -(db * ga - ab * gb) / det));
            const double stepCurve = -(da * gb - ab * ga) / det;
            double mx = p.nx - stepAngle * p.ny, my = p.ny + stepAngle * p.nx;
            const double scale = 1.0 / std::sqrt(mx * mx + my * my);
            mx *= scale, my *= scale;
            const double kk = (hole ? -1.0 : 1.0) * std::max(0.5 * kLeastCurvature, std::min(most, std::fabs(p.k + stepCurve)));
            ArcProbe trial;
            // The step's gain as the normal equations model it: too small to be worth an
            // evaluation ends the fit, as the step before had already settled it.
            const double dk = kk - p.k;
            const double model = -2.0 * (ga * stepAngle + gb * dk) - (aa * stepAngle * stepAngle + 2.0 * ab * stepAngle * dk + bb * dk * dk);
            if (model < kLeastShare * p.cost + kSmallestGain) break;
            const double predicted = p.offset + p.byAngle * stepAngle + p.byCurve * dk;
            if (!Probe(w, mx, my, kk, std::max(-1.0, std::min(1.0, predicted)), trial) || !(trial.cost < p.cost)) continue;
            const double gain = p.cost - trial.cost;
            p = trial;
            improved = gain > kLeastShare * p.cost;
            lambda = std::max(1e-6, lambda * 0.3);
            break;
        }
        // An arc beyond twice the limit after its first step, or flattening into a straight edge
        // after two, is no better than the line: on the sample glyphs none settled within the
        // limit later, and the arcs taken were within 0.7 of it after one step.
        if (!improved || p.cost > 4.0 * bound || (it >= 1 && std::fabs(p.k) < kLeastCurvature)) break;
    }
    if (std::fabs(p.k) < kLeastCurvature) return none;
    const double m = p.offset - 1.0 / p.k;
    return {m * p.nx, m * p.ny, 1.0 / std::fabs(p.k), hole, std::sqrt(p.cost / neighbours)};
}

}  // namespace sdfgen
