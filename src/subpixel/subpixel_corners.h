#pragma once

// A second look at the pixels whose window one straight edge explains badly: where two of the
// lines fitted nearby meet at a corner in the pixel, the pixel takes both, cut at the corner.

#include <cstdint>
#include <vector>

#include "subpixel_outline.h"

namespace sdfgen {

// A pixel the corners cut in two: its pieces and their lines, the second line that of the corner's
// other side; or, where the pixel held more segments (an arc's chords), its one piece (count 1).
struct CornerCut {
    int32_t x, y;
    OutlineSegment pieces[2];
    EdgeLine lines[2];
    int32_t count = 2;
};

// Refits the open pixels (EdgeLine::open) of band t from their neighbours' lines, which reach two
// rows into bands t − 1 and t + 1: those left with one segment in place, those cut in two
// returned in row order; the same for any order of the bands.
std::vector<CornerCut> RefineEdges(Outline& outline, int32_t t);

}  // namespace sdfgen
