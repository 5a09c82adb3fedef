// The wedge model of the sub-pixel outline: tips and notches of exact-area renders within their
// limits, plain edges and stripes left to their own models, and the searches over a wedge's
// outline the same as the plain search's on any number of threads; the square's area inside two
// lines the same as clipping it twice.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "sdfgen/subpixel.h"
#include "shapes.h"
#include "subpixel/subpixel_flat.h"
#include "subpixel/subpixel_outline.h"
#include "subpixel/subpixel_polygon.h"
#include "random.h"
#include "subpixel_reference.h"

namespace sdfgen {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kSide = 64;

struct Render {
    std::vector<float> coverage;
    CoverageView View() const { return {coverage.data(), kSide, kSide, kSide}; }
};

// The worst error of the sub-pixel distances over the pixels within `reach` of (x, y) and 4 px of
// the outline, in source pixels.
double WorstNear(const Shape& shape, double x, double y, double reach) {
    const Render r{RenderCoverage(shape, kSide, kSide)};
    std::vector<float> field(r.coverage.size());
    FindSubpixelDistances(r.View(), kSide, kSide, 8.0f, field.data(), 1);
    double worst = 0.0;
    for (int32_t py = 0; py < kSide; ++py) {
        for (int32_t px = 0; px < kSide; ++px) {
            const double truth = shape.Distance(px, py);
            if (std::hypot(px - x, py - y) > reach || std::fabs(truth) > 4.0) continue;
            worst = std::max(worst, std::fabs(field[static_cast<std::size_t>(py) * kSide + px] - truth));
        }
    }
    return worst;
}

// A tip or notch: its apex angle in degrees, the axis' turn in radians, the apex's offset from a
// pixel centre, and the worst error allowed within 4 px of the apex. One straight edge or the
// corners alone were 0.24 to 0.76 px off on the tips here, 0.29 to 0.69 on the notches.
struct Case {
    double degrees, turn, dx, dy, tipLimit, notchLimit;
};

const Case kCases[] = {
    {15.0, 0.3, 0.1, -0.2, 0.45, 0.60},  {15.0, 2.1, -0.45, 0.3, 0.32, 0.40}, {20.0, 4.0, 0.3, 0.45, 0.30, 0.24},
    {25.0, 5.5, 0.0, 0.0, 0.18, 0.15},   {30.0, 1.2, -0.2, -0.4, 0.22, 0.27}, {30.0, 3.3, 0.4, 0.1, 0.20, 0.28},
    {40.0, 0.8, 0.25, 0.25, 0.18, 0.31}, {45.0, 2.7, -0.3, 0.05, 0.14, 0.12}, {50.0, 4.6, 0.15, -0.1, 0.08, 0.27},
    {60.0, 1.9, -0.1, 0.35, 0.23, 0.12}, {60.0, 5.9, 0.45, -0.45, 0.10, 0.25},
};

TEST(WedgeOutline, FollowsTipsOfAnyAngle) {
    for (const Case& c : kCases) {
        const double x = 32.0 + c.dx, y = 32.0 + c.dy;
        EXPECT_LE(WorstNear(Spike(x, y, c.turn, c.degrees * kPi / 180.0, 18.0), x, y, 4.0), c.tipLimit)
            << c.degrees << "° at " << c.turn;
    }
}

TEST(WedgeOutline, FollowsNotchesOfAnyAngle) {
    for (const Case& c : kCases) {
        const Shape shape = NotchedSquare(32.0 + c.dx, 32.0 + c.dy, 14.0, c.turn, c.degrees * kPi / 180.0, 10.0);
        // The notch's apex is the polygon's third corner.
        EXPECT_LE(WorstNear(shape, shape.corners[4], shape.corners[5], 4.0), c.notchLimit) << c.degrees << "° at " << c.turn;
    }
}

// Squares of the accuracy seeds whose corner the neighbours' lines did not place: a side too short
// for them (a pixel or two holding 1/255 past the corner's end), 0.35 to 0.38 px off before the
// corner wedges, or, the last, a side along the pixel grid with no partly covered pixel, 0.29 px
// off before the full pixels' sides were borrowed; centre, half side and turn.
struct SquareCase {
    double cx, cy, halfSide, angle;
};

const SquareCase kShortSidedSquares[] = {
    {31.83473305373127, 32.107822855591365, 11.800798905840628, 2.7061088775845512},
    {31.916333708343657, 31.798349686465524, 14.028531459003212, 4.2541256472397633},
    {31.883653648315249, 31.842234742486742, 12.534217316653814, 4.3128711849577845},
    {31.757918069715465, 31.931489751700038, 15.089200914306282, 1.1864551931937797},
    {32.055794426800091, 31.826950338337028, 12.471602334228228, 1.5735857874619639},
};

TEST(WedgeOutline, PlacesCornersTheNeighboursLinesMiss) {
    for (const SquareCase& c : kShortSidedSquares)
        EXPECT_LE(WorstNear(RotatedSquare(c.cx, c.cy, c.halfSide, c.angle), 32.0, 32.0, 64.0), 0.2) << c.angle;
}

// Tips of the accuracy seeds, as triangles' corners, whose best start reached the fit's limit only
// after more than three steps, with the worst error allowed: 0.57 and 0.58 px off while such fits
// were given up after three.
struct TriangleCase {
    double corners[6];
    double limit;
};

const TriangleCase kSlowTips[] = {
    {{37.676127273945689, 25.214312677336725, 25.114491222711358, 37.632105166769229, 29.077786335192719, 40.643661454755723}, 0.35},
    {{25.20300346979149, 38.702500181188427, 41.490352470271354, 27.563304435890863, 38.022538887782325, 23.701869161715742}, 0.40},
};

TEST(WedgeOutline, FollowsTipsWhoseFitsSettleSlowly) {
    for (const TriangleCase& c : kSlowTips) {
        const Shape tip = PolygonShape(std::vector<double>(c.corners, c.corners + 6));
        EXPECT_LE(WorstNear(tip, 32.0, 32.0, 64.0), c.limit) << c.corners[0] << ", " << c.corners[1];
    }
}

// Exact-area renders of tips, notches and the short-sided squares' corners, all 64².
std::vector<Render> WedgeRenders() {
    std::vector<Render> renders;
    for (const Case& c : kCases) {
        const double x = 32.0 + c.dx, y = 32.0 + c.dy, apex = c.degrees * kPi / 180.0;
        renders.push_back({RenderCoverage(Spike(x, y, c.turn, apex, 18.0), kSide, kSide)});
        renders.push_back({RenderCoverage(NotchedSquare(x, y, 14.0, c.turn, apex, 10.0), kSide, kSide)});
    }
    for (const SquareCase& c : kShortSidedSquares)
        renders.push_back({RenderCoverage(RotatedSquare(c.cx, c.cy, c.halfSide, c.angle), kSide, kSide)});
    return renders;
}

TEST(WedgeOutline, KeepsToItsSquaresAndCoversWhatThePixelDoes) {
    for (const Render& r : WedgeRenders()) EXPECT_EQ(CheckSubpixelOutline(r.View()), "");
}

TEST(WedgeOutline, IsSearchedAsThePlainSearchDoesOnAnyNumberOfThreads) {
    for (const Render& r : WedgeRenders()) {
        for (const int32_t d : {kSide, 41}) {
            const std::vector<float> expected = FindSubpixelDistancesReference(r.View(), d, d, 8.0f);
            std::vector<float> one(expected.size()), many(expected.size());
            FindSubpixelDistances(r.View(), d, d, 8.0f, one.data(), 1);
            FindSubpixelDistances(r.View(), d, d, 8.0f, many.data(), 3);
            EXPECT_EQ(std::memcmp(one.data(), many.data(), one.size() * sizeof(float)), 0);
            for (std::size_t i = 0; i < expected.size(); ++i)
                ASSERT_NEAR(one[i], expected[i], 1e-4f * std::max(1.0f, std::fabs(expected[i]))) << i;
        }
    }
}

// Partly covered pixels of the outline with two lines that are not a stripe's, whose normals are
// opposite.
int TwoLinedPixels(const Render& r) {
    std::vector<float> settled;
    const CoverageView view = SettleFlatCoverage(r.View(), settled, 1);
    const Outline o = BuildOutline(view, 0, 1);
    int count = 0;
    for (int32_t y = 0; y < kSide; ++y) {
        for (int32_t x = 0; x < kSide; ++x) {
            const int32_t e = o.Entry(x, y);
            const float c = view.data[static_cast<std::ptrdiff_t>(y) * view.stride + x];
            if (e < 0 || !(c > 0.0f && c < 1.0f) || o.LineOf(y, e).joint == EdgeLine::kOne) continue;
            const EdgeLine& a = o.LineOf(y, e);
            const EdgeLine& b = (&a)[1];
            count += a.nx * b.nx + a.ny * b.ny > -0.9999f;
        }
    }
    return count;
}

TEST(WedgeOutline, LeavesPlainEdgesAndStripesToTheirModels) {
    Random rng(31);
    for (int round = 0; round < 60; ++round) {
        const double angle = rng.Uniform(0.0, 2.0 * kPi), x = 32.0 + rng.Uniform(-0.5, 0.5), y = 32.0 + rng.Uniform(-0.5, 0.5);
        EXPECT_EQ(TwoLinedPixels({RenderCoverage(HalfPlane(x, y, angle), kSide, kSide)}), 0) << "edge " << round;
        // A straight stroke across the whole picture, 1.3 to 3 px wide.
        const double half = 0.5 * rng.Uniform(1.3, 3.0), c = std::cos(angle), s = std::sin(angle);
        const Shape stroke = PolygonShape({x - 60.0 * s + half * c, y + 60.0 * c + half * s, x + 60.0 * s + half * c,
                                           y - 60.0 * c + half * s, x + 60.0 * s - half * c, y - 60.0 * c - half * s,
                                           x - 60.0 * s - half * c, y + 60.0 * c - half * s});
        EXPECT_EQ(TwoLinedPixels({RenderCoverage(stroke, kSide, kSide)}), 0) << "stroke " << round;
    }
}

// The square's area inside two lines, which the wedge fits and the corners compute without a
// polygon copied, is the clipped polygon's area to the bit: lines through the square, beside it,
// parallel, through corners, and the same line twice.
TEST(WedgeOutline, AreaInsideBothLinesIsTheClippedPolygons) {
    Random rng(32);
    const auto line = [&] {
        const double angle = rng.OneIn(4) ? kPi / 4.0 * static_cast<double>(rng.Below(8)) : rng.Uniform(0.0, 2.0 * kPi);
        const double o = rng.OneIn(8) ? 0.5 * (std::fabs(std::cos(angle)) + std::fabs(std::sin(angle))) : rng.Uniform(-0.9, 0.9);
        return CutLine{std::cos(angle), std::sin(angle), o};
    };
    for (int t = 0; t < 20000; ++t) {
        const CutLine a = line(), b = rng.OneIn(16) ? a : line();
        const double clipped = PolygonArea(ClipPolygon(ClipPolygon(kUnitSquare, a), b));
        const double both = SquareInsideBoth(a, b);
        EXPECT_EQ(std::memcmp(&clipped, &both, sizeof both), 0) << "case " << t << ": " << clipped << " against " << both;
    }
}

}  // namespace
}  // namespace sdfgen
