// Both models make a pixel's coverage a function of one number, the projection s = n·p of its
// centre p on the normal n: an edge's coverage falls as s grows, a stripe's rises and then falls
// (the projected square's trapezoid density convolved with an interval: log-concave, so
// unimodal). The order of the 9 centres by s changes only where n is normal to the difference of
// two of them, so 16 arcs of angle cover every edge and 8 every stripe (whose n and −n agree);
// per arc, the best monotone (or unimodal) sequence in that order is a lower bound on every fit
// at any angle in it, found by pooling adjacent violators. Fit costs are sums of squares of at
// most 9 residuals of about 1e-16 error; bounds are trusted only this far beyond the limit.

#include "subpixel_bounds.h"

#include <algorithm>
#include <cmath>

namespace sdfgen {

namespace {

constexpr double kMargin = 1e-9;

// Pixel k = row × 3 + column of the window, in order of rising projection on the arc's normal.
struct Arc {
    int order[9];
    double before[9];  // 1 for the pixels projecting below the centre, else 0
};

struct Arcs {
    double edgeStart[16];  // each edge arc's first angle, rising from 0 to below 2π
    Arc edge[16];
    Arc stripe[8];
};

// Arcs between the angles at which two of the 9 centres project alike, each named by its middle.
const Arcs& ArcTable() {
    static const Arcs table = [] {
        // Normals to the differences (1, 0), (1, 1), (2, 1), (1, 2) ... of the centres.
        const int dirs[8][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}, {2, 1}, {1, 2}, {2, -1}, {1, -2}};
        const double pi = 3.14159265358979323846;
        double critical[16];
        for (int d = 0; d < 8; ++d) {
            double a = std::atan2(static_cast<double>(dirs[d][0]), static_cast<double>(-dirs[d][1]));
            a = std::fmod(a + 2.0 * pi, pi);
            critical[d] = a;
            critical[d + 8] = a + pi;
        }
        std::sort(critical, critical + 16);
        Arcs t{};
        const auto fill = [](Arc& arc, double angle) {
            const double nx = std::cos(angle), ny = std::sin(angle);
            double s[9];
            for (int k = 0; k < 9; ++k) {
                arc.order[k] = k;
                s[k] = nx * (k % 3 - 1) + ny * (k / 3 - 1);
            }
            std::sort(arc.order, arc.order + 9, [&](int a, int b) { return s[a] < s[b]; });
            for (int k = 0; k < 9; ++k) arc.before[k] = s[k] < s[4] ? 1.0 : 0.0;
        };
        for (int m = 0; m < 16; ++m) {
            const double next = m + 1 < 16 ? critical[m + 1] : critical[0] + 2.0 * pi;
            const double middle = 0.5 * (critical[m] + next);
            t.edgeStart[m] = critical[m];
            fill(t.edge[m], middle);
            if (m < 8) fill(t.stripe[m], middle);
        }
        return t;
    }();
    return table;
}

// err[k] = least sum of squares of a non-decreasing fit to v[0 ... k−1], for k = 0 ... n.
void RisingErrors(const double* v, int n, double* err) {
    // Blocks of pooled values as their sums, sums of squares and counts; `total` is the error of
    // all blocks, each block's being its sum of squares less sum² / count.
    double sum[9], squares[9];
    int count[9], blocks = 0;
    double total = 0.0;
    err[0] = 0.0;
    for (int k = 0; k < n; ++k) {
        double s = v[k], q = v[k] * v[k];
        int c = 1;
        while (blocks > 0 && sum[blocks - 1] * c > s * count[blocks - 1]) {
            --blocks;
            total -= squares[blocks] - sum[blocks] * sum[blocks] / count[blocks];
            s += sum[blocks], q += squares[blocks], c += count[blocks];
        }
        sum[blocks] = s, squares[blocks] = q, count[blocks] = c;
        ++blocks;
        total += q - s * s / c;
        err[k + 1] = total;
    }
}

// Least sum of squares of a non-increasing fit to v[0 ... n−1] whose values are all at least
// `low` and at most `high`: the unbounded fit, clamped.
double FallingError(const double* v, int n, double low, double high) {
    double mean[9];
    int count[9], blocks = 0;
    for (int k = 0; k < n; ++k) {
        double m = v[k];
        int c = 1;
        while (blocks > 0 && mean[blocks - 1] < m) {
            --blocks;
            m = (m * c + mean[blocks] * count[blocks]) / (c + count[blocks]);
            c += count[blocks];
        }
        mean[blocks] = m, count[blocks] = c;
        ++blocks;
    }
    double error = 0.0;
    for (int b = 0, k = 0; b < blocks; ++b) {
        const double fit = std::max(low, std::min(high, mean[b]));
        for (int e = 0; e < count[b]; ++e, ++k) error += (v[k] - fit) * (v[k] - fit);
    }
    return error;
}

// The depth of the deepest valley of v[0 ... n−1], n ≤ kWidestLines: the most a value lies below
// both the largest before it and the largest after it; 0 for a rising and falling run.
double DeepestValley(const double* v, int n) {
    double valley = 0.0, risen = -1e300, later[kWidestLines + 1];
    later[n] = -1e300;
    for (int k = n - 1; k >= 0; --k) later[k] = std::max(later[k + 1], v[k]);
    for (int k = 0; k < n; ++k) {
        valley = std::max(valley, std::min(risen, later[k + 1]) - v[k]);
        risen = std::max(risen, v[k]);
    }
    return valley;
}

}  // namespace

