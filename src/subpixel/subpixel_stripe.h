#pragma once

// A stripe between two parallel lines, for pixels that see both edges of a stroke thinner than
// their 3 × 3 window.

#include <limits>

namespace sdfgen {

// Inside where low ≤ nx·x + ny·y ≤ high, relative to the pixel's centre.
struct Stripe {
    double nx, ny, low, high;
    double rms;  // coverage residual over the window
};

// Fits a stripe to 3 × 3 coverages (rows top-down, absent neighbours marked), starting among
// others from the side inside the line nx·x + ny·y = offset. A refinement that settles well above
// the RMS `useful` ends unconverged: the caller has no use for a stripe above it.
Stripe FitStripe(const double coverage[3][3], const bool present[3][3], double nx, double ny, double offset,
                 double useful = std::numeric_limits<double>::infinity());

// Widens or narrows the stripe alike on both sides until it covers `area` of the centre square;
// false when it cannot, or when a line then misses the square.
bool MatchStripe(Stripe& stripe, double area);

}  // namespace sdfgen
