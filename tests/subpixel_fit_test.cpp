// The closed forms the outline's fits run on, against plain computations: the square's cuts
// against clipping its four sides, the fits' derivatives against central differences, the edge
// fit against a dense scan of angles, the row-sum start and its probe against the fit from scratch
// and the edge bound, and the stripe fit on exact renders.

#include <algorithm>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "random.h"
#include "subpixel/subpixel_area.h"
#include "subpixel/subpixel_bounds.h"
#include "subpixel/subpixel_edge.h"
#include "subpixel/subpixel_stripe.h"
#include "subpixel_reference.h"

namespace sdfgen {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The chord of the line n·p = offset in the centred unit square by clipping the line's points
// o·n + s·t against each side in turn: its length and middle along t = (−ny, nx).
void PlainChord(double nx, double ny, double offset, double* length, double* middle) {
    double lo = -10.0, hi = 10.0;
    const double fx = offset * nx, fy = offset * ny, tx = -ny, ty = nx;
    for (int side = 0; side < 4; ++side) {
        // f + s·t ≤ 1/2 and −(f + s·t) ≤ 1/2 for x, then for y.
        const double f = (side < 2 ? fx : fy) * (side % 2 ? -1.0 : 1.0);
        const double t = (side < 2 ? tx : ty) * (side % 2 ? -1.0 : 1.0);
        if (t == 0.0) {
            if (f > 0.5) lo = 1.0, hi = 0.0;
        } else if (t > 0.0) {
            hi = std::min(hi, (0.5 - f) / t);
        } else {
            lo = std::max(lo, (0.5 - f) / t);
        }
    }
    *length = hi > lo ? hi - lo : 0.0;
    *middle = 0.5 * (lo + hi);
}

// An edge's window: the exact areas of the half-plane n·p ≤ offset over the 3 × 3 pixels, rounded
// to 8 bits when asked, all present.
Window EdgeWindow(double nx, double ny, double offset, bool rounded) {
    Window w;
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            const double c = CoveredArea(nx, ny, offset - nx * (i - 1) - ny * (j - 1));
            w.c[j][i] = rounded ? std::round(c * 255.0) / 255.0 : c;
            w.present[j][i] = true;
        }
    }
    return w;
}

TEST(SquareCuts, AreTheClippedChordAndTheAreasDerivative) {
    Random rng(11);
    // Normals along the axes and diagonals too, where the chord meets corners.
    const double fixed[][2] = {{1.0, 0.0}, {0.0, 1.0}, {-1.0, 0.0}, {0.0, -1.0}, {std::sqrt(0.5), std::sqrt(0.5)}, {-std::sqrt(0.5), std::sqrt(0.5)}};
    for (int trial = 0; trial < 20000; ++trial) {
        double nx, ny;
        if (trial < 600) {
            nx = fixed[trial % 6][0], ny = fixed[trial % 6][1];
        } else {
            const double angle = rng.Uniform(0.0, 2.0 * kPi);
            nx = std::cos(angle), ny = std::sin(angle);
        }
        const double offset = rng.Uniform(-0.8, 0.8);
        const SquareCut cut = SquareCuts(nx, ny).At(offset);
        EXPECT_EQ(cut.area, CoveredArea(nx, ny, offset));
        EXPECT_EQ(SquareCuts(nx, ny).Area(offset), cut.area);
        double length, middle;
        PlainChord(nx, ny, offset, &length, &middle);
        if (cut.area <= 0.0 || cut.area >= 1.0) {
            EXPECT_EQ(cut.length, 0.0);
            continue;
        }
        EXPECT_NEAR(cut.length, length, 1e-9) << nx << " " << ny << " " << offset;
        if (length > 1e-6) {
            EXPECT_NEAR(cut.middle, middle, 1e-9) << nx << " " << ny << " " << offset;
        }
        // The chord's length is the area's rate in the offset.
        constexpr double h = 1e-6;
        const double rate = (CoveredArea(nx, ny, offset + h) - CoveredArea(nx, ny, offset - h)) / (2.0 * h);
        EXPECT_NEAR(cut.length, rate, 1e-5);
    }
}

