// The sub-pixel mode against the plain search over every segment, and against outlines whose
// distances are known exactly.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "sdfgen/distance_field.h"
#include "sdfgen/subpixel.h"
#include "shapes.h"
#include "subpixel/subpixel_flat.h"
#include "subpixel/subpixel_outline.h"
#include "subpixel_reference.h"
#include "subpixel/subpixel_search.h"
#include "random.h"

namespace sdfgen {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Picture {
    int32_t width, height;
    std::vector<float> coverage;
    CoverageView View() const { return {coverage.data(), width, height, width}; }
};

// Random coverage of one of several kinds: pure noise, noise with many exact 0 and 1, hard-edged
// blobs, an anti-aliased shape, a shape with noise added, and noise in the top quarter over an
// empty rest. Of the given kind (0 ... 5, as below), sides from `least` to `side`.
Picture RandomPicture(Random& rng, int kind, int32_t least, int32_t side) {
    Picture p;
    p.width = rng.Between(least, side);
    p.height = rng.Between(least, side);
    p.coverage.resize(static_cast<std::size_t>(p.width) * p.height);
    Shape shape = Disc(rng.Uniform(0, p.width), rng.Uniform(0, p.height), rng.Uniform(1, 30));
    if (rng.Between(0, 1)) shape = RotatedSquare(shape.cx, shape.cy, rng.Uniform(1, 20), rng.Uniform(0, 2 * kPi));
    for (int32_t y = 0; y < p.height; ++y) {
        for (int32_t x = 0; x < p.width; ++x) {
            float& c = p.coverage[static_cast<std::size_t>(y) * p.width + x];
            switch (kind) {
                case 0:
                    c = static_cast<float>(rng.Uniform(0, 1));
                    break;
                case 1: {
                    const int r = rng.Between(0, 3);
                    c = r == 0 ? 0.0f : r == 1 ? 1.0f : static_cast<float>(rng.Uniform(0, 1));
                    break;
                }
                case 2:
                    c = rng.Between(0, 2) == 0 ? 1.0f : 0.0f;
                    break;
                case 3:
                    c = static_cast<float>(shape.Coverage(x, y));
                    break;
                case 4:
                    c = static_cast<float>(std::fmin(1.0, std::fmax(0.0, shape.Coverage(x, y) + rng.Uniform(-0.1, 0.1))));
                    break;
                default:
                    c = y < p.height / 4 ? static_cast<float>(rng.Uniform(0, 1)) : 0.0f;
                    break;
            }
        }
    }
    return p;
}

Picture RandomPicture(Random& rng) {
    const int kind = rng.Between(0, 4);
    // Noise makes every pixel an owner, which the plain search pays for squared: smaller sides.
    return RandomPicture(rng, kind, 1, kind == 2 || kind == 3 ? 64 : 32);
}

TEST(SubpixelDistances, MatchThePlainSearchOnRandomPictures) {
    Random rng(20261220);
    for (int round = 0; round < 120; ++round) {
        const Picture p = RandomPicture(rng);
        const float spread = static_cast<float>(rng.Uniform(0.5, 32.0));
        // Half the rounds at the source's size, the rest smaller.
        const bool same = round % 2 == 0;
        const int32_t dw = same ? p.width : rng.Between(1, p.width), dh = same ? p.height : rng.Between(1, p.height);
        const unsigned threads = static_cast<unsigned>(rng.Between(1, 4));
        std::vector<float> fast(static_cast<std::size_t>(dw) * dh);
        FindSubpixelDistances(p.View(), dw, dh, spread, fast.data(), threads);
        const std::vector<float> slow = FindSubpixelDistancesReference(p.View(), dw, dh, spread);
        for (std::size_t i = 0; i < fast.size(); ++i) {
            ASSERT_NEAR(fast[i], slow[i], 1e-4f) << "round " << round << ", " << p.width << " × " << p.height << " → "
                                                 << dw << " × " << dh << ", spread " << spread << ", pixel " << i;
        }
    }
}

// Destinations a few pixels wide with spreads up to 80 times the picture: most searches go
// beyond any table's reach. The default cap, one that leaves nearly every search open, and none at
// all must give the same floats, and those of the plain search.
TEST(SubpixelOutline, KeepsItsRulesOnRandomPictures) {
    Random rng(20261221);
    for (int round = 0; round < 200; ++round) {
        const Picture p = RandomPicture(rng, rng.Between(0, 5), 1, 48);
        ASSERT_EQ(CheckSubpixelOutline(p.View()), "") << "round " << round;
    }
}

TEST(SubpixelDistances, MatchThePlainSearchOnStronglyReducedDestinations) {
    struct Case {
        const char* name;
        int kind;  // as RandomPicture's
        int32_t least, side, destination;
        double spread;  // the largest; each round draws from 0.5 up to it
    };
    const Case cases[] = {
        {"noise", 0, 40, 64, 6, 4000.0},       {"noise, exact 0 and 1", 1, 40, 64, 6, 4000.0},
        {"hard-edged blobs", 2, 48, 96, 8, 6000.0}, {"anti-aliased shape", 3, 64, 160, 8, 12000.0},
        {"shape with noise", 4, 48, 96, 8, 6000.0},  {"shape, one sample", 3, 96, 160, 1, 20000.0},
        // Taller than a few groups of bands: bands are dropped behind the rows searched, and the
        // open searches of the empty part go over every band again.
        {"noise above empty", 5, 160, 320, 8, 8000.0},
    };
    Random rng(20261221);
    for (const Case& c : cases) {
        for (int round = 0; round < 8; ++round) {
            const Picture p = RandomPicture(rng, c.kind, c.least, c.side);
            const float spread = static_cast<float>(rng.Uniform(0.5, c.spread));
            const int32_t dw = rng.Between(1, c.destination), dh = rng.Between(1, c.destination);
            const unsigned threads = static_cast<unsigned>(rng.Between(1, 4));
            SCOPED_TRACE(::testing::Message() << c.name << ", round " << round << ", " << p.width << " × " << p.height
                                              << " → " << dw << " × " << dh << ", spread " << spread);
            std::vector<float> fast(static_cast<std::size_t>(dw) * dh), other(fast.size());
            FindSubpixelDistances(p.View(), dw, dh, spread, fast.data(), threads);
            const std::vector<float> slow = FindSubpixelDistancesReference(p.View(), dw, dh, spread);
            for (std::size_t i = 0; i < fast.size(); ++i) ASSERT_NEAR(fast[i], slow[i], 1e-4f) << "pixel " << i;
            for (const float cap : {1.0f, 6.0f, 1e9f}) {
                FindSubpixelDistancesCapped(p.View(), dw, dh, spread, other.data(), threads, cap);
                ASSERT_EQ(std::memcmp(fast.data(), other.data(), fast.size() * sizeof(float)), 0) << "cap " << cap;
            }
        }
    }
}

// Tables capped far below the spread, at the source's size and halved: the searches the table
// leaves open take over from where it stops, and give the same floats as without a cap.
TEST(SubpixelDistances, AreTheSameForAnyCapOfTheTable) {
    Random rng(5);
    for (int round = 0; round < 40; ++round) {
        const Picture p = RandomPicture(rng);
        const float spread = static_cast<float>(rng.Uniform(0.5, 100.0));
        const bool same = round % 2 == 0;
        const int32_t dw = same ? p.width : (p.width + 1) / 2, dh = same ? p.height : (p.height + 1) / 2;
        std::vector<float> plain(static_cast<std::size_t>(dw) * dh), capped(plain.size());
        FindSubpixelDistancesCapped(p.View(), dw, dh, spread, plain.data(), 2, 1e9f);
        for (const float cap : {0.5f, 2.0f, 5.0f, 17.0f}) {
            FindSubpixelDistancesCapped(p.View(), dw, dh, spread, capped.data(), 3, cap);
            ASSERT_EQ(std::memcmp(plain.data(), capped.data(), plain.size() * sizeof(float)), 0)
                << "round " << round << ", " << p.width << " × " << p.height << " → " << dw << " × " << dh << ", spread "
                << spread << ", cap " << cap;
        }
    }
}

// The outline's arrays, by what they hold: noise makes every pixel an owner, mostly with one
// segment; joining the bands' arrays, a spare slot for every open pixel and lines of 28 bytes
// took about 200 bytes a pixel.
TEST(SubpixelOutline, OfNoiseTakesFewBytesAPixel) {
    struct Case {
        const char* name;
        int kind;  // as RandomPicture's
        double bytesPerPixel;
    };
    const Case cases[] = {{"noise", 0, 40.0}, {"noise, exact 0 and 1", 1, 40.0}, {"shape with noise", 4, 40.0}};
    Random rng(17);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture p = RandomPicture(rng, c.kind, 200, 300);
        for (const unsigned threads : {1u, 4u}) {
            const Outline o = BuildOutline(p.View(), 3, threads);
            std::size_t bytes = o.empty.capacity() * sizeof(int32_t) + o.tileBlock.capacity() * sizeof(int32_t) +
                                o.boxes.capacity() * sizeof(OwnerBox) +
                                o.rowSegments.capacity() * sizeof(void*) + o.rowLines.capacity() * sizeof(void*);
            for (const Outline::Band& band : o.bands)
                bytes += band.segments.capacity() * sizeof(OutlineSegment) + band.lines.capacity() * sizeof(EdgeLine) +
                         band.blocks.capacity() * sizeof(int32_t);
            EXPECT_LE(static_cast<double>(bytes), c.bytesPerPixel * p.width * p.height) << threads << " threads";
        }
    }
}