bool EdgeCannotFit(const double c[3][3], const bool present[3][3], double limit, double likely) {
    const Arcs& arcs = ArcTable();
    // The window's pixels by k = row × 3 + column, as the arcs number them.
    const double* values = &c[0][0];
    const bool* shown = &present[0][0];
    const double centre = c[1][1];
    // Neighbours before the centre in an arc's order lie inside of it: coverage at least the
    // centre's and falling; those after it at most the centre's. Their squared excesses over or
    // under the centre bound each arc's error from below in a few multiplications; only arcs
    // this leaves open are pooled.
    double under[9], over[9], overSum = 0.0;
    for (int k = 0; k < 9; ++k) {
        const double d = shown[k] && k != 4 ? values[k] - centre : 0.0;
        under[k] = d < 0.0 ? d * d : 0.0;
        over[k] = d > 0.0 ? d * d : 0.0;
        overSum += over[k];
    }
    // From the arc holding the likely angle on: a real edge's is open, so the bound there costs
    // about one arc's work.
    const double twoPi = 2.0 * 3.14159265358979323846;
    const double turn = likely - twoPi * std::floor(likely / twoPi);
    int first = 15;
    while (first > 0 && arcs.edgeStart[first] > turn) --first;
    for (int a = 0; a < 16; ++a) {
        const Arc& arc = arcs.edge[(first + a) % 16];
        double quick = overSum;
        for (int k = 0; k < 9; ++k) quick += arc.before[k] * (under[k] - over[k]);
        if (quick > limit + kMargin) continue;
        double before[8], after[8];
        int nb = 0, na = 0;
        for (int k : arc.order) {
            if (k == 4 || !shown[k]) continue;
            if (arc.before[k] != 0.0) {
                before[nb++] = values[k];
            } else {
                after[na++] = values[k];
            }
        }
        if (FallingError(before, nb, centre, 1e300) + FallingError(after, na, -1e300, centre) > limit + kMargin) continue;
        return false;
    }
    return true;
}

bool StripeCannotFit(const double c[3][3], const bool present[3][3], double limit, double likely) {
    const Arcs& arcs = ArcTable();
    const double* values = &c[0][0];
    const bool* shown = &present[0][0];
    // From the arc holding the likely angle on, as for edges: a real stroke's is open. The first 8
    // edge arcs are the stripe arcs and cover a half turn.
    const double pi = 3.14159265358979323846;
    const double turn = likely - pi * std::floor(likely / pi);
    int first = 7;
    while (first > 0 && arcs.edgeStart[first] > turn) --first;
    for (int a = 0; a < 8; ++a) {
        const Arc& arc = arcs.stripe[(first + a) % 8];
        double v[9], reversed[9];
        int n = 0;
        for (int k : arc.order)
            if (shown[k]) v[n++] = values[k];
        // A value below some earlier and some later one is a valley, which a unimodal fit must
        // fill: at least half its depth squared. Noise has a deep one in almost every arc, found
        // without the divisions and branches of pooling.
        double valley = 0.0, risen = -1e300, later[10];
        later[n] = -1e300;
        for (int k = n - 1; k >= 0; --k) later[k] = std::max(later[k + 1], v[k]);
        for (int k = 0; k < n; ++k) {
            valley = std::max(valley, std::min(risen, later[k + 1]) - v[k]);
            risen = std::max(risen, v[k]);
        }
        if (0.5 * valley * valley > limit + kMargin) continue;
        for (int k = 0; k < n; ++k) reversed[k] = v[n - 1 - k];
        // Rising up to the peak, falling after it: a rising fit of each prefix and of each
        // reversed suffix.
        double rising[10], falling[10];
        RisingErrors(v, n, rising);
        RisingErrors(reversed, n, falling);
        double best = 1e300;
        for (int k = 0; k <= n; ++k) best = std::min(best, rising[k] + falling[n - k]);
        if (best > limit + kMargin) continue;
        return false;
    }
    return true;
}

