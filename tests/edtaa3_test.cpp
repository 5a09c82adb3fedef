// The edtaa3 peer on straight edges, whose distances are known, so that its sign and decode are
// right before it is compared with the sub-pixel mode.

#include <gtest/gtest.h>

#include <cmath>

#include "edtaa3.h"
#include "shapes.h"

namespace sdfgen {
namespace {

// Within a pixel of the edge its gradient estimate is used; further out the direction to the edge
// pixel, whose error grows to 0.12-0.16 px at 3 px on edges 20-23° off the axes.
TEST(Edtaa3, StraightEdgesWithinAFewHundredthsOfAPixel) {
    const double pi = 3.14159265358979323846;
    const int32_t size = 40;
    struct Case {
        double degrees, offset;
    };
    const Case cases[] = {{0.0, 0.25}, {7.0, 0.1}, {20.0, 0.3}, {22.5, 0.4}, {30.0, 0.0}, {45.0, 0.3},
                          {60.0, 0.15}, {83.0, 0.45}, {135.0, 0.2}, {200.0, 0.35}, {290.0, 0.05}};
    for (const Case& c : cases) {
        const Shape edge = HalfPlane(size / 2 + c.offset, size / 2 - c.offset, c.degrees * pi / 180.0);
        std::vector<double> coverage(size * size);
        for (int32_t y = 0; y < size; ++y)
            for (int32_t x = 0; x < size; ++x) coverage[y * size + x] = edge.Coverage(x, y);
        const std::vector<double> field = edtaa3::SignedDistance(coverage, size, size);
        double worst = 0.0, worstNear = 0.0, sum = 0.0, sumSigned = 0.0;
        int count = 0;
        for (int32_t y = 4; y < size - 4; ++y) {
            for (int32_t x = 4; x < size - 4; ++x) {
                const double truth = edge.Distance(x, y);
                if (std::fabs(truth) > 3.0) continue;
                const double error = std::fabs(field[y * size + x] - truth);
                worst = std::max(worst, error);
                if (std::fabs(truth) < 1.0) worstNear = std::max(worstNear, error);
                sum += error;
                sumSigned += field[y * size + x] - truth;
                ++count;
            }
        }
        ASSERT_GT(count, 0);
        EXPECT_LT(sum / count, 0.045) << c.degrees << "°";
        EXPECT_NEAR(sumSigned / count, 0.0, 0.003) << c.degrees << "°";
        EXPECT_LT(worstNear, 0.1) << c.degrees << "°";
        EXPECT_LT(worst, 0.18) << c.degrees << "°";
    }
}

TEST(Edtaa3, EdgeDistanceOfAnAxisEdgeIsHalfLessCoverage) {
    for (const double a : {0.05, 0.3, 0.5, 0.8}) EXPECT_DOUBLE_EQ(edtaa3::EdgeDistance(1.0, 0.0, a), 0.5 - a);
    // A diagonal edge cutting a corner triangle of area a lies sqrt(2a) along the diagonal from it.
    const double a = 0.08, g = std::sqrt(0.5);
    EXPECT_NEAR(edtaa3::EdgeDistance(g, g, a), std::sqrt(0.5) - std::sqrt(2.0 * a) * g, 1e-12);
}

}  // namespace
}  // namespace sdfgen
