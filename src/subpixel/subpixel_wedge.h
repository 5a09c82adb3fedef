#pragma once

// Two edges meeting at an angle in a pixel or its neighbour: a tip narrower than the window (the
// pixel inside both lines) or a notch (inside either), where neither one edge nor a stripe of
// parallel lines explains the window.

#include <cstdint>

#include "sdfgen/subpixel.h"
#include "subpixel_polygon.h"

namespace sdfgen {

// The wedge of a pixel, relative to its centre: inside both lines (a tip) or, for a notch, either.
struct Wedge {
    CutLine first, second;
    bool notch;
    double rms;  // coverage residual over the present neighbours, the centre's area matched exactly
};

// The wedge that best explains the 7 × 7 window about pixel (x, y) of the image (coverage clamped
// to 0 ... 1, pixels outside it left out; a tip's few partly covered pixels leave the 3 × 3
// window's wedge undecided), from starts about the gradient's outward unit normal (gx, gy), its
// two lines shifted alike to cut exactly the pixel's coverage; its rms the largest of the 3 × 3,
// the 5 × 5 and the 7 × 7 window's, the centre included. None (rms above 1) when the 3 × 3 or
// 5 × 5 window's bound shows that none fits within the RMS `limit`, when the 5 × 5 window is too full
// or too empty for an acute one, or when its lines meet farther than 2.5 px from the centre in x
// or y, or open wider than about 65°.
Wedge FitWedge(const CoverageView& view, int32_t x, int32_t y, double gx, double gy, double limit);

// The wedge's outline in the centre square: its pieces and their lines (1 or 2), the first line's
// joint telling how they combine; 0 when no piece crosses the square.
int WedgePieces(const Wedge& wedge, OutlineSegment* pieces, EdgeLine* lines);

}  // namespace sdfgen