// The chord's ends as the minima and maxima of each pair of sides' bounds: At's to the bit, which
// orders each pair by its reciprocal's sign instead; normals at any angle and just off the axes.
TEST(SquareCuts, TakeTheSidesBoundsInTheOrderOfTheirMinimaAndMaxima) {
    Random rng(13);
    int compared = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        double angle = rng.Uniform(0.0, 2.0 * kPi);
        if (trial % 4 == 0) angle = kPi / 2.0 * static_cast<double>(rng.Below(4)) + (rng.OneIn(2) ? 1.0 : -1.0) * std::pow(10.0, -rng.Uniform(3.0, 11.0));
        const double nx = std::cos(angle), ny = std::sin(angle), offset = rng.Uniform(-0.8, 0.8);
        if (std::fabs(nx) < kParallel || std::fabs(ny) < kParallel) continue;
        const SquareCut cut = SquareCuts(nx, ny).At(offset);
        if (cut.area <= 0.0 || cut.area >= 1.0) continue;
        const double inverseX = 1.0 / ny, inverseY = 1.0 / nx;
        const double ax = (offset * nx - 0.5) * inverseX, bx = (offset * nx + 0.5) * inverseX;
        const double ay = (-0.5 - offset * ny) * inverseY, by = (0.5 - offset * ny) * inverseY;
        const double lo = std::max(std::min(ax, bx), std::min(ay, by)), hi = std::min(std::max(ax, bx), std::max(ay, by));
        const double length = hi <= lo ? 0.0 : hi - lo, middle = hi <= lo ? 0.0 : 0.5 * (lo + hi);
        EXPECT_EQ(std::memcmp(&cut.length, &length, sizeof length), 0) << nx << " " << ny << " " << offset;
        EXPECT_EQ(std::memcmp(&cut.middle, &middle, sizeof middle), 0) << nx << " " << ny << " " << offset;
        ++compared;
    }
    EXPECT_GT(compared, 10000);
}

TEST(EdgeWindowCost, IsThePlainCostWithItsSlopesInTheAngle) {
    Random rng(12);
    for (int trial = 0; trial < 5000; ++trial) {
        Window w;
        for (int k = 0; k < 9; ++k) {
            w.c[k / 3][k % 3] = rng.Uniform(0.0, 1.0);
            w.present[k / 3][k % 3] = k == 4 || !rng.OneIn(8);
        }
        w.c[1][1] = rng.Uniform(0.01, 0.99);
        const double angle = rng.Uniform(0.0, 2.0 * kPi);
        double r[8], slopes[8], up[8], down[8], ignored[8];
        const double cost = EdgeWindowCost(w, std::cos(angle), std::sin(angle), r, slopes);
        EXPECT_NEAR(cost, PlainEdgeCost(w.c, w.present, angle), 1e-12);
        constexpr double h = 1e-6;
        EdgeWindowCost(w, std::cos(angle + h), std::sin(angle + h), up, ignored);
        EdgeWindowCost(w, std::cos(angle - h), std::sin(angle - h), down, ignored);
        for (int k = 0; k < 8; ++k) EXPECT_NEAR(slopes[k], (up[k] - down[k]) / (2.0 * h), 1e-5) << trial << " " << k;
    }
}

TEST(FitEdgeNormal, FindsTheLeastCostOfADenseScanOfAngles) {
    Random rng(13);
    for (int trial = 0; trial < 1500; ++trial) {
        const double truth = rng.Uniform(0.0, 2.0 * kPi);
        const double nx = std::cos(truth), ny = std::sin(truth);
        // Offsets keeping the centre partly covered; rounded windows have residuals everywhere.
        const double half = 0.5 * (std::fabs(nx) + std::fabs(ny));
        const bool rounded = trial % 2 == 1;
        const Window w = EdgeWindow(nx, ny, rng.Uniform(-0.9 * half, 0.9 * half), rounded);
        if (!(w.c[1][1] > 0.0 && w.c[1][1] < 1.0)) continue;
        // From a start up to 0.1 off, as the gradient's is.
        const double start = truth + rng.Uniform(-0.1, 0.1);
        const EdgeFit fit = FitEdgeNormal(w, std::cos(start), std::sin(start));
        EXPECT_NEAR(std::hypot(fit.nx, fit.ny), 1.0, 1e-12);
        const double fitted = std::atan2(fit.ny, fit.nx);
        // Its RMS is that of its normal, to the last step's model when that step was not evaluated.
        const double cost = PlainEdgeCost(w.c, w.present, fitted);
        EXPECT_NEAR(fit.rms * fit.rms * 8.0, cost, 1e-4 * cost + 1e-8) << trial;
        double best = 1e300;
        for (int k = -2000; k <= 2000; ++k) best = std::min(best, PlainEdgeCost(w.c, w.present, truth + 0.2 * k / 2000.0));
        EXPECT_LE(PlainEdgeCost(w.c, w.present, fitted), best + 1e-9) << trial;
        if (!rounded) {
            EXPECT_NEAR(std::remainder(fitted - truth, 2.0 * kPi), 0.0, 1e-5) << trial;
        }
    }
}