bool WedgeCannotFit(const double c[3][3], const bool present[3][3], double limit) {
    return WedgeCannotFit(c, present, limit, false) && WedgeCannotFit(c, present, limit, true);
}

bool WedgeCannotFit(const double c[3][3], const bool present[3][3], double limit, bool notch) {
    // A convex region's coverage, its indicator convolved with the square's, is log-concave and so
    // never lower at the middle of two centres than at both: a middle below both is a valley any
    // tip's fit must fill, at a cost of at least half its depth squared; a notch's coverage, one
    // less a convex region's, has no peaks. Valleys of disjoint triples add: the rows, the columns,
    // or one diagonal.
    const int lines[8][3][2] = {{{0, 0}, {0, 1}, {0, 2}}, {{1, 0}, {1, 1}, {1, 2}}, {{2, 0}, {2, 1}, {2, 2}},
                                {{0, 0}, {1, 0}, {2, 0}}, {{0, 1}, {1, 1}, {2, 1}}, {{0, 2}, {1, 2}, {2, 2}},
                                {{0, 0}, {1, 1}, {2, 2}}, {{0, 2}, {1, 1}, {2, 0}}};
    const double sign = notch ? -1.0 : 1.0;
    double cost[8];
    for (int l = 0; l < 8; ++l) {
        const auto at = [&](int k) { return sign * c[lines[l][k][0]][lines[l][k][1]]; };
        const bool all = present[lines[l][0][0]][lines[l][0][1]] && present[lines[l][1][0]][lines[l][1][1]] &&
                         present[lines[l][2][0]][lines[l][2][1]];
        const double depth = all ? std::min(at(0), at(2)) - at(1) : 0.0;
        cost[l] = depth > 0.0 ? 0.5 * depth * depth : 0.0;
    }
    const double bound = std::max(std::max(cost[0] + cost[1] + cost[2], cost[3] + cost[4] + cost[5]), std::max(cost[6], cost[7]));
    return bound > limit + kMargin;
}

bool WideWedgeCannotFit(const double c[5][5], const bool present[5][5], double limit) {
    return WideWedgeCannotFit(c, present, limit, false) && WideWedgeCannotFit(c, present, limit, true);
}

bool WideWedgeCannotFit(const double c[5][5], const bool present[5][5], double limit, bool notch) {
    // Along any line a log-concave coverage rises and then falls: the best such sequence along
    // each row, and along each column, bounds a tip's fit from below, as the stripe bound does
    // per arc; a notch's 1 − coverage alike. Rows are disjoint, and so are columns. Each line's
    // deepest valley, half its depth squared, is a cheaper bound tried first, as for stripes.
    for (const bool across : {false, true}) {
        double v[5][5], quick = 0.0;
        int n[5];
        for (int line = 0; line < 5; ++line) {
            n[line] = 0;
            for (int k = 0; k < 5; ++k) {
                const int j = across ? k : line, i = across ? line : k;
                if (present[j][i]) v[line][n[line]++] = notch ? 1.0 - c[j][i] : c[j][i];
            }
            const double valley = DeepestValley(v[line], n[line]);
            quick += 0.5 * valley * valley;
        }
        if (quick > limit + kMargin) return true;
        double total = 0.0;
        for (int line = 0; line < 5 && total <= limit + kMargin; ++line) {
            double reversed[5], rising[6], falling[6];
            for (int k = 0; k < n[line]; ++k) reversed[k] = v[line][n[line] - 1 - k];
            RisingErrors(v[line], n[line], rising);
            RisingErrors(reversed, n[line], falling);
            double best = 1e300;
            for (int k = 0; k <= n[line]; ++k) best = std::min(best, rising[k] + falling[n[line] - k]);
            total += best;
        }
        if (total > limit + kMargin) return true;
    }
    return false;
}

bool WedgeValleysCannotFit(const double* c, const bool* present, int side, double limit, bool notch) {
    // WideWedgeCannotFit's first bound, the valleys of the rows' or the columns' present values.
    for (const bool across : {false, true}) {
        double total = 0.0;
        for (int line = 0; line < side; ++line) {
            double v[kWidestLines];
            int n = 0;
            for (int k = 0; k < side; ++k) {
                const int at = across ? k * side + line : line * side + k;
                if (present[at]) v[n++] = notch ? 1.0 - c[at] : c[at];
            }
            const double valley = DeepestValley(v, n);
            total += 0.5 * valley * valley;
        }
        if (total > limit + kMargin) return true;
    }
    return false;
}

}  // namespace sdfgen
