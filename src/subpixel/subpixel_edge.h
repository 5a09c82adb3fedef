#pragma once

// The straight edge through a partly covered pixel that best explains its 3 × 3 window: its normal
// fitted, its offset the one that reproduces the pixel's own coverage.

namespace sdfgen {

// The 3 × 3 coverages around a pixel, rows top-down; neighbours outside the image are marked absent.
struct Window {
    double c[3][3];
    bool present[3][3];
};

// A fitted edge's unit normal and its RMS coverage residual over the present neighbours.
struct EdgeFit {
    double nx, ny, rms;
};

// The normal of the straight edge through the window from its row sums (its column sums where
// (nx, ny), the gradient's unit normal, is nearer vertical): exact where the edge leaves the window
// through its left and right sides (top and bottom), and a start for the fit elsewhere; the
// gradient's normal itself where a neighbour is absent or a row or column of the window is not
// monotone towards the normal's side, as a plain edge's is. True when the sums gave the normal.
bool EdgeStart(const Window& w, double& nx, double& ny);

// Sum of squared coverage residuals of the 8 neighbours for the edge with unit normal (nx, ny) at the
// offset reproducing the centre's coverage; each residual, and its derivative in the normal's angle,
// into residuals[8] and slopes[8], neighbours in rows, the centre left out (absent ones 0).
double EdgeWindowCost(const Window& w, double nx, double ny, double* residuals, double* slopes);

// An edge evaluated at one unit normal: its cost, and each neighbour's residual and slope as
// EdgeWindowCost gives them.
struct EdgeProbe {
    double nx, ny, cost;
    double residuals[8], slopes[8];
};

// EdgeWindowCost at the unit normal (nx, ny), kept with it.
EdgeProbe ProbeEdge(const Window& w, double nx, double ny);

// Gauss–Newton on the normal's angle alone from the unit normal (nx, ny), the offset following the
// centre's coverage: fitting the offset over the window too biases it where the outline curves.
EdgeFit FitEdgeNormal(const Window& w, double nx, double ny);

// FitEdgeNormal from a start already probed, whose evaluation it reuses.
EdgeFit FitEdgeNormal(const Window& w, const EdgeProbe& start);

}  // namespace sdfgen