TEST(EdgeStart, IsExactForEdgesThroughTheWindowsSidesAndKeepsTheGradientElsewhere) {
    Random rng(14);
    for (int trial = 0; trial < 5000; ++trial) {
        // Within 40° of vertical or of horizontal, through the centre pixel near its middle: such an
        // edge stays inside the window's middle rows (columns) from its left to its right side.
        const double tilt = rng.Uniform(-0.7, 0.7), quarter = 0.5 * kPi * rng.Below(4);
        const double nx = std::cos(quarter + tilt), ny = std::sin(quarter + tilt);
        const double offset = rng.Uniform(-0.1, 0.1);
        const Window w = EdgeWindow(nx, ny, offset, false);
        bool through = true;
        const bool rows = std::fabs(nx) >= std::fabs(ny);
        for (int k = 0; k < 3; ++k) {
            // The outer pixels of each row (column) full and empty: the edge leaves by the sides.
            const double inner = rows ? w.c[k][nx > 0 ? 0 : 2] : w.c[ny > 0 ? 0 : 2][k];
            const double outer = rows ? w.c[k][nx > 0 ? 2 : 0] : w.c[ny > 0 ? 2 : 0][k];
            through = through && inner == 1.0 && outer == 0.0;
        }
        double sx = std::cos(quarter + tilt + 0.05), sy = std::sin(quarter + tilt + 0.05);
        const bool summed = EdgeStart(w, sx, sy);
        if (through) {
            EXPECT_TRUE(summed) << trial;
            EXPECT_NEAR(sx, nx, 1e-12) << trial;
            EXPECT_NEAR(sy, ny, 1e-12) << trial;
        }
        EXPECT_NEAR(std::hypot(sx, sy), 1.0, 1e-12);
    }
    // A stroke across the window rises and falls along its rows: no start from its sums.
    Window stroke = EdgeWindow(1.0, 0.0, 0.0, false);
    for (int j = 0; j < 3; ++j) stroke.c[j][0] = 0.0, stroke.c[j][1] = 0.6, stroke.c[j][2] = 0.0;
    double sx = 0.8, sy = 0.6;
    EXPECT_FALSE(EdgeStart(stroke, sx, sy));
    EXPECT_EQ(sx, 0.8);
    EXPECT_EQ(sy, 0.6);
    // An absent neighbour leaves it too.
    Window border = EdgeWindow(std::cos(0.3), std::sin(0.3), 0.1, false);
    border.present[0][0] = false;
    sx = 0.8, sy = 0.6;
    EXPECT_FALSE(EdgeStart(border, sx, sy));
    EXPECT_EQ(sx, 0.8);
    EXPECT_EQ(sy, 0.6);
}

