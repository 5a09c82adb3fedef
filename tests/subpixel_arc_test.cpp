// The arc model of the sub-pixel outline: its arctangent against the standard library's, the
// disc's cut of the square against integrating the clipped chords over fine columns and its
// derivatives against central differences, its chords on the circle and in the square, the fit
// recovering exact circles, the bound never ruling one out, and outlines of small discs kept
// whole, inside where the disc is and searched as the plain search does.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "random.h"
#include "sdfgen/subpixel.h"
#include "shapes.h"
#include "subpixel/subpixel_arc.h"
#include "subpixel/subpixel_bounds.h"
#include "subpixel/subpixel_flat.h"
#include "subpixel/subpixel_outline.h"
#include "subpixel_reference.h"

namespace sdfgen {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Area of the centred unit square inside the disc, by the midpoint rule over `columns` columns,
// each column's part inside the disc exact: (y − cy)² ≤ r² − (x − cx)² clipped to [−1/2, 1/2].
double SampledDiscArea(double cx, double cy, double r, int columns) {
    double sum = 0.0;
    for (int k = 0; k < columns; ++k) {
        const double x = -0.5 + (k + 0.5) / columns, h2 = r * r - (x - cx) * (x - cx);
        if (h2 <= 0.0) continue;
        const double h = std::sqrt(h2);
        sum += std::max(0.0, std::min(0.5, cy + h) - std::max(-0.5, cy - h));
    }
    return sum / columns;
}

TEST(ArcTangent, IsTheStandardLibrarysToAboutAnUlp) {
    Random rng(5);
    // Each reduction interval of the argument, tiny and huge ones, and exact points.
    const struct {
        double lo, hi;
    } ranges[] = {{0.0, 1e-9}, {0.0, 0.4375}, {0.4375, 0.6875}, {0.6875, 1.1875}, {1.1875, 2.4375}, {2.4375, 100.0}, {100.0, 1e20}};
    for (const auto& range : ranges) {
        for (int k = 0; k < 2000; ++k) {
            const double x = (k % 2 ? -1.0 : 1.0) * rng.Uniform(range.lo, range.hi);
            ASSERT_NEAR(ArcTangent(x), std::atan(x), 2.3e-16 * std::max(1e-300, std::fabs(std::atan(x)))) << x;
        }
    }
    for (const double x : {0.0, -0.0, 1.0, -1.0, 0.4375, 2.4375, 1e300, -1e300, HUGE_VAL, -HUGE_VAL}) EXPECT_EQ(ArcTangent(x), std::atan(x)) << x;
    EXPECT_TRUE(std::signbit(ArcTangent(-0.0)));
    EXPECT_TRUE(std::isnan(ArcTangent(NAN)));
}

TEST(ArcTangent2, IsTheStandardLibrarysInEveryQuadrantAndOnTheAxes) {
    Random rng(6);
    for (int k = 0; k < 20000; ++k) {
        const double scale = std::pow(10.0, rng.Uniform(-5.0, 5.0));
        const double x = rng.Uniform(-1.0, 1.0) * scale, y = rng.Uniform(-1.0, 1.0) * (k % 3 ? scale : 1.0);
        ASSERT_NEAR(ArcTangent2(y, x), std::atan2(y, x), 1e-15) << y << " " << x;
    }
    const double values[] = {0.0, -0.0, 1.0, -1.0, 2.5, -2.5};
    for (const double y : values)
        for (const double x : values) EXPECT_NEAR(ArcTangent2(y, x), std::atan2(y, x), 1e-15) << y << " " << x;
    EXPECT_EQ(ArcTangent2(0.0, -1.0), std::atan2(0.0, -1.0));
    EXPECT_EQ(ArcTangent2(-0.0, -0.0), std::atan2(-0.0, -0.0));
}

TEST(ArcSine, IsTheStandardLibrarysTo1e15) {
    Random rng(7);
    for (int k = 0; k < 20000; ++k) {
        // Near ±1 too, where the arcsine is steepest.
        const double x = k % 4 ? rng.Uniform(-1.0, 1.0) : (k % 8 ? 1.0 : -1.0) * (1.0 - std::pow(10.0, rng.Uniform(-15.0, -1.0)));
        ASSERT_NEAR(ArcSine(x), std::asin(x), 1e-15) << x;
    }
    for (const double x : {0.0, 0.5, -0.5, 1.0, -1.0}) EXPECT_NEAR(ArcSine(x), std::asin(x), 1e-15) << x;
}

TEST(DiscInSquare, IsTheAreaOfFineColumnsOnPlacesAndRandomDiscs) {
    // Placements where the walk's cases meet: the square inside, outside, a circle through its
    // corners, tangent to a side, cutting one corner, two (two arcs), one side twice.
    const struct {
        double cx, cy, r;
    } places[] = {{0.0, 0.0, 1.0},  {3.0, 0.0, 1.0},     {0.0, 0.0, std::sqrt(0.5)}, {0.0, 2.0, 1.5},  {1.2, 1.2, 1.5},
                  {0.95, 0.0, 1.5}, {0.0, -1.9, 1.5},    {0.5, 0.5, 1.0},            {-0.5, 0.0, 0.75}, {0.0, 30.4, 30.0},
                  {20.0, 20.0, 28.0}, {-1.0, 1.0, 1.2}, {0.3, -0.2, 0.8}};
    for (const auto& p : places) {
        EXPECT_NEAR(DiscInSquare(p.cx, p.cy, p.r).area, SampledDiscArea(p.cx, p.cy, p.r, 200000), 1e-7)
            << p.cx << " " << p.cy << " " << p.r;
    }
    Random rng(8);
    for (int k = 0; k < 300; ++k) {
        const double r = k % 3 ? rng.Uniform(0.75, 4.0) : rng.Uniform(4.0, 40.0), a = rng.Uniform(0.0, 2.0 * kPi);
        const double d = std::max(0.0, r + rng.Uniform(-0.9, 0.9));
        const double cx = d * std::cos(a), cy = d * std::sin(a);
        ASSERT_NEAR(DiscInSquare(cx, cy, r).area, SampledDiscArea(cx, cy, r, 100000), 2e-7) << cx << " " << cy << " " << r;
    }
}

TEST(DiscInSquare, HasTheCentralDifferencesAsItsDerivatives) {
    Random rng(9);
    const double h = 1e-6;
    for (int k = 0; k < 2000; ++k) {
        const double r = rng.Uniform(0.75, 20.0), a = rng.Uniform(0.0, 2.0 * kPi), d = std::max(0.0, r + rng.Uniform(-0.8, 0.8));
        const double cx = d * std::cos(a), cy = d * std::sin(a);
        const DiscCut cut = DiscInSquare(cx, cy, r);
        const auto area = [](double x, double y, double rr) { return DiscInSquare(x, y, rr).area; };
        ASSERT_NEAR(cut.dx, (area(cx + h, cy, r) - area(cx - h, cy, r)) / (2.0 * h), 1e-5) << cx << " " << cy << " " << r;
        ASSERT_NEAR(cut.dy, (area(cx, cy + h, r) - area(cx, cy - h, r)) / (2.0 * h), 1e-5) << cx << " " << cy << " " << r;
        ASSERT_NEAR(cut.dr, (area(cx, cy, r + h) - area(cx, cy, r - h)) / (2.0 * h), 1e-5) << cx << " " << cy << " " << r;
    }
}

TEST(DiscChords, LieOnTheCircleInTheSquareAndJoinUpAlongEachArc) {
    Random rng(10);
    for (int k = 0; k < 3000; ++k) {
        const double r = rng.Uniform(0.75, 30.0), a = rng.Uniform(0.0, 2.0 * kPi), d = std::max(0.0, r + rng.Uniform(-0.7, 0.7));
        const double cx = d * std::cos(a), cy = d * std::sin(a);
        const int most = k % 2 ? 4 : 2;
        OutlineSegment chords[4];
        const int count = DiscChords(cx, cy, r, most, chords);
        const double area = DiscInSquare(cx, cy, r).area;
        // A circle crossing the square gives chords; one missing it none.
        EXPECT_EQ(count > 0, area > 0.0 && area < 1.0) << cx << " " << cy << " " << r;
        ASSERT_LE(count, most);
        for (int c = 0; c < count; ++c) {
            const OutlineSegment& s = chords[c];
            for (const float v : {s.ax, s.ay, s.bx, s.by}) ASSERT_TRUE(v >= -0.5f && v <= 0.5f);
            for (const double e : {std::hypot(s.ax - cx, s.ay - cy), std::hypot(s.bx - cx, s.by - cy)}) ASSERT_NEAR(e, r, 2e-5 * r);
        }
        // Each arc's chords follow one another: one arc's all, or two arcs' halves.
        int breaks = 0, at = 0;
        for (int c = 1; c < count; ++c) {
            if (chords[c - 1].bx != chords[c].ax || chords[c - 1].by != chords[c].ay) ++breaks, at = c;
        }
        EXPECT_TRUE(breaks == 0 || (breaks == 1 && at == most / 2)) << cx << " " << cy << " " << r;
    }
}

// The window of exact coverages about a pixel at (px, py) from the circle's centre (cx, cy), radius r:
// inside the disc, or outside it for a hole; the arc's circle in the pixel's frame into arc.
Window CircleWindow(double cx, double cy, double r, bool hole, double px, double py, ArcFit& arc) {
    Window w;
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            const double a = DiscInSquare(cx - (px + i - 1), cy - (py + j - 1), r).area;
            w.c[j][i] = hole ? 1.0 - a : a;
            w.present[j][i] = true;
        }
    }
    arc = {cx - px, cy - py, r, hole, 0.0};
    return w;
}