TEST(SubpixelDistances, AreTheSameOnAnyNumberOfThreads) {
    // Wide enough for several strips of the column pass and many row tasks.
    const int32_t w = 400, h = 150;
    const Picture p{w, h, RenderCoverage(Ring(200.3, 75.7, 70.2, 25.6), w, h)};
    for (const int32_t dw : {w, 233}) {
        std::vector<float> one(static_cast<std::size_t>(dw) * h), many(one.size());
        FindSubpixelDistances(p.View(), dw, h, 16.0f, one.data(), 1);
        for (unsigned threads = 2; threads <= 4; ++threads) {
            FindSubpixelDistances(p.View(), dw, h, 16.0f, many.data(), threads);
            EXPECT_EQ(std::memcmp(one.data(), many.data(), one.size() * sizeof(float)), 0) << threads << " threads";
        }
    }
}

TEST(SubpixelDistances, AreExactForAStraightEdgeAtAnyAngle) {
    Random rng(7);
    const int32_t n = 40;
    for (int round = 0; round < 200; ++round) {
        const Shape edge = HalfPlane(20 + rng.Uniform(-0.5, 0.5), 20 + rng.Uniform(-0.5, 0.5), rng.Uniform(0, 2 * kPi));
        Picture p{n, n, std::vector<float>(static_cast<std::size_t>(n) * n)};
        for (int32_t y = 0; y < n; ++y)
            for (int32_t x = 0; x < n; ++x)
                p.coverage[static_cast<std::size_t>(y) * n + x] = static_cast<float>(edge.Coverage(x, y));
        std::vector<float> d(p.coverage.size());
        FindSubpixelDistances(p.View(), n, n, 8.0f, d.data(), 1);
        // Pixels whose nearest outline point lies well inside the picture.
        for (int32_t y = 8; y < n - 8; ++y) {
            for (int32_t x = 8; x < n - 8; ++x) {
                const double truth = edge.Distance(x, y);
                if (std::fabs(truth) > 5.0) continue;
                ASSERT_NEAR(d[static_cast<std::size_t>(y) * n + x], truth, 1e-3)
                    << "angle " << edge.angle << " at (" << x << ", " << y << ")";
            }
        }
    }
}

