#pragma once

// The plain search the sub-pixel mode is checked against: every segment of the outline for every
// sample point.

#include <cstdint>
#include <string>
#include <vector>

#include "sdfgen/subpixel.h"

namespace sdfgen {

struct OutlineSegment;

// FindSubpixelDistances by testing every segment of the outline `fit` makes, one thread; dw × dh
// floats, top row first.
std::vector<float> FindSubpixelDistancesReference(const CoverageView& coverage, int32_t dw, int32_t dh, float spread,
                                                  SubpixelFit fit = SubpixelFit::kFull);

// What the sub-pixel outline of a coverage image must keep, whichever model fitted each pixel:
// every owner has 1 to 4 segments, each in its closed unit square, and a partly covered one's
// lines cut from its square the area it covers. The first broken rule, as a sentence; empty when
// all hold.
std::string CheckSubpixelOutline(const CoverageView& coverage, SubpixelFit fit = SubpixelFit::kFull);

// What an arc's pieces must keep: 2 to 4 chords, their ends on the circle of centre (cx, cy) and
// radius r (at least kLeastArcRadius) in the owner's frame, the circle's cut of the square the
// area of fine columns. The first broken rule, as a sentence; empty when all hold.
std::string CheckArc(const OutlineSegment* chords, int32_t count, double cx, double cy, double r);

// Sum of squared coverage residuals over the present neighbours of a 3 × 3 window (rows
// top-down) for the edge with normal angle `angle` at the offset reproducing the centre's
// coverage, each area by CoveredArea.
double PlainEdgeCost(const double coverage[3][3], const bool present[3][3], double angle);

}  // namespace sdfgen
