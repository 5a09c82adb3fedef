#pragma once

// Two edges meeting at an angle in a pixel or its neighbour: a tip narrower than the window (the
// pixel inside both lines) or a notch (inside either), where neither one edge nor a stripe of
// parallel lines explains the window.

#include "subpixel_edge.h"
#include "subpixel_polygon.h"

namespace sdfgen {

// The wedge of a pixel, relative to its centre: inside both lines (a tip) or, for a notch, either.
struct Wedge {
    CutLine first, second;
    bool notch;
    double rms;  // coverage residual over the present neighbours, the centre's area matched exactly
};

// The wedge that best explains the window, from starts about the gradient's outward unit normal
// (gx, gy), its two lines shifted alike to cut exactly the centre's coverage; rms above 1 when
// none does, or when its lines meet farther than a neighbour's square from the centre.
Wedge FitWedge(const Window& w, double gx, double gy);

// The wedge's outline in the centre square: its pieces and their lines (1 or 2), the first line's
// joint telling how they combine; 0 when no piece crosses the square.
int WedgePieces(const Wedge& wedge, OutlineSegment* pieces, EdgeLine* lines);

}  // namespace sdfgen
