// The ground truth of the real-render tables: distances to outlines of known shape against their
// formulas, with the nonzero winding rule's holes and the contours that enclose nothing.

#include <gtest/gtest.h>

#include <cmath>

#include "outline.h"
#include "shapes.h"

namespace sdfgen {
namespace {

constexpr int32_t kSize = 48;
constexpr double kReach = 3.0;

// The square of RotatedSquare(cx, cy, half, angle) as a path, clockwise on screen when `turn` is 1.
void AddSquare(PathOutline& o, double cx, double cy, double half, double angle, int turn) {
    const double c = std::cos(angle), s = std::sin(angle);
    const double corners[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
    for (int k = 0; k < 4; ++k) {
        const double* p = corners[turn > 0 ? k : 3 - k];
        const double x = cx + c * p[0] - s * p[1], y = cy + s * p[0] + c * p[1];
        if (k == 0)
            o.MoveTo(x, y);
        else
            o.LineTo(x, y);
    }
}

TEST(OutlineDistances, OfARotatedSquareAreItsFormulas) {
    for (const double angle : {0.0, 0.3, 0.785, 2.0}) {
        PathOutline o;
        AddSquare(o, 23.6, 24.3, 11.5, angle, 1);
        o.MoveTo(3.0, 3.0);  // a lone point, no area: dropped
        o.Finish();
        ASSERT_EQ(o.Contours().size(), 1u);
        const Shape square = RotatedSquare(23.6, 24.3, 11.5, angle);
        const std::vector<double> d = OutlineDistances(o, kSize, kSize, kReach);
        int near = 0;
        for (int32_t y = 0; y < kSize; ++y) {
            for (int32_t x = 0; x < kSize; ++x) {
                const double truth = square.Distance(x, y), got = d[static_cast<std::size_t>(y) * kSize + x];
                if (std::fabs(truth) <= kReach) {
                    EXPECT_NEAR(got, truth, 1e-9) << x << ", " << y;
                    ++near;
                } else {
                    EXPECT_TRUE(std::isinf(got) && (got > 0) == (truth > 0)) << x << ", " << y;
                }
            }
        }
        EXPECT_GT(near, 400);
    }
}

TEST(OutlineDistances, OfACircleOfCubicsWithinTheirDeviation) {
    // Four quarter arcs with control points k·r along the tangents are within 2.7e-4 r of the circle.
    const double cx = 24.2, cy = 23.7, r = 15.0, k = 0.5522847498 * r;
    PathOutline o(1e-5);
    o.MoveTo(cx + r, cy);
    o.CubicTo(cx + r, cy + k, cx + k, cy + r, cx, cy + r);
    o.CubicTo(cx - k, cy + r, cx - r, cy + k, cx - r, cy);
    o.CubicTo(cx - r, cy - k, cx - k, cy - r, cx, cy - r);
    o.CubicTo(cx + k, cy - r, cx + r, cy - k, cx + r, cy);
    o.Finish();
    const Shape disc = Disc(cx, cy, r);
    const std::vector<double> d = OutlineDistances(o, kSize, kSize, kReach);
    for (int32_t y = 0; y < kSize; ++y) {
        for (int32_t x = 0; x < kSize; ++x) {
            const double truth = disc.Distance(x, y);
            if (std::fabs(truth) < kReach - 0.01) {
                EXPECT_NEAR(d[static_cast<std::size_t>(y) * kSize + x], truth, 2.8e-4 * r);
            }
        }
    }
}

TEST(OutlineDistances, QuadraticChordsStayWithinTheTolerance) {
    // y = x² / 20 from x = 0 to 20 as one quadratic: points on it are at distance 0 up to the tolerance.
    const double tolerance = 1e-3;
    PathOutline o(tolerance);
    o.MoveTo(4.0, 4.0);
    o.QuadTo(14.0, 4.0, 24.0, 24.0);
    o.LineTo(4.0, 24.0);
    o.Finish();
    const std::vector<OutlinePoint>& c = o.Contours()[0];
    ASSERT_GT(c.size(), 10u);
    for (std::size_t i = 1; i + 1 < c.size(); ++i) {
        const OutlinePoint a = c[i - 1], b = c[i];
        const double mx = 0.5 * (a.x + b.x) - 4.0, my = 0.5 * (a.y + b.y) - 4.0;
        EXPECT_LE(std::fabs(my - mx * mx / 20.0), tolerance * 1.01);
    }
}

TEST(OutlineDistances, NonzeroWindingKeepsHolesOnlyWhenReversed) {
    for (const int inner : {1, -1}) {
        PathOutline o;
        AddSquare(o, 24.0, 24.0, 18.0, 0.2, 1);
        AddSquare(o, 24.0, 24.0, 8.0, 0.2, inner);
        o.Finish();
        const std::vector<double> d = OutlineDistances(o, kSize, kSize, kReach);
        const double centre = d[24 * kSize + 24], ring = d[24 * kSize + 24 + 13];
        EXPECT_TRUE(std::isinf(centre));
        EXPECT_EQ(centre > 0, inner > 0);
        EXPECT_GT(ring, 0);
        // Pixels near the inner square are within reach of it, inside it only when it is no hole.
        EXPECT_NEAR(std::fabs(d[24 * kSize + 24 + 7]), 8.0 - 7.0 * std::cos(0.2), 0.2);
        EXPECT_EQ(d[24 * kSize + 24 + 7] > 0, inner > 0);
    }
}

}  // namespace
}  // namespace sdfgen