TEST(SubpixelDistances, FollowBothEdgesOfAThinStroke) {
    // Strokes 1.1 to 2 px wide, nearly straight (a ring of radius 400), at random angles: both
    // edges fall in one 3 × 3 window, where a single edge per pixel misplaces them by 0.1 px.
    Random rng(11);
    const int32_t n = 48;
    double sum = 0.0, worst = 0.0;
    int64_t count = 0;
    for (int round = 0; round < 40; ++round) {
        const double width = rng.Uniform(1.1, 2.0), a = rng.Uniform(0, 2 * kPi), r = 400.0;
        const Shape stroke = Ring(24 + rng.Uniform(-0.5, 0.5) + r * std::cos(a), 24 + r * std::sin(a), r + width / 2, r - width / 2);
        // In 8 bits, as rendered: exact areas of far pixels come out as 1e-13 rather than 0.
        const Picture p{n, n, RenderCoverage(stroke, n, n)};
        std::vector<float> d(p.coverage.size());
        FindSubpixelDistances(p.View(), n, n, 8.0f, d.data(), 1);
        for (int32_t y = 8; y < n - 8; ++y) {
            for (int32_t x = 8; x < n - 8; ++x) {
                const double truth = stroke.Distance(x, y);
                if (std::fabs(truth) > 4.0) continue;
                const double e = std::fabs(d[static_cast<std::size_t>(y) * n + x] - truth);
                sum += e;
                worst = std::fmax(worst, e);
                ++count;
            }
        }
    }
    EXPECT_LT(sum / count, 0.005);
    EXPECT_LT(worst, 0.08);
}

TEST(SubpixelDistances, OfAHardEdgedRectangleAreThoseToItsPixelOutline) {
    const int32_t w = 30, h = 24, x0 = 7, x1 = 19, y0 = 5, y1 = 16;  // full pixels x0 ... x1 − 1, y0 ... y1 − 1
    Picture p{w, h, std::vector<float>(static_cast<std::size_t>(w) * h, 0.0f)};
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) p.coverage[static_cast<std::size_t>(y) * w + x] = 1.0f;
    const float spread = 6.0f;
    std::vector<float> d(p.coverage.size());
    FindSubpixelDistances(p.View(), w, h, spread, d.data(), 2);
    // The outline is the rectangle [x0 − 1/2, x1 − 1/2] × [y0 − 1/2, y1 − 1/2].
    const Shape box = RoundedRectangle((x0 + x1 - 1) / 2.0, (y0 + y1 - 1) / 2.0, (x1 - x0) / 2.0, (y1 - y0) / 2.0, 0.0, 0.0);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const double truth = std::fmax(-spread, std::fmin(spread, box.Distance(x, y)));
            EXPECT_NEAR(d[static_cast<std::size_t>(y) * w + x], truth, 1e-5) << "(" << x << ", " << y << ")";
        }
    }
}

