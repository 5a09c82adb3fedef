#pragma once

// The plain search the sub-pixel mode is checked against: every segment of the outline for every
// sample point.

#include <cstdint>
#include <vector>

#include "sdfgen/subpixel.h"

namespace sdfgen {

// FindSubpixelDistances by testing every segment, one thread; dw × dh floats, top row first.
std::vector<float> FindSubpixelDistancesReference(const CoverageView& coverage, int32_t dw, int32_t dh, float spread);

}  // namespace sdfgen
