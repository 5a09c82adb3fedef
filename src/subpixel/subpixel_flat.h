#pragma once

// Flat regions of partial coverage: a faint background, or a uniform grey one, draws no outline.

#include <vector>

#include "sdfgen/subpixel.h"

namespace sdfgen {

// The coverage with every partly covered pixel whose 3 × 3 window (its neighbours inside the
// picture) holds that same coverage settled as a whole pixel: full when at least half covered,
// else empty. The view itself when no pixel is settled, else a view of `settled`, which must
// outlive it; the same for any `threads` (0: all cores).
CoverageView SettleFlatCoverage(const CoverageView& coverage, std::vector<float>& settled, unsigned threads);

}  // namespace sdfgen
