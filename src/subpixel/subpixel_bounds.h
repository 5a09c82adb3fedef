#pragma once

// Lower bounds on how well any straight edge, any stripe, or any wedge can explain a window of
// coverages: where even the bound is beyond the fit's limit, the fit cannot succeed and need not
// run. Noise, where every pixel is partly covered and nothing fits, is what this makes cheap.

namespace sdfgen {

// True when every edge through the centre pixel, at any angle, with the offset reproducing the
// centre's coverage, leaves a sum of squared residuals over the present neighbours above `limit`;
// the normal's angle `likely` (any, in radians) is tried first.
bool EdgeCannotFit(const double coverage[3][3], const bool present[3][3], double limit, double likely = 0.0);

// True when every stripe between two parallel lines leaves a sum of squared residuals over the
// present pixels, the centre included, above `limit`; the normal's angle `likely` (any, in
// radians) is tried first.
bool StripeCannotFit(const double coverage[3][3], const bool present[3][3], double limit, double likely = 0.0);

// True when every region inside two lines (a tip) and every one inside either (a notch) leaves a
// sum of squared residuals over the present pixels, the centre included, above `limit`.
bool WedgeCannotFit(const double coverage[3][3], const bool present[3][3], double limit);

// The same for the tips alone, or with `notch` the notches alone.
bool WedgeCannotFit(const double coverage[3][3], const bool present[3][3], double limit, bool notch);

// The same over a 5 × 5 window, rows top-down, from its rows and columns.
bool WideWedgeCannotFit(const double coverage[5][5], const bool present[5][5], double limit);

// The same for the tips alone, or with `notch` the notches alone.
bool WideWedgeCannotFit(const double coverage[5][5], const bool present[5][5], double limit, bool notch);

// The widest window WedgeValleysCannotFit takes.
constexpr int kWidestLines = 7;

// True when, over a side × side window (side up to kWidestLines) of coverages and presence in rows
// top-down, every tip (or with `notch` every notch) leaves a sum of squared residuals above
// `limit` by the valleys along its rows or its columns alone, each costing half its depth squared.
bool WedgeValleysCannotFit(const double* coverage, const bool* present, int side, double limit, bool notch);

}  // namespace sdfgen
