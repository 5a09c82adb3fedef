#pragma once

// The plain search the sub-pixel mode is checked against: every segment of the outline for every
// sample point.

#include <cstdint>
#include <vector>

#include "sdfgen/subpixel.h"

namespace sdfgen {

// FindSubpixelDistances by testing every segment, one thread; dw × dh floats, top row first.
std::vector<float> FindSubpixelDistancesReference(const CoverageView& coverage, int32_t dw, int32_t dh, float spread);

// Sum of squared coverage residuals over the present neighbours of a 3 × 3 window (rows
// top-down) for the edge with normal angle `angle` at the offset reproducing the centre's
// coverage, each area by CoveredArea.
double PlainEdgeCost(const double coverage[3][3], const bool present[3][3], double angle);

}  // namespace sdfgen