TEST(SubpixelDistances, SampleFractionalPointsWhenSmaller) {
    // A destination half the size samples source points (2j + 1/2): distances to a vertical edge
    // at x = 10.25 are exact there.
    const int32_t n = 32;
    const Shape edge = HalfPlane(10.25, 0, 0.0);
    Picture p{n, n, std::vector<float>(static_cast<std::size_t>(n) * n)};
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x) p.coverage[static_cast<std::size_t>(y) * n + x] = static_cast<float>(edge.Coverage(x, y));
    std::vector<float> d(16 * 16);
    FindSubpixelDistances(p.View(), 16, 16, 8.0f, d.data(), 1);
    for (int32_t j = 0; j < 16; ++j) {
        const double x = 2 * j + 0.5;
        EXPECT_NEAR(d[static_cast<std::size_t>(8) * 16 + j], std::fmax(-8.0, std::fmin(8.0, 10.25 - x)), 1e-4) << j;
    }
}

TEST(SubpixelDistances, OfAUniformPictureAreTheSpreadOnTheSideOfItsCoverage) {
    // A flat region of partial coverage draws no outline: at least half covered is inside.
    const struct {
        float coverage;
        bool inside;
    } cases[] = {{0.0f, false}, {1.0f, true}, {1.0f / 255, false}, {254.0f / 255, true}, {0.5f, true}, {0.4999f, false}};
    for (const auto& c : cases) {
        for (const int32_t side : {1, 9}) {
            const Picture p{side, 5, std::vector<float>(static_cast<std::size_t>(side) * 5, c.coverage)};
            std::vector<float> d(p.coverage.size());
            FindSubpixelDistances(p.View(), side, 5, 3.0f, d.data(), 0);
            for (const float v : d) ASSERT_EQ(v, c.inside ? 3.0f : -3.0f) << c.coverage << ", " << side << " wide";
            GreyImage levels(side, 5);
            GenerateSubpixelField(p.View(), 4.0f, levels, 2);
            EXPECT_EQ(levels.Row(2)[0], c.inside ? 255 : 0) << c.coverage;
        }
    }
}

TEST(SubpixelDistances, OfAShapeOnAFaintBackgroundAreThoseOfTheShapeAlone) {
    const int32_t w = 64, h = 48;
    const Picture alone{w, h, RenderCoverage(Disc(30.3, 22.6, 11.2), w, h)};
    Picture faint = alone;
    for (float& c : faint.coverage) c = std::max(c, 1.0f / 255);
    std::vector<float> a(alone.coverage.size()), b(a.size());
    FindSubpixelDistances(alone.View(), w, h, 40.0f, a.data(), 2);
    FindSubpixelDistances(faint.View(), w, h, 40.0f, b.data(), 2);
    // Only the background pixels beside the shape, whose windows see it, keep a sliver of edge,
    // somewhere in their square: within two pixels of the shape's own outline.
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_NEAR(a[i], b[i], 2.0f) << "pixel " << i;
        if (std::fabs(a[i]) > 2.5f) {
            ASSERT_EQ(a[i] > 0, b[i] > 0) << "pixel " << i;
        }
    }
    const std::vector<float> slow = FindSubpixelDistancesReference(faint.View(), w, h, 40.0f);
    for (std::size_t i = 0; i < b.size(); ++i) ASSERT_NEAR(b[i], slow[i], 1e-4f) << "pixel " << i;
}

TEST(SettleFlatCoverage, SettlesOnlyPixelsWhoseWholeWindowIsTheSame) {
    // 6 × 5 of 0.3 but for one pixel of 0.31 at (4, 3): the pixels whose windows hold it keep
    // their coverage, the rest are settled empty; the view is the original where none is flat.
    std::vector<float> c(30, 0.3f);
    c[3 * 6 + 4] = 0.31f;
    std::vector<float> settled;
    const CoverageView view = SettleFlatCoverage({c.data(), 6, 5, 6}, settled, 3);
    ASSERT_EQ(view.data, settled.data());
    for (int32_t y = 0; y < 5; ++y) {
        for (int32_t x = 0; x < 6; ++x) {
            const bool sees = std::abs(x - 4) <= 1 && std::abs(y - 3) <= 1;
            EXPECT_EQ(view.data[y * view.stride + x], sees ? c[static_cast<std::size_t>(y) * 6 + x] : 0.0f) << x << ", " << y;
        }
    }
    const std::vector<float> edge = RenderCoverage(Disc(10.5, 9.2, 5.0), 20, 20);
    std::vector<float> unused;
    EXPECT_EQ(SettleFlatCoverage({edge.data(), 20, 20, 20}, unused, 2).data, edge.data());
    EXPECT_TRUE(unused.empty());
}