TEST(ProbeEdge, StartsTheFitAsItsOwnFirstEvaluationAndFitsOnlyWhereTheBoundAllows) {
    Random rng(16);
    constexpr double kLimit = 0.05 * 0.05 * 8.0;  // the outline's, over 8 neighbours
    // Half-planes at any angle, within 0.05 of an axis and within 0.05 of a diagonal, their
    // coverage exact or rounded to 8 bits.
    struct Family {
        double base, spread;
    };
    const Family families[] = {{0.0, kPi}, {0.0, 0.05}, {0.25 * kPi, 0.05}};
    int plainExact = 0;
    for (int trial = 0; trial < 6000; ++trial) {
        const Family& family = families[trial % 3];
        const double truth = family.base + 0.5 * kPi * rng.Below(4) + rng.Uniform(-family.spread, family.spread);
        const double nx = std::cos(truth), ny = std::sin(truth);
        const double half = 0.5 * (std::fabs(nx) + std::fabs(ny));
        const bool rounded = (trial / 3) % 2 == 1;
        const Window w = EdgeWindow(nx, ny, rng.Uniform(-0.95 * half, 0.95 * half), rounded);
        if (!(w.c[1][1] > 0.0 && w.c[1][1] < 1.0)) continue;
        // From a start up to 0.1 off, as the gradient's is, through the row sums.
        const double off = truth + rng.Uniform(-0.1, 0.1);
        double sx = std::cos(off), sy = std::sin(off);
        const bool plain = EdgeStart(w, sx, sy);
        const EdgeProbe probe = ProbeEdge(w, sx, sy);
        double r[8], slopes[8];
        EXPECT_EQ(probe.cost, EdgeWindowCost(w, sx, sy, r, slopes));
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(probe.residuals[k], r[k]);
            EXPECT_EQ(probe.slopes[k], slopes[k]);
        }
        // The fit from the probe is the fit from its normal, to the bit.
        const EdgeFit reused = FitEdgeNormal(w, probe), fresh = FitEdgeNormal(w, sx, sy);
        EXPECT_EQ(reused.nx, fresh.nx) << trial;
        EXPECT_EQ(reused.ny, fresh.ny) << trial;
        EXPECT_EQ(reused.rms, fresh.rms) << trial;
        // A half-plane, exact or rounded, is always fitted within the outline's limit: the
        // outline's rule for curves (a plain window its fit misses) never takes a straight edge.
        EXPECT_LE(reused.rms, 0.05) << trial;
        // A start within the limit is an edge the bound must let through: the outline skips it.
        if (probe.cost <= kLimit) {
            EXPECT_FALSE(EdgeCannotFit(w.c, w.present, kLimit, std::atan2(sy, sx))) << trial;
        }
        // Exact coverage: a plain window's fit ends on the half-plane, from a start whose cost
        // is already zero when the edge crosses the window's sides.
        if (!rounded && plain) {
            ++plainExact;
            EXPECT_NEAR(std::remainder(std::atan2(reused.ny, reused.nx) - truth, 2.0 * kPi), 0.0, 1e-5) << trial;
            if (probe.cost < 1e-24) {
                EXPECT_NEAR(sx, nx, 1e-9) << trial;
                EXPECT_NEAR(sy, ny, 1e-9) << trial;
            }
        }
    }
    EXPECT_GT(plainExact, 500);
}

TEST(FitStripe, RecoversExactStrokesAcrossTheWindow) {
    Random rng(15);
    for (int trial = 0; trial < 1000; ++trial) {
        // A stroke 1 to 2 px wide through the centre pixel, at any angle.
        const double angle = rng.Uniform(0.0, 2.0 * kPi), nx = std::cos(angle), ny = std::sin(angle);
        const double width = rng.Uniform(1.0, 2.0), middle = rng.Uniform(-0.3, 0.3);
        const double low = middle - 0.5 * width, high = middle + 0.5 * width;
        double c[3][3];
        bool present[3][3];
        for (int j = 0; j < 3; ++j) {
            for (int i = 0; i < 3; ++i) {
                const double shift = nx * (i - 1) + ny * (j - 1);
                c[j][i] = CoveredArea(nx, ny, high - shift) - CoveredArea(nx, ny, low - shift);
                present[j][i] = true;
            }
        }
        // Started, as the outline does, from the edge of the stroke's upper side. Windows no start
        // comes near are not refined (an RMS above 1 says so); those refined reach the stroke
        // until the cost is below 1e-10.
        const Stripe s = FitStripe(c, present, nx, ny, high);
        if (s.rms > 1.0) continue;
        EXPECT_LT(s.rms, 1e-5) << trial;
        // The same stripe, its normal either way.
        const double sign = s.nx * nx + s.ny * ny > 0.0 ? 1.0 : -1.0;
        EXPECT_NEAR(sign * s.nx, nx, 1e-3) << trial;
        EXPECT_NEAR(sign * s.ny, ny, 1e-3) << trial;
        EXPECT_NEAR(s.high - s.low, width, 1e-3) << trial;
    }
}

}  // namespace
}  // namespace sdfgen