TEST(FitArc, RecoversExactCirclesOfEveryRadiusAndPolarity) {
    Random rng(12);
    const struct {
        double lo, hi;
    } radii[] = {{1.6, 2.5}, {2.5, 4.0}, {4.0, 8.0}, {8.0, 16.0}};
    for (const auto& radius : radii) {
        for (const bool hole : {false, true}) {
            int tried = 0, recovered = 0;
            for (int k = 0; k < 200; ++k) {
                // A pixel the circle crosses near its centre, at any angle.
                const double r = rng.Uniform(radius.lo, radius.hi), a = rng.Uniform(0.0, 2.0 * kPi), d = r + rng.Uniform(-0.3, 0.3);
                ArcFit truth;
                const Window w = CircleWindow(0.0, 0.0, r, hole, std::round(d * std::cos(a)), std::round(d * std::sin(a)), truth);
                if (!(w.c[1][1] > 0.01 && w.c[1][1] < 0.99)) continue;
                ++tried;
                // From the straight fit, as the outline starts it.
                const double side = hole ? -1.0 : 1.0;
                const EdgeFit edge = FitEdgeNormal(w, side * std::cos(a), side * std::sin(a));
                const ArcFit fit = FitArc(w, edge.nx, edge.ny, 0.05);
                // The fit stops once within RMS 0.003, the 8-bit levels' own 0.0011 and more.
                if (fit.rms > 0.003) continue;
                ++recovered;
                EXPECT_EQ(fit.hole, hole);
                // The edge through the pixel: its distance from the centre, its normal, its curvature.
                const double at = std::hypot(fit.cx, fit.cy), truthAt = std::hypot(truth.cx, truth.cy);
                EXPECT_NEAR(at - fit.r, truthAt - r, 0.01) << r;
                EXPECT_NEAR((fit.cx * truth.cy - fit.cy * truth.cx) / (at * truthAt), 0.0, 0.01) << r;
                // Curvatures 0.02 apart part by under 0.005 px within the square.
                EXPECT_NEAR(1.0 / fit.r, 1.0 / r, 0.02) << r;
            }
            // The fit is local: all but a few of the windows it is started on settle on their circle.
            EXPECT_GE(recovered, tried * 9 / 10) << radius.lo << " " << hole;
        }
    }
}

