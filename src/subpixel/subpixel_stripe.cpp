// Levenberg–Marquardt on (angle, middle, width) from five starts; areas from
// CoveredArea, a stripe's being the difference of its two half-planes'.

#include "subpixel_stripe.h"

#include <algorithm>
#include <cmath>

#include "subpixel_outline.h"

namespace sdfgen {

namespace {

constexpr int kStarts = 5;
constexpr int kIterations = 12;
constexpr int kRefined = 2;
constexpr double kStartLimit = 0.3;  // RMS coverage residual of a start worth refining
constexpr double kPi = 3.14159265358979323846;

// Residuals of the 9 pixels (absent ones 0) for angle p[0], middle p[1], width p[2]; their sum of squares.
double Residuals(const double c[3][3], const bool present[3][3], const double* p, double* r) {
    const double nx = std::cos(p[0]), ny = std::sin(p[0]);
    const double low = p[1] - 0.5 * p[2], high = p[1] + 0.5 * p[2];
    double cost = 0.0;
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            double v = 0.0;
            if (present[j][i]) {
                const double shift = nx * (i - 1) + ny * (j - 1);
                v = CoveredArea(nx, ny, high - shift) - CoveredArea(nx, ny, low - shift) - c[j][i];
            }
            r[j * 3 + i] = v;
            cost += v * v;
        }
    }
    return cost;
}

// Solves the 3 × 3 system a x = b by Cramer's rule; false when singular.
bool Solve3(const double a[3][3], const double b[3], double* x) {
    const auto det = [](const double m[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    const double d = det(a);
    if (std::fabs(d) < 1e-300) return false;
    for (int k = 0; k < 3; ++k) {
        double m[3][3];
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) m[row][col] = col == k ? b[row] : a[row][col];
        x[k] = det(m) / d;
    }
    return true;
}

}  // namespace

Stripe FitStripe(const double c[3][3], const bool present[3][3], double nx, double ny, double offset) {
    double best[3] = {0.0, 0.0, 0.0}, bestCost = 1e30;
    // A stroke 1.3 px wide inside the line, then centred stripes at four angles.
    const double starts[kStarts][3] = {{std::atan2(ny, nx), offset - 0.65, 1.3},
                                       {0.0, 0.0, std::fmax(0.05, c[1][1])},
                                       {0.25 * kPi, 0.0, std::fmax(0.05, c[1][1])},
                                       {0.5 * kPi, 0.0, std::fmax(0.05, c[1][1])},
                                       {0.75 * kPi, 0.0, std::fmax(0.05, c[1][1])}};
    int count = 0;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) count += present[j][i];
    // Only the two best starts, and only when near a stripe already, are refined: noise, which no
    // stripe explains, then costs 5 evaluations instead of about 300.
    double r[9], initial[kStarts];
    int order[kStarts];
    for (int start = 0; start < kStarts; ++start) {
        initial[start] = std::sqrt(Residuals(c, present, starts[start], r) / count);
        order[start] = start;
    }
    std::sort(order, order + kStarts, [&](int a, int b) { return initial[a] < initial[b] || (initial[a] == initial[b] && a < b); });
    for (int rank = 0; rank < kRefined; ++rank) {
        const int start = order[rank];
        if (initial[start] > kStartLimit) break;
        double p[3] = {starts[start][0], starts[start][1], starts[start][2]};
        double rp[9], jac[3][9];
        double cost = Residuals(c, present, p, r), lambda = 1e-3;
        for (int it = 0; it < kIterations; ++it) {
            constexpr double h = 1e-6;
            for (int k = 0; k < 3; ++k) {
                double q[3] = {p[0], p[1], p[2]};
                q[k] += h;
                Residuals(c, present, q, rp);
                for (int m = 0; m < 9; ++m) jac[k][m] = (rp[m] - r[m]) / h;
            }
            double a[3][3], g[3];
            for (int k = 0; k < 3; ++k) {
                g[k] = 0.0;
                for (int m = 0; m < 9; ++m) g[k] -= jac[k][m] * r[m];
                for (int l = 0; l < 3; ++l) {
                    a[k][l] = 0.0;
                    for (int m = 0; m < 9; ++m) a[k][l] += jac[k][m] * jac[l][m];
                }
            }
            bool improved = false;
            for (int tries = 0; tries < 8 && !improved; ++tries) {
                double damped[3][3], step[3];
                for (int k = 0; k < 3; ++k)
                    for (int l = 0; l < 3; ++l) damped[k][l] = a[k][l] + (k == l ? lambda * (a[k][k] + 1e-9) : 0.0);
                if (!Solve3(damped, g, step)) break;
                double q[3] = {p[0] + step[0], p[1] + step[1], std::fmax(1e-3, p[2] + step[2])};
                double rq[9];
                const double trial = Residuals(c, present, q, rq);
                if (trial < cost) {
                    for (int k = 0; k < 3; ++k) p[k] = q[k];
                    for (int m = 0; m < 9; ++m) r[m] = rq[m];
                    cost = trial;
                    lambda *= 0.3;
                    improved = true;
                } else {
                    lambda *= 10.0;
                }
            }
            if (!improved || cost < 1e-10) break;
        }
        if (cost < bestCost) bestCost = cost, best[0] = p[0], best[1] = p[1], best[2] = p[2];
    }
    return {std::cos(best[0]), std::sin(best[0]), best[1] - 0.5 * best[2], best[1] + 0.5 * best[2],
            std::sqrt(bestCost / count)};
}

bool MatchStripe(Stripe& st, double area) {
    const auto covered = [&](double s) {
        return CoveredArea(st.nx, st.ny, st.high + s) - CoveredArea(st.nx, st.ny, st.low - s);
    };
    double lo = -0.5 * (st.high - st.low), hi = 2.0;
    if (covered(hi) < area) return false;
    for (int it = 0; it < 60; ++it) {
        const double mid = 0.5 * (lo + hi);
        (covered(mid) < area ? lo : hi) = mid;
    }
    const double s = 0.5 * (lo + hi);
    st.low -= s, st.high += s;
    const double half = 0.5 * (std::fabs(st.nx) + std::fabs(st.ny));
    return std::fabs(st.low) < half && std::fabs(st.high) < half;
}

}  // namespace sdfgen
