// The cases where the sub-pixel outline went furthest wrong: windows of real rasterizers' renders,
// each with the exact distances FreeType's outline gives about the pixel that was worst, and
// exact-area renders of the accuracy seeds' shapes; a fix for one must keep all within their limits.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "sdfgen/subpixel.h"
#include "shapes.h"

namespace sdfgen {
namespace {

constexpr int32_t kWindow = 13;       // the render's pixels kept about the worst one, at the middle
constexpr int32_t kBorder = 6;        // empty pixels around them in the picture measured
constexpr int32_t kSide = kWindow + 2 * kBorder;

// A pixel's offset from the window's middle and its exact signed distance (positive inside).
struct Truth {
    int32_t dx, dy;
    double distance;
};

// 8-bit coverage of the window, rows top-down, and the distances of the pixels within 2 px of the
// middle that lie within 3 px of the outline; the worst error allowed there.
struct RenderWindow {
    int levels[kWindow * kWindow];
    std::vector<Truth> truth;
    double limit;
};

const RenderWindow kWindows[] = {
    // FreeType's 64 px Liberation Serif R, unhinted, shifted (4, 29)/64: a serif's end.
    {{
           0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
           0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
           0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
           0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
           0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
           0,   0,   0,   0,   0,   0,   0,   0,   8,  92,  92,  92,  92,
           0,   0,   0,   0,   0,   0,   0,   0,  24, 255, 255, 255, 255,
           0,   0,   0,   0,   0,   0,   0,   0,   7,  99, 138, 177, 215,
           0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
           0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
           0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
           0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
           0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
     },
     {
         {0, -2, -2.663}, {1, -2, -1.811}, {2, -2, -1.211}, {0, -1, -2.410},
         {1, -1, -1.413}, {2, -1, -0.430}, {0, 0, -2.406}, {1, 0, -1.406},
         {2, 0, -0.406}, {0, 1, -2.415}, {1, 1, -1.421}, {2, 1, -0.454},
         {0, 2, -2.690}, {1, 2, -1.851}, {2, 2, -1.270},
     },
     0.2},
    // FreeType's 64 px Liberation Serif @, light-hinted: its tail's tip.
    {{
         173,  77,   1,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
           0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
           0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
           0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
           0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
           0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
           0,   0,   0,   0,  13,   0,   0,   0,   0,   0,   0,   0,   0,
           0,   0,  14, 147, 233,  22,   0,   0,   0,   0,   0,   0,   0,
           0,  84, 229, 255, 240,  65,   0,   0,   0,   0,   0,   0,   0,
         204, 255, 255, 186,  28,   0,   0,   0,   0,   0,   0,   0,   0,
         255, 241, 106,   1,   0,   0,   0,   0,   0,   0,   0,   0,   0,
         143,  20,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
           0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
     },
     {
         {-2, -2, -2.281}, {-1, -2, -2.478}, {-2, -1, -1.282}, {-1, -1, -1.606},
         {0, -1, -2.349}, {-2, 0, -0.283}, {-1, 0, -0.962}, {0, 0, -1.794},
         {1, 0, -2.626}, {-2, 1, 0.425}, {-1, 1, -0.407}, {0, 1, -1.239},
         {1, 1, -2.107}, {-2, 2, 0.498}, {-1, 2, -0.099}, {0, 2, -0.953},
         {1, 2, -1.945}, {2, 2, -2.943},
     },
     0.3},
};

// The worst error of the sub-pixel distances over a window's known pixels, in source pixels.
double WorstError(const RenderWindow& w) {
    std::vector<float> coverage(static_cast<std::size_t>(kSide) * kSide, 0.0f);
    for (int32_t y = 0; y < kWindow; ++y)
        for (int32_t x = 0; x < kWindow; ++x)
            coverage[static_cast<std::size_t>(y + kBorder) * kSide + x + kBorder] = static_cast<float>(w.levels[y * kWindow + x] / 255.0);
    std::vector<float> field(coverage.size());
    FindSubpixelDistances({coverage.data(), kSide, kSide, kSide}, kSide, kSide, 8.0f, field.data(), 1);
    double worst = 0.0;
    const int32_t middle = kBorder + kWindow / 2;
    for (const Truth& t : w.truth)
        worst = std::max(worst, std::fabs(field[static_cast<std::size_t>(middle + t.dy) * kSide + middle + t.dx] - t.distance));
    return worst;
}

// Before the corners from the neighbours' lines had to explain the pixel's window, the serif's
// two sides met in a sliver across its end's pixel, 0.90 px off (0.12 since), and the tail's tip
// pointed at the wrong corner, 1.03 px off (0.21 since).
TEST(WorstCases, RenderWindowsStayNearTheOutline) {
    for (std::size_t k = 0; k < std::size(kWindows); ++k)
        EXPECT_LE(WorstError(kWindows[k]), kWindows[k].limit) << "window " << k;
}

// Shapes of the accuracy seeds, their picture's side and the worst error allowed over it.
struct ShapeCase {
    Shape shape;
    int32_t side;
    double limit;
};

const ShapeCase kShapes[] = {
    // A 15° notch whose gap was fitted a pixel low, the full pixels above it left full: 0.60 px
    // off before notches had to keep empty and full neighbours so.
    {PolygonShape({20.789936451182417, 46.233540043779946, 19.314870831094471, 34.634991233078608, 27.294535708136873,
                   32.45227124250917, 19.02254149175651, 32.336384266081957, 17.547475871668563, 20.737835455380623,
                   43.043180460067887, 17.495374875866769, 46.285641039581748, 42.9910794642661}),
     64, 0.59},
    // A notch's and a tip's apex a few 255ths deep in a pixel whose gradient's line ran along a
    // whole side, 0.74 and 0.62 px off before such pixels took a neighbour's wedge, 0.30 and 0.29 since.
    {PolygonShape({23.144238231730331, 16.465718110213061, 33.764011846711831, 19.500352692718035, 32.572114189620635,
                   28.741510154740336, 36.442856830404317, 20.265841291949094, 47.062630445385814, 23.300475874454072,
                   40.227872681144795, 47.218868088109552, 16.309480467489319, 40.384110323868541}),
     64, 0.4},
    {PolygonShape({23.259795052855495, 38.594662687133876, 42.3090422545636, 28.823639336985302, 38.655416255721029,
                   23.717782502135073}),
     64, 0.4},
    // Thin rings with a 254/255 pixel whose gradient, the two sides' difference, put its missing
    // area at a side: 0.13 px off before the stripe's deeper line was taken where both cannot
    // keep to the square, 0.12 before such pixels' stripes started from the covered mass; 0.03
    // and 0.05 since.
    {Ring(15.703716557806162, 16.468028707529601, 8.3947331360462627, 7.0683522306964823), 32, 0.08},
    {Ring(15.645292621564026, 15.686931052938622, 6.8931947537923275, 5.4865587815590375), 32, 0.08},
};

TEST(WorstCases, ShapesStayWithinTheirLimits) {
    for (std::size_t k = 0; k < std::size(kShapes); ++k) {
        const ShapeCase& c = kShapes[k];
        const std::vector<float> coverage = RenderCoverage(c.shape, c.side, c.side);
        std::vector<float> field(coverage.size()), threaded(coverage.size());
        FindSubpixelDistances({coverage.data(), c.side, c.side, c.side}, c.side, c.side, 8.0f, field.data(), 1);
        // The borrowed wedges and corners read the neighbouring bands: the same on any number of threads.
        FindSubpixelDistances({coverage.data(), c.side, c.side, c.side}, c.side, c.side, 8.0f, threaded.data(), 3);
        EXPECT_EQ(std::memcmp(field.data(), threaded.data(), field.size() * sizeof(float)), 0) << "shape " << k;
        double worst = 0.0;
        for (int32_t y = 0; y < c.side; ++y) {
            for (int32_t x = 0; x < c.side; ++x) {
                const double truth = c.shape.Distance(x, y);
                if (std::fabs(truth) <= 4.0) worst = std::max(worst, std::fabs(field[static_cast<std::size_t>(y) * c.side + x] - truth));
            }
        }
        EXPECT_LE(worst, c.limit) << "shape " << k;
    }
}

}  // namespace
}  // namespace sdfgen