TEST(SettleFlatCoverage, LevelsAndValuesSettleByThePlainRule) {
    // Rows of whole levels with partial ones at every place a vector's run can hold them (first,
    // last, across runs of 16 and 64, in the short tail), alone or in a flat 3 × 3 patch: views
    // of the levels and of their values are settled, or left alone, by the plain rule.
    Random rng(78);
    for (int round = 0; round < 300; ++round) {
        const int32_t w = rng.Between(1, 200), h = rng.Between(1, 6);
        std::vector<uint8_t> levels(static_cast<std::size_t>(w) * h);
        for (uint8_t& l : levels) l = rng.OneIn(2) ? 255 : 0;
        if (rng.OneIn(2)) {
            for (uint8_t& l : levels) l = levels[0];
        }
        const int partials = rng.Between(0, 3);
        for (int k = 0; k < partials; ++k) {
            const int32_t x = rng.OneIn(4) ? w - 1 : rng.Between(0, w - 1), y = rng.Between(0, h - 1);
            const uint8_t level = static_cast<uint8_t>(rng.Between(1, 254));
            const int32_t side = rng.OneIn(2) ? 1 : 3;
            for (int32_t yy = y; yy < std::min(h, y + side); ++yy) {
                for (int32_t xx = x; xx < std::min(w, x + side); ++xx) levels[static_cast<std::size_t>(yy) * w + xx] = level;
            }
        }
        std::vector<float> values(levels.size());
        for (std::size_t i = 0; i < levels.size(); ++i) values[i] = static_cast<float>(levels[i] / 255.0);
        // The plain rule: a partial pixel whose window within the picture is all its own value
        // becomes whole.
        std::vector<float> plain = values;
        bool changed = false;
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const float c = values[static_cast<std::size_t>(y) * w + x];
                bool flat = c > 0.0f && c < 1.0f;
                for (int32_t yy = std::max(0, y - 1); flat && yy <= std::min(h - 1, y + 1); ++yy) {
                    for (int32_t xx = std::max(0, x - 1); xx <= std::min(w - 1, x + 1); ++xx) flat &= values[static_cast<std::size_t>(yy) * w + xx] == c;
                }
                if (flat) plain[static_cast<std::size_t>(y) * w + x] = c >= 0.5f ? 1.0f : 0.0f, changed = true;
            }
        }
        std::vector<float> fromLevels, fromValues;
        const CoverageView a = SettleFlatCoverage({nullptr, w, h, w, levels.data(), 1}, fromLevels, 1 + round % 3);
        const CoverageView b = SettleFlatCoverage({values.data(), w, h, w}, fromValues, 1 + round % 2);
        SCOPED_TRACE(::testing::Message() << "round " << round << ", " << w << " × " << h);
        ASSERT_EQ(a.levels != levels.data(), changed);
        ASSERT_EQ(b.data != values.data(), changed);
        if (!changed) continue;
        ASSERT_EQ(fromLevels, plain);
        ASSERT_EQ(fromValues, plain);
    }
}

// The images take every pixel's level from its distance, through the runs of capped distances
// written 16 at a time as well as the formula: wide pictures, mostly far from the outline.
TEST(SubpixelField, IsTheLevelsOfTheDistances) {
    Random rng(77);
    for (int round = 0; round < 12; ++round) {
        const int32_t w = rng.Between(1, 300), h = rng.Between(1, 40);
        const Shape shape = round % 3 == 0 ? Disc(rng.Uniform(0, w), rng.Uniform(0, h), rng.Uniform(1, 30))
                                           : Ring(rng.Uniform(0, w), rng.Uniform(0, h), rng.Uniform(12, 40), rng.Uniform(2, 10));
        const Picture p{w, h, RenderCoverage(shape, w, h)};
        const float coefficient = static_cast<float>(rng.Uniform(0.5, 20.0));
        const int32_t dw = round % 2 == 0 ? w : rng.Between(1, w), dh = round % 2 == 0 ? h : rng.Between(1, h);
        const float spread = ComputeSpread(w, h, coefficient, dw, dh);
        std::vector<float> d(static_cast<std::size_t>(dw) * dh);
        FindSubpixelDistances(p.View(), dw, dh, spread, d.data(), 1);
        GreyImage eight(dw, dh);
        GreyImage16 sixteen(dw, dh);
        GenerateSubpixelField(p.View(), coefficient, eight, 2);
        GenerateSubpixelField(p.View(), coefficient, sixteen, 2);
        for (int32_t y = 0; y < dh; ++y) {
            for (int32_t x = 0; x < dw; ++x) {
                const float v = d[static_cast<std::size_t>(y) * dw + x];
                ASSERT_EQ(eight.Row(y)[x], SubpixelLevel8(v, spread)) << "round " << round << " at " << x << ", " << y;
                ASSERT_EQ(sixteen.Row(y)[x], Level16(v, spread)) << "round " << round << " at " << x << ", " << y;
            }
        }
    }
}

