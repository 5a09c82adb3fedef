// The bounds that let the sub-pixel outline skip its fits: wherever they say a model cannot fit,
// no model tried here may fit, on windows drawn from edges and stripes with noise of every
// strength up to well beyond the limit; and on noise they must say so nearly always.

#include <cmath>

#include <gtest/gtest.h>

#include "random.h"
#include "subpixel/subpixel_bounds.h"
#include "subpixel/subpixel_outline.h"
#include "subpixel/subpixel_stripe.h"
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

// Uniform noise is what the bounds are for: they must rule nearly all of it out.
TEST(SubpixelBounds, RuleOutNearlyAllNoise) {
    Random rng(14);
    int edges = 0, stripes = 0;
    constexpr int kCases = 4000;
    for (int t = 0; t < kCases; ++t) {
        Window w;
        for (int k = 0; k < 9; ++k) w.c[k / 3][k % 3] = rng.Between(1, 254) / 255.0, w.present[k / 3][k % 3] = true;
        edges += EdgeCannotFit(w.c, w.present, kLimit * 8);
        stripes += StripeCannotFit(w.c, w.present, kLimit * 9);
    }
    EXPECT_GT(edges, kCases * 95 / 100);
    EXPECT_GT(stripes, kCases * 80 / 100);
}

}  // namespace
}  // namespace sdfgen
