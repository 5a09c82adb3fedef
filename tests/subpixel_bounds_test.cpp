// The bounds that let the sub-pixel outline skip its fits: wherever they say a model cannot fit,
// no model tried here may fit, on windows drawn from edges, stripes and wedges with noise of every
// strength up to well beyond the limit; and on noise they must say so nearly always.

#include <cmath>

#include <gtest/gtest.h>

#include "random.h"
#include "subpixel/subpixel_bounds.h"
#include "subpixel/subpixel_outline.h"
#include "subpixel/subpixel_stripe.h"
#include "shapes.h"
#include "subpixel_reference.h"

namespace sdfgen {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLimit = 0.05 * 0.05;  // squared RMS limit of the outline's fits

struct Window {
    double c[3][3];
    bool present[3][3];
    int Present(bool withCentre) const {
        int n = 0;
        for (int k = 0; k < 9; ++k) n += present[k / 3][k % 3] && (withCentre || k != 4);
        return n;
    }
};

double StripeArea(double nx, double ny, double low, double high, int i, int j) {
    const double shift = nx * i + ny * j;
    return CoveredArea(nx, ny, high - shift) - CoveredArea(nx, ny, low - shift);
}

// Squared residuals over the present neighbours of the edge at `angle` through the centre.
double EdgeCost(const Window& w, double angle) { return PlainEdgeCost(w.c, w.present, angle); }

double StripeCost(const Window& w, double nx, double ny, double low, double high) {
    double cost = 0.0;
    for (int k = 0; k < 9; ++k) {
        if (!w.present[k / 3][k % 3]) continue;
        const double r = StripeArea(nx, ny, low, high, k % 3 - 1, k / 3 - 1) - w.c[k / 3][k % 3];
        cost += r * r;
    }
    return cost;
}

// Noise of amplitude `noise` on an edge (kind 0), a stripe (1), or plain noise (2); some pixels
// absent, as at the image's border; the centre always partly covered.
Window MakeWindow(Random& rng, int kind, double noise, double* angle, double* low, double* high) {
    Window w;
    *angle = rng.Uniform(0.0, 2.0 * kPi);
    const double nx = std::cos(*angle), ny = std::sin(*angle);
    *low = rng.Uniform(-1.5, 0.4);
    *high = *low + rng.Uniform(0.05, 2.0);
    const double offset = rng.Uniform(-0.6, 0.6);
    const bool border = rng.OneIn(4);
    for (int k = 0; k < 9; ++k) {
        const int i = k % 3 - 1, j = k / 3 - 1;
        double v = kind == 0 ? CoveredArea(nx, ny, offset - nx * i - ny * j) : kind == 1 ? StripeArea(nx, ny, *low, *high, i, j) : rng.Uniform(0, 1);
        v += rng.Uniform(-noise, noise);
        w.c[k / 3][k % 3] = std::fmin(1.0, std::fmax(0.0, v));
        w.present[k / 3][k % 3] = k == 4 || !border || !rng.OneIn(3);
    }
    w.c[1][1] = std::fmin(0.999, std::fmax(0.001, w.c[1][1]));
    return w;
}

TEST(SubpixelBounds, NoEdgeFitsWhereTheBoundSaysNone) {
    Random rng(11);
    int fired = 0;
    for (int t = 0; t < 3000; ++t) {
        double angle, low, high;
        const double noise = t % 3 == 0 ? 0.0 : rng.Uniform(0.0, 0.3);
        const Window w = MakeWindow(rng, t % 2 == 0 ? 0 : 2, noise, &angle, &low, &high);
        const double limit = kLimit * w.Present(false);
        if (!EdgeCannotFit(w.c, w.present, limit, rng.Uniform(-10.0, 10.0))) continue;
        ++fired;
        // The drawn edge, then every angle on a fine scan.
        if (t % 2 == 0) {
            ASSERT_GT(EdgeCost(w, angle), limit) << "case " << t;
        }
        for (int a = 0; a < 720; ++a) ASSERT_GT(EdgeCost(w, a * kPi / 360.0), limit) << "case " << t << " angle " << a;
    }
    EXPECT_GT(fired, 300);
}

TEST(SubpixelBounds, NoStripeFitsWhereTheBoundSaysNone) {
    Random rng(12);
    int fired = 0;
    for (int t = 0; t < 3000; ++t) {
        double angle, low, high;
        const double noise = t % 3 == 0 ? 0.0 : rng.Uniform(0.0, 0.3);
        const Window w = MakeWindow(rng, t % 2 == 0 ? 1 : 2, noise, &angle, &low, &high);
        const double limit = kLimit * w.Present(true);
        if (!StripeCannotFit(w.c, w.present, limit)) continue;
        ++fired;
        if (t % 2 == 0) {
            ASSERT_GT(StripeCost(w, std::cos(angle), std::sin(angle), low, high), limit) << "case " << t;
        }
        // The fit itself, from the drawn stripe's side and from a few others.
        for (int s = 0; s < 4; ++s) {
            const double a = angle + s * 0.5 * kPi;
            const Stripe fitted = FitStripe(w.c, w.present, std::cos(a), std::sin(a), 0.0);
            ASSERT_GT(fitted.rms * fitted.rms * w.Present(true), limit) << "case " << t;
        }
    }
    EXPECT_GT(fired, 300);
}

TEST(SubpixelBounds, ExactModelsAreNeverRuledOut) {
    Random rng(13);
    for (int t = 0; t < 2000; ++t) {
        double angle, low, high;
        const Window edge = MakeWindow(rng, 0, 0.0, &angle, &low, &high);
        // An exact edge window needs the centre from the same line; re-draw it so.
        Window w = edge;
        const double nx = std::cos(angle), ny = std::sin(angle);
        const double centre = w.c[1][1];
        const double offset = OffsetForArea(nx, ny, centre);
        for (int k = 0; k < 9; ++k)
            if (k != 4) w.c[k / 3][k % 3] = CoveredArea(nx, ny, offset - nx * (k % 3 - 1) - ny * (k / 3 - 1));
        EXPECT_FALSE(EdgeCannotFit(w.c, w.present, kLimit * w.Present(false), rng.Uniform(-10.0, 10.0))) << "case " << t;
        const Window stripe = MakeWindow(rng, 1, 0.0, &angle, &low, &high);
        EXPECT_FALSE(StripeCannotFit(stripe.c, stripe.present, kLimit * stripe.Present(true))) << "case " << t;
    }
}

// A 5 × 5 window of a tip (inside both sides) or a notch (inside either) with its apex within
// 2.5 px of the centre and any opening, noise of amplitude `noise` added; some pixels absent, as at
// the image's border. The centre is c[2][2].
template <int N>
struct WedgeWindow {
    double c[N][N];
    bool present[N][N];
    Shape wedge;
    bool notch;
};
using WideWindow = WedgeWindow<5>;

// An N × N window of a drawn wedge, as WideWindow is drawn, its centre c[N / 2][N / 2].
template <int N>
WedgeWindow<N> MakeWedgeWindowOf(Random& rng, double noise) {
    WedgeWindow<N> w;
    const double ax = rng.Uniform(-2.5, 2.5), ay = rng.Uniform(-2.5, 2.5), axis = rng.Uniform(0.0, 2.0 * kPi);
    const double half = rng.Uniform(0.05, 0.49 * kPi);
    w.wedge = PolygonShape({ax, ay, ax + 200.0 * std::cos(axis - half), ay + 200.0 * std::sin(axis - half),
                            ax + 200.0 * std::cos(axis + half), ay + 200.0 * std::sin(axis + half)});
    w.notch = rng.OneIn(2);
    const bool border = rng.OneIn(4);
    for (int j = 0; j < N; ++j) {
        for (int i = 0; i < N; ++i) {
            const double exact = w.wedge.Coverage(i - N / 2, j - N / 2);
            const double v = (w.notch ? 1.0 - exact : exact) + rng.Uniform(-noise, noise);
            w.c[j][i] = std::fmin(1.0, std::fmax(0.0, v));
            w.present[j][i] = (i == N / 2 && j == N / 2) || !border || !rng.OneIn(3);
        }
    }
    return w;
}

WideWindow MakeWedgeWindow(Random& rng, double noise) { return MakeWedgeWindowOf<5>(rng, noise); }

// The window's middle 3 × 3.
Window NearOf(const WideWindow& w) {
    Window n;
    for (int k = 0; k < 9; ++k) n.c[k / 3][k % 3] = w.c[k / 3 + 1][k % 3 + 1], n.present[k / 3][k % 3] = w.present[k / 3 + 1][k % 3 + 1];
    return n;
}

// Squared residuals of the drawn wedge over the present pixels within `ring` of the centre.
double WedgeCost(const WideWindow& w, int ring) {
    double cost = 0.0;
    for (int j = 2 - ring; j <= 2 + ring; ++j) {
        for (int i = 2 - ring; i <= 2 + ring; ++i) {
            if (!w.present[j][i]) continue;
            const double exact = w.wedge.Coverage(i - 2, j - 2);
            const double r = (w.notch ? 1.0 - exact : exact) - w.c[j][i];
            cost += r * r;
        }
    }
    return cost;
}

int PresentIn(const WideWindow& w, int ring) {
    int n = 0;
    for (int j = 2 - ring; j <= 2 + ring; ++j)
        for (int i = 2 - ring; i <= 2 + ring; ++i) n += w.present[j][i];
    return n;
}

TEST(SubpixelBounds, ExactWedgesAreNeverRuledOut) {
    Random rng(15);
    for (int t = 0; t < 3000; ++t) {
        const WideWindow w = MakeWedgeWindow(rng, 0.0);
        const Window n = NearOf(w);
        EXPECT_FALSE(WedgeCannotFit(n.c, n.present, 0.0)) << "case " << t;
        EXPECT_FALSE(WideWedgeCannotFit(w.c, w.present, 0.0)) << "case " << t;
        // Nor by the bounds of their own polarity alone.
        EXPECT_FALSE(WedgeCannotFit(n.c, n.present, 0.0, w.notch)) << "case " << t;
        EXPECT_FALSE(WideWedgeCannotFit(w.c, w.present, 0.0, w.notch)) << "case " << t;
    }
}

TEST(SubpixelBounds, NoWedgeFitsWhereTheBoundSaysNone) {
    Random rng(16);
    int fired = 0, alone = 0;
    for (int t = 0; t < 3000; ++t) {
        const WideWindow w = MakeWedgeWindow(rng, rng.Uniform(0.0, 0.4));
        const Window n = NearOf(w);
        const double nearLimit = kLimit * (PresentIn(w, 1) - 1), wideLimit = kLimit * (PresentIn(w, 2) - 1);
        if (WedgeCannotFit(n.c, n.present, nearLimit)) {
            ++fired;
            ASSERT_GT(WedgeCost(w, 1), nearLimit) << "case " << t;
        }
        if (WideWedgeCannotFit(w.c, w.present, wideLimit)) {
            ++fired;
            ASSERT_GT(WedgeCost(w, 2), wideLimit) << "case " << t;
        }
        // The drawn wedge's polarity alone, which rules out more: the other polarity's bound
        // says nothing of it.
        if (WedgeCannotFit(n.c, n.present, nearLimit, w.notch)) {
            ++alone;
            ASSERT_GT(WedgeCost(w, 1), nearLimit) << "case " << t;
        }
        if (WideWedgeCannotFit(w.c, w.present, wideLimit, w.notch)) {
            ++alone;
            ASSERT_GT(WedgeCost(w, 2), wideLimit) << "case " << t;
        }
        // Both polarities ruled out is what the bounds of both say.
        EXPECT_EQ(WedgeCannotFit(n.c, n.present, nearLimit),
                  WedgeCannotFit(n.c, n.present, nearLimit, false) && WedgeCannotFit(n.c, n.present, nearLimit, true));
    }
    EXPECT_GT(fired, 300);
    EXPECT_GE(alone, fired);
}

// The wedge fit's whole 7 × 7 window, its centre c[3][3].
using WholeWindow = WedgeWindow<7>;

// The drawn wedge's squared residuals over the present pixels, and their count.
double WholeCost(const WholeWindow& w, int* present) {
    double cost = 0.0;
    *present = 0;
    for (int k = 0; k < 49; ++k) {
        if (!w.present[k / 7][k % 7]) continue;
        const double exact = w.wedge.Coverage(k % 7 - 3, k / 7 - 3);
        const double r = (w.notch ? 1.0 - exact : exact) - w.c[k / 7][k % 7];
        cost += r * r;
        ++*present;
    }
    return cost;
}

TEST(SubpixelBounds, WholeWindowValleysNeverRuleOutAWedgeThatFits) {
    Random rng(17);
    int fired = 0;
    for (int t = 0; t < 3000; ++t) {
        const WholeWindow exact = MakeWedgeWindowOf<7>(rng, 0.0);
        EXPECT_FALSE(WedgeValleysCannotFit(&exact.c[0][0], &exact.present[0][0], 7, 0.0, exact.notch)) << "case " << t;
        const WholeWindow w = MakeWedgeWindowOf<7>(rng, rng.Uniform(0.0, 0.4));
        int present = 0;
        const double cost = WholeCost(w, &present), limit = kLimit * (present - 1);
        if (WedgeValleysCannotFit(&w.c[0][0], &w.present[0][0], 7, limit, w.notch)) {
            ++fired;
            ASSERT_GT(cost, limit) << "case " << t;
        }
    }
    EXPECT_GT(fired, 300);
}

// Hand-drawn windows whose valleys, half their depth squared each, were summed by hand: ruled out
// just below that sum, not at or above it; a notch's valleys are those of 1 − coverage.
TEST(SubpixelBounds, ValleysOfRowsAndColumns) {
    struct Case {
        const char* name;
        double rows[3][3];
        double limit;
        bool tip, notch;  // ruled out
    };
    const Case cases[] = {
        {"a peak in the middle", {{0.1, 0.3, 0.1}, {0.3, 0.9, 0.3}, {0.1, 0.3, 0.1}}, 0.0, false, true},
        {"a valley in every row", {{0.8, 0.2, 0.8}, {0.8, 0.2, 0.8}, {0.8, 0.2, 0.8}}, 3 * 0.5 * 0.36 - 1e-6, true, false},
        {"the same, at its cost", {{0.8, 0.2, 0.8}, {0.8, 0.2, 0.8}, {0.8, 0.2, 0.8}}, 3 * 0.5 * 0.36 + 1e-6, false, false},
        {"flat", {{0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}}, 0.0, false, false},
        {"one dip of 0.4 in a column", {{0.9, 0.9, 0.9}, {0.9, 0.5, 0.9}, {0.9, 0.9, 0.9}}, 0.5 * 0.16 - 1e-6, true, false},
    };
    const bool all[9] = {true, true, true, true, true, true, true, true, true};
    for (const Case& c : cases) {
        EXPECT_EQ(WedgeValleysCannotFit(&c.rows[0][0], all, 3, c.limit, false), c.tip) << c.name;
        EXPECT_EQ(WedgeValleysCannotFit(&c.rows[0][0], all, 3, c.limit, true), c.notch) << c.name;
    }
}

// Uniform noise is what the bounds are for: they must rule nearly all of it out. The 3 × 3
// window's wedge bound rules out less than half of it (44%); the 5 × 5 window's nearly all (99.8%).
TEST(SubpixelBounds, RuleOutNearlyAllNoise) {
    Random rng(14);
    int edges = 0, stripes = 0, near = 0, wide = 0;
    constexpr int kCases = 4000;
    for (int t = 0; t < kCases; ++t) {
        WideWindow w;
        for (int k = 0; k < 25; ++k) w.c[k / 5][k % 5] = rng.Between(1, 254) / 255.0, w.present[k / 5][k % 5] = true;
        const Window n = NearOf(w);
        edges += EdgeCannotFit(n.c, n.present, kLimit * 8);
        stripes += StripeCannotFit(n.c, n.present, kLimit * 9);
        near += WedgeCannotFit(n.c, n.present, kLimit * 8);
        wide += WideWedgeCannotFit(w.c, w.present, kLimit * 24);
    }
    EXPECT_GT(edges, kCases * 95 / 100);
    EXPECT_GT(stripes, kCases * 80 / 100);
    EXPECT_GT(near, kCases * 35 / 100);
    EXPECT_GT(wide, kCases * 99 / 100);
}

}  // namespace
}  // namespace sdfgen