// Any cutoff: the levels of the distances, 255 × (1 − cutoff) on the outline, both depths, the
// distances found as far as the levels change: 2 (1 − cutoff) spreads outside, 2 cutoff inside.
TEST(SubpixelField, IsTheLevelsOfTheDistancesAtAnyCutoff) {
    const int32_t w = 48, h = 40;
    const Picture p{w, h, RenderCoverage(Disc(23.4, 19.1, 12.3), w, h)};
    const float spread = ComputeSpread(w, h, 4.0f, 24, 20);
    for (const float cutoff : {0.5f, 0.25f, 0.9f}) {
        const float reach = spread * 2.0f * std::max(cutoff, 1.0f - cutoff);
        std::vector<float> d(24 * 20);
        ASSERT_EQ(FindSubpixelDistances(p.View(), 24, 20, reach, d.data(), 1), Status::kOk);
        GreyImage eight(24, 20);
        GreyImage16 sixteen(24, 20);
        FieldOptions options;
        options.cutoff = cutoff;
        ASSERT_EQ(GenerateSubpixelField(p.View(), 4.0f, eight.View(), options), Status::kOk);
        ASSERT_EQ(GenerateSubpixelField(p.View(), 4.0f, sixteen.View(), options), Status::kOk);
        for (int32_t y = 0; y < 20; ++y) {
            for (int32_t x = 0; x < 24; ++x) {
                const float v = d[static_cast<std::size_t>(y) * 24 + x];
                ASSERT_EQ(eight.Row(y)[x], SubpixelLevel8(v, spread, cutoff)) << cutoff << " at " << x << ", " << y;
                ASSERT_EQ(sixteen.Row(y)[x], Level16(v, spread, cutoff)) << cutoff << " at " << x << ", " << y;
            }
        }
    }
    // At 0.25 the picture's corners, 1.5 spreads and more outside the disc, reach level 0 (capped
    // at the spread they stayed at 64).
    GreyImage corners(24, 20);
    FieldOptions quarter;
    quarter.cutoff = 0.25f;
    ASSERT_EQ(GenerateSubpixelField(p.View(), 4.0f, corners.View(), quarter), Status::kOk);
    EXPECT_EQ(corners.Row(0)[0], 0);
    EXPECT_EQ(corners.Row(19)[23], 0);
    // On the outline itself: 191.25 rounds to 191 at 0.25, 127.5 to 128 at 0.5.
    EXPECT_EQ(SubpixelLevel8(0.0f, 4.0f, 0.25f), 191);
    EXPECT_EQ(SubpixelLevel8(0.0f, 4.0f), 128);
    EXPECT_EQ(Level16(0.0f, 4.0f, 0.25f), 49151);
    EXPECT_EQ(SubpixelLevel8(-6.0f, 4.0f, 0.25f), 0);
    EXPECT_EQ(SubpixelLevel8(2.0f, 4.0f, 0.75f), 128);
}

// The closed-form fits against the plain search over their own segments, on the random kinds
// above: the outline's rules hold, and the block search finds what every segment's test finds, to
// the bit on any number of threads.
TEST(SubpixelClosedFormFits, MatchThePlainSearchOnRandomPictures) {
    Random rng(20261222);
    for (int round = 0; round < 80; ++round) {
        const SubpixelFit fit = round % 2 ? SubpixelFit::kEdges : SubpixelFit::kCorners;
        const Picture p = RandomPicture(rng);
        const float spread = static_cast<float>(rng.Uniform(0.5, 32.0));
        const int32_t dw = round % 2 == 0 ? p.width : rng.Between(1, p.width);
        const int32_t dh = round % 2 == 0 ? p.height : rng.Between(1, p.height);
        ASSERT_EQ(CheckSubpixelOutline(p.View(), fit), "") << "round " << round;
        std::vector<float> one(static_cast<std::size_t>(dw) * dh), many(one.size());
        const DistanceView oneView{one.data(), dw, dh, dw}, manyView{many.data(), dw, dh, dw};
        ASSERT_EQ(FindSubpixelDistances(p.View(), spread, oneView, 1, fit), Status::kOk);
        ASSERT_EQ(FindSubpixelDistances(p.View(), spread, manyView, 3, fit), Status::kOk);
        ASSERT_EQ(std::memcmp(one.data(), many.data(), one.size() * sizeof(float)), 0) << "round " << round;
        const std::vector<float> slow = FindSubpixelDistancesReference(p.View(), dw, dh, spread, fit);
        for (std::size_t i = 0; i < one.size(); ++i) {
            ASSERT_NEAR(one[i], slow[i], 1e-4f) << "round " << round << ", pixel " << i;
        }
    }
}