TEST(FitArc, ItsBoundNeverRulesOutAnExactArc) {
    Random rng(13);
    for (int k = 0; k < 5000; ++k) {
        const double r = rng.Uniform(kLeastArcRadius, 32.0), a = rng.Uniform(0.0, 2.0 * kPi), d = r + rng.Uniform(-1.0, 1.0);
        const bool hole = k % 2 == 1;
        ArcFit truth;
        Window w = CircleWindow(0.0, 0.0, r, hole, d * std::cos(a), d * std::sin(a), truth);
        // Rounded to 8-bit levels, within the limit's reach of the exact arc.
        for (auto& row : w.c)
            for (double& c : row) c = std::round(c * 255.0) / 255.0;
        ASSERT_FALSE(WedgeCannotFit(w.c, w.present, 0.01 * 0.01 * 8, hole)) << r << " " << a << " " << hole;
    }
}

// Exact-area renders of small discs and their complements (holes), and of rectangles with
// corners rounded by 1 to 3 px, where the corners' refits meet arcs, 32².
std::vector<std::vector<float>> CurvedRenders() {
    std::vector<std::vector<float>> renders;
    Random rng(14);
    for (int k = 0; k < 10; ++k) {
        const double x = 16.0 + rng.Uniform(-0.5, 0.5), y = 16.0 + rng.Uniform(-0.5, 0.5), r = rng.Uniform(2.0, 7.0);
        std::vector<float> c = RenderCoverage(Disc(x, y, r), 32, 32);
        if (k % 2) {
            // A hole: the disc's complement, its concave edge.
            for (float& v : c) v = 1.0f - v;
        }
        renders.push_back(std::move(c));
    }
    for (int k = 0; k < 6; ++k) {
        const double x = 16.0 + rng.Uniform(-0.5, 0.5), y = 16.0 + rng.Uniform(-0.5, 0.5);
        renders.push_back(RenderCoverage(RoundedRectangle(x, y, 9.0, 6.5, rng.Uniform(1.0, 3.0), rng.Uniform(0.0, kPi)), 32, 32));
    }
    return renders;
}

