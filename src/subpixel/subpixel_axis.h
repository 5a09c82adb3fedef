#pragma once

// The main axis of a mass in a window, from its second moments.

#include <cmath>

namespace sdfgen {

// The eigenvector (ex, ey), not normalised, of the larger eigenvalue of the second moments
// [sxx sxy; sxy syy] about the mass's middle, taken from whichever row of the matrix is the better
// conditioned.
inline void MainAxis(double sxx, double sxy, double syy, double& ex, double& ey) {
    const double largest = 0.5 * (sxx + syy) + std::sqrt(0.25 * (sxx - syy) * (sxx - syy) + sxy * sxy);
    ex = sxy, ey = largest - sxx;
    if (std::fabs(largest - syy) > std::fabs(ey)) ex = largest - syy, ey = sxy;
}

}  // namespace sdfgen
