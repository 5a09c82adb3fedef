// The edge's angle by Gauss–Newton with the residuals' exact derivatives: each evaluation gives
// both, from the chords the neighbours' squares are cut by, where a forward difference took a
// second evaluation; steps turn the normal by the tangent of the step instead of recomputing a
// sine and a cosine.

#include "subpixel_edge.h"

#include <algorithm>
#include <cmath>

#include "subpixel_area.h"

namespace sdfgen {

namespace {

constexpr int kFitIterations = 8;
constexpr int kHalvings = 6;
// Steps this small turn the edge by less than its float coordinates resolve at the square's side.
constexpr double kSmallestStep = 1e-7;
// Steps below this are taken without evaluating the window again: the secant's next one is about
// their square, and the cost cannot rise measurably over so small a turn.
constexpr double kTrustedStep = 1e-4;

// The unit normal (nx, ny) turned by atan(step): (n + step × tangent) made unit again.
void Turn(double& nx, double& ny, double step) {
    const double mx = nx - step * ny, my = ny + step * nx;
    const double scale = 1.0 / std::sqrt(mx * mx + my * my);
    nx = mx * scale, ny = my * scale;
}

}  // namespace

bool EdgeStart(const Window& w, double& nx, double& ny) {
    // A plain edge's coverage falls along every row (column) towards the normal's side, and along
    // every column (row) one way throughout: the normal's smaller component may have the wrong sign
    // near an axis. Where a row or column rises again the window holds more than one edge and the
    // gradient is kept.
    const bool rows = std::fabs(nx) >= std::fabs(ny);
    const auto at = [&](int along, int across) { return rows ? w.c[across][along] : w.c[along][across]; };
    const double sign = (rows ? nx : ny) < 0.0 ? -1.0 : 1.0;
    bool rising = true, falling = true;
    for (int across = 0; across < 3; ++across) {
        for (int along = 0; along < 3; ++along) {
            if (!w.present[rows ? across : along][rows ? along : across]) return false;
            if (along < 2 && sign * (at(along + 1, across) - at(along, across)) > 0.0) return false;
            if (across < 2) {
                const double change = at(along, across + 1) - at(along, across);
                rising = rising && change >= 0.0, falling = falling && change <= 0.0;
            }
        }
    }
    if (!rising && !falling) return false;
    // A row's coverage sum is the length inside it along its middle, the edge's position there
    // plus 1.5 on its inner side: the top and bottom rows' differ by twice the edge's slope.
    double first = 0.0, last = 0.0;
    for (int k = 0; k < 3; ++k) {
        first += rows ? w.c[0][k] : w.c[k][0];
        last += rows ? w.c[2][k] : w.c[k][2];
    }
    const double slope = 0.5 * (first - last);
    double mx = rows ? (nx < 0.0 ? -1.0 : 1.0) : slope, my = rows ? slope : (ny < 0.0 ? -1.0 : 1.0);
    const double scale = 1.0 / std::sqrt(mx * mx + my * my);
    nx = mx * scale, ny = my * scale;
    return true;
}

double EdgeWindowCost(const Window& w, double nx, double ny, double* residuals, double* slopes) {
    const SquareCuts cuts(nx, ny);
    const double offset = OffsetForArea(nx, ny, w.c[1][1]);
    // The centre keeps its area as the normal turns: its offset moves by its chord's middle, and a
    // neighbour's area by its chord's length times that less its own middle and its centre's
    // shift along the tangent.
    const double centreMiddle = cuts.At(offset).middle;
    double cost = 0.0;
    // Written out for each neighbour, so that its offsets from the centre are constants: as a
    // loop over them the compiler converted and multiplied each.
    const auto neighbour = [&](int k, int i, int j) {
        double r = 0.0, slope = 0.0;
        if (w.present[j + 1][i + 1]) {
            const SquareCut cut = cuts.At(offset - nx * i - ny * j);
            r = cut.area - w.c[j + 1][i + 1];
            slope = cut.length * (centreMiddle - (nx * j - ny * i) - cut.middle);
        }
        residuals[k] = r;
        slopes[k] = slope;
        cost += r * r;
    };
    neighbour(0, -1, -1);
    neighbour(1, 0, -1);
    neighbour(2, 1, -1);
    neighbour(3, -1, 0);
    neighbour(4, 1, 0);
    neighbour(5, -1, 1);
    neighbour(6, 0, 1);
    neighbour(7, 1, 1);
    return cost;
}

EdgeProbe ProbeEdge(const Window& w, double nx, double ny) {
    EdgeProbe probe;
    probe.nx = nx, probe.ny = ny;
    probe.cost = EdgeWindowCost(w, nx, ny, probe.residuals, probe.slopes);
    return probe;
}

EdgeFit FitEdgeNormal(const Window& w, double nx, double ny) { return FitEdgeNormal(w, ProbeEdge(w, nx, ny)); }

EdgeFit FitEdgeNormal(const Window& w, const EdgeProbe& start) {
    double nx = start.nx, ny = start.ny, cost = start.cost;
    // The current residuals and slopes (the start's until a step is taken) and two buffers the
    // trials fill, swapped in when taken, not copied.
    double buffers[2][2][8];
    const double* r = start.residuals;
    const double* slopes = start.slopes;
    int spare = 0;
    // The cost's slope, halved, at the last accepted normal and the one before, and the turn between
    // them: their secant is its curvature with the residuals' own bend included, which a window
    // the line does not wholly explain has (the outline curves, the levels are rounded) and the
    // Gauss–Newton curvature Σ slope² leaves out, so converging in 2 or 3 steps where Gauss–Newton
    // alone took 5 to 8.
    double lastSlope = 0.0, lastTurn = 0.0;
    for (int it = 0; it < kFitIterations && cost > 1e-14; ++it) {
        double jr = 0.0, jj = 0.0;
        for (int k = 0; k < 8; ++k) {
            jr += slopes[k] * r[k];
            jj += slopes[k] * slopes[k];
        }
        if (jj <= 1e-18) break;
        double curvature = jj;
        if (it > 0) {
            const double secant = (jr - lastSlope) / lastTurn;
            if (secant > 0.0) curvature = secant;
        }
        double step = std::max(-0.5, std::min(0.5, -jr / curvature));
        if (std::fabs(step) < kSmallestStep) break;
        if (std::fabs(step) < kTrustedStep) {
            // The cost there as the step's model has it: the minimum of its parabola.
            Turn(nx, ny, step);
            cost = std::max(0.0, cost + 2.0 * jr * step + curvature * step * step);
            break;
        }
        bool improved = false;
        for (int halving = 0; halving < kHalvings; ++halving) {
            double mx = nx, my = ny;
            double* trial = buffers[spare][0];
            double* trialSlopes = buffers[spare][1];
            Turn(mx, my, step);
            const double trialCost = EdgeWindowCost(w, mx, my, trial, trialSlopes);
            if (trialCost < cost) {
                nx = mx, ny = my;
                cost = trialCost;
                r = trial, slopes = trialSlopes;
                spare = 1 - spare;
                improved = true;
                break;
            }
            step *= 0.5;
        }
        if (!improved || std::fabs(step) < kSmallestStep) break;
        lastSlope = jr, lastTurn = step;
    }
    int count = 0;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) count += (i != 1 || j != 1) && w.present[j][i];
    return {nx, ny, count > 0 ? std::sqrt(cost / count) : 0.0};
}

}  // namespace sdfgen