// Largest and mean error against the exact distance over pixels within 3 px of the outline, 6 px
// from the border, of each fit.
struct FitErrors {
    double worst = 0.0, mean = 0.0;
};
FitErrors ErrorsOf(const Shape& shape, int32_t n, SubpixelFit fit) {
    const std::vector<float> coverage = RenderCoverage(shape, n, n);
    std::vector<float> d(coverage.size());
    FindSubpixelDistances({coverage.data(), n, n, n}, 8.0f, DistanceView{d.data(), n, n, n}, 1, fit);
    FitErrors e;
    int count = 0;
    for (int32_t y = 6; y < n - 6; ++y) {
        for (int32_t x = 6; x < n - 6; ++x) {
            const double truth = shape.Distance(x, y);
            if (std::fabs(truth) > 3.0) continue;
            const double error = std::fabs(d[static_cast<std::size_t>(y) * n + x] - truth);
            e.worst = std::max(e.worst, error), e.mean += error, ++count;
        }
    }
    e.mean /= count;
    return e;
}

// The closed-form fits place straight edges and gentle curves nearly as the full one does; at
// corners, which the edges fit does not model, the full fit and the corners fit are the sharper.
TEST(SubpixelClosedFormFits, PlaceEdgesAndCurvesAndCornersWhereAsked) {
    Random rng(11);
    for (int round = 0; round < 40; ++round) {
        const double angle = rng.Uniform(0, 2 * kPi);
        const Shape edge = HalfPlane(24 + rng.Uniform(-0.5, 0.5), 24 + rng.Uniform(-0.5, 0.5), angle);
        const Shape disc = Disc(24 + rng.Uniform(-0.5, 0.5), 24 + rng.Uniform(-0.5, 0.5), rng.Uniform(10, 16));
        for (const SubpixelFit fit : {SubpixelFit::kEdges, SubpixelFit::kCorners}) {
            const FitErrors straight = ErrorsOf(edge, 48, fit);
            EXPECT_LT(straight.mean, 0.005) << "angle " << angle;
            EXPECT_LT(straight.worst, 0.04) << "angle " << angle;
            EXPECT_LT(ErrorsOf(disc, 48, fit).mean, 0.01) << "round " << round;
        }
    }
    double worst[3] = {0.0, 0.0, 0.0};
    const SubpixelFit fits[3] = {SubpixelFit::kFull, SubpixelFit::kEdges, SubpixelFit::kCorners};
    for (int round = 0; round < 8; ++round) {
        const Shape square = RotatedSquare(24 + rng.Uniform(-0.5, 0.5), 24 + rng.Uniform(-0.5, 0.5), 12, rng.Uniform(0, 2 * kPi));
        for (int k = 0; k < 3; ++k) worst[k] = std::max(worst[k], ErrorsOf(square, 48, fits[k]).worst);
    }
    EXPECT_GT(worst[1], 1.5 * worst[0]);
    EXPECT_GT(worst[1], 1.5 * worst[2]);
    EXPECT_LT(worst[2], 0.25);
}

// The fields take the options' fit, with cells as without; a fit outside the enumeration is
// refused and nothing is written.
TEST(SubpixelField, TakesTheFitOfItsOptions) {
    const int32_t w = 48, h = 24;
    std::vector<float> coverage = RenderCoverage(RotatedSquare(12.3, 11.8, 7.5, 0.4), w, h);
    const std::vector<float> right = RenderCoverage(RotatedSquare(35.6, 12.4, 7.5, 1.1), w, h);
    for (std::size_t i = 0; i < coverage.size(); ++i) coverage[i] = std::max(coverage[i], right[i]);
    const CoverageView view{coverage.data(), w, h, w};
    const float spread = ComputeSpread(w, h, 4.0f, w, h);
    for (const SubpixelFit fit : {SubpixelFit::kFull, SubpixelFit::kEdges, SubpixelFit::kCorners}) {
        std::vector<float> d(coverage.size());
        ASSERT_EQ(FindSubpixelDistances(view, spread, DistanceView{d.data(), w, h, w}, 1, fit), Status::kOk);
        GreyImage field(w, h);
        FieldOptions options;
        options.fit = fit;
        ASSERT_EQ(GenerateSubpixelField(view, 4.0f, field.View(), options), Status::kOk);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) ASSERT_EQ(field.Row(y)[x], SubpixelLevel8(d[static_cast<std::size_t>(y) * w + x], spread));
    }
    // Two cells of 24 × 24, each square alone: the fits differ there too.
    GreyImage full(w, h), edges(w, h);
    FieldOptions options;
    options.cellWidth = options.cellHeight = 24;
    ASSERT_EQ(GenerateSubpixelField(view, 4.0f, full.View(), options), Status::kOk);
    options.fit = SubpixelFit::kEdges;
    ASSERT_EQ(GenerateSubpixelField(view, 4.0f, edges.View(), options), Status::kOk);
    EXPECT_NE(std::vector<uint8_t>(full.Row(0), full.Row(0) + static_cast<std::ptrdiff_t>(w) * h),
              std::vector<uint8_t>(edges.Row(0), edges.Row(0) + static_cast<std::ptrdiff_t>(w) * h));
    for (const uint8_t bad : {3, 255}) {
        options.fit = static_cast<SubpixelFit>(bad);
        GreyImage untouched(w, h);
        std::fill(untouched.Row(0), untouched.Row(0) + static_cast<std::ptrdiff_t>(w) * h, uint8_t{42});
        EXPECT_EQ(GenerateSubpixelField(view, 4.0f, untouched.View(), options), Status::kInvalidArgument);
        EXPECT_EQ(untouched.Row(h - 1)[w - 1], 42);
        std::vector<float> d(coverage.size(), 42.0f);
        EXPECT_EQ(FindSubpixelDistances(view, spread, DistanceView{d.data(), w, h, w}, 1, options.fit), Status::kInvalidArgument);
        EXPECT_EQ(d.back(), 42.0f);
    }
}