TEST(ArcOutline, KeepsItsOwnersWholeAndTakesArcsOnSmallDiscsAndHoles) {
    int arcs = 0;
    for (const std::vector<float>& c : CurvedRenders()) {
        const CoverageView view{c.data(), 32, 32, 32};
        EXPECT_EQ(CheckSubpixelOutline(view), "");
        const Outline o = BuildOutline(view, 0, 1);
        for (int32_t y = 0; y < 32; ++y) {
            for (int32_t x = 0; x < 32; ++x) {
                const int32_t e = o.Entry(x, y);
                if (e < 0) continue;
                const EdgeLine::Joint joint = o.LineOf(y, e).joint;
                arcs += joint == EdgeLine::kDisc || joint == EdgeLine::kHole;
            }
        }
    }
    EXPECT_GT(arcs, 0);
}

TEST(ArcOutline, IsInsideWhereTheDiscIs) {
    Random rng(15);
    for (int k = 0; k < 20; ++k) {
        const double x = 16.0 + rng.Uniform(-0.5, 0.5), y = 16.0 + rng.Uniform(-0.5, 0.5), r = rng.Uniform(2.0, 7.0);
        const std::vector<float> c = RenderCoverage(Disc(x, y, r), 32, 32);
        const CoverageView view{c.data(), 32, 32, 32};
        const Outline o = BuildOutline(view, 0, 1);
        for (int32_t py = 0; py < 32; ++py) {
            for (int32_t px = 0; px < 32; ++px) {
                const int32_t e = o.Entry(px, py);
                if (e < 0 || o.LineOf(py, e).joint < EdgeLine::kDisc) continue;
                for (int s = 0; s < 64; ++s) {
                    const float ex = static_cast<float>(rng.Uniform(-0.5, 0.5)), ey = static_cast<float>(rng.Uniform(-0.5, 0.5));
                    const double from = std::hypot(px + ex - x, py + ey - y) - r;
                    // The fit's circle is within a hundredth of a pixel of the disc's.
                    if (std::fabs(from) > 0.01) {
                        EXPECT_EQ(o.Inside(px, py, ex, ey), from < 0.0) << px << " " << py;
                    }
                }
            }
        }
    }
}

TEST(ArcOutline, IsSearchedAsThePlainSearchDoesOnAnyNumberOfThreads) {
    for (const std::vector<float>& c : CurvedRenders()) {
        const CoverageView view{c.data(), 32, 32, 32};
        for (const int32_t d : {32, 23}) {
            const std::vector<float> expected = FindSubpixelDistancesReference(view, d, d, 8.0f);
            std::vector<float> one(expected.size()), many(expected.size());
            FindSubpixelDistances(view, d, d, 8.0f, one.data(), 1);
            FindSubpixelDistances(view, d, d, 8.0f, many.data(), 3);
            EXPECT_EQ(std::memcmp(one.data(), many.data(), one.size() * sizeof(float)), 0);
            for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_NEAR(one[i], expected[i], 1e-4f * std::max(1.0f, std::fabs(expected[i]))) << i;
        }
    }
}

}  // namespace
}  // namespace sdfgen