TEST(CoveredArea, InvertsExactly) {
    Random rng(3);
    for (int i = 0; i < 2000; ++i) {
        const double a = rng.Uniform(0, 2 * kPi), area = rng.Uniform(1e-6, 1 - 1e-6);
        const double nx = std::cos(a), ny = std::sin(a);
        EXPECT_NEAR(CoveredArea(nx, ny, OffsetForArea(nx, ny, area)), area, 1e-12);
    }
    // A diagonal line through the centre halves the square; one through a corner leaves nothing.
    EXPECT_NEAR(CoveredArea(std::sqrt(0.5), std::sqrt(0.5), 0.0), 0.5, 1e-15);
    EXPECT_EQ(CoveredArea(std::sqrt(0.5), std::sqrt(0.5), -std::sqrt(0.5)), 0.0);
    EXPECT_NEAR(CoveredArea(1.0, 0.0, 0.25), 0.75, 1e-15);
}

TEST(SubpixelLevels, RoundToNearestAndClamp) {
    struct Case {
        float d, spread;
        int level8, level16;
    };
    const Case cases[] = {
        {0.0f, 4.0f, 128, 32768},      {4.0f, 4.0f, 255, 65535},  {-4.0f, 4.0f, 0, 0},
        {100.0f, 4.0f, 255, 65535},    {-100.0f, 4.0f, 0, 0},     {-0.01f, 4.0f, 127, 32686},
        {0.0123f, 1.0f, 129, 33171}, {-0.5f, 1.0f, 64, 16384},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SubpixelLevel8(c.d, c.spread), c.level8) << c.d << " / " << c.spread;
        EXPECT_EQ(Level16(c.d, c.spread), c.level16) << c.d << " / " << c.spread;
    }
    EXPECT_EQ(SubpixelLevel8(NAN, 4.0f), 0);
}

}  // namespace
}  // namespace sdfgen

// The packed shortlists hold exactly the offsets, steps and l2 of the plain rule, at every spread.
TEST(ScanTable, ShortlistsAreThePlainOffsetsPacked) {
    for (const float reach : {1.0f, 4.0f, 16.0f, 34.5f, 36.0f, 40.0f, 100.0f}) {
        SCOPED_TRACE(reach);
        const sdfgen::ScanTable t = sdfgen::MakeScanTable(reach, 301);
        ASSERT_EQ(t.shortlist.size(), static_cast<std::size_t>(t.lists.back()) + sdfgen::kScanChunk);
        for (std::size_t v = 0; v + 1 < t.lists.size(); ++v) {
            std::size_t s = static_cast<std::size_t>(t.lists[v]);
            for (std::size_t i = static_cast<std::size_t>(t.start[v]); i < static_cast<std::size_t>(t.resume[v]); ++i) {
                const sdfgen::ScanOffset& o = t.offsets[i];
                ASSERT_LT(o.l2, t.limitL2[v]);
                if (static_cast<std::size_t>(o.d2) < v) continue;
                ASSERT_LT(s, static_cast<std::size_t>(t.lists[v + 1]));
                const sdfgen::ScanStep& step = t.shortlist[s++];
                EXPECT_EQ(step.L2(), o.l2);
                EXPECT_EQ(step.dx, o.dx);
                EXPECT_EQ(step.dy, o.dy);
                EXPECT_EQ(step.delta, o.delta);
            }
            EXPECT_EQ(s, static_cast<std::size_t>(t.lists[v + 1]));
        }
    }
}
