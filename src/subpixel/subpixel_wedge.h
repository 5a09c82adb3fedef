#pragma once

// Two edges meeting at an acute angle near a pixel: a tip narrower than the window (the pixel
// inside both lines) or a notch (inside either), where neither one edge nor a stripe of parallel
// lines explains the window.

#include <cstdint>

#include "sdfgen/subpixel.h"
#include "subpixel_polygon.h"

namespace sdfgen {

// The wedge of a pixel, relative to its centre: inside both lines (a tip) or, for a notch, either.
struct Wedge {
    CutLine first, second;
    bool notch;
    double rms;  // RMS coverage residual of the fit, before the centre's area was matched
};

// The wedge best explaining the 7 × 7 window about pixel (x, y) of the image, from starts about
// the gradient's outward unit normal (gx, gy), both lines then shifted alike to cut exactly the
// pixel's coverage; its rms the largest over the 3 × 3, 5 × 5 and 7 × 7 windows. None (rms above
// 1) where the bounds show that none fits within the RMS `limit`, where the 5 × 5 window is too
// full or too empty for an acute one, where the best misses the limit, meets farther than 2.5 px
// from the centre in x or y or opens wider than about 85°.
Wedge FitWedge(const CoverageView& view, int32_t x, int32_t y, double gx, double gy, double limit);

// The same with starts of a right angle, for a corner of 85° to 110° where the neighbours' lines
// place none: one of its sides has too few pixels of their own to fit it.
Wedge FitCornerWedge(const CoverageView& view, int32_t x, int32_t y, double gx, double gy, double limit);

// The wedge's outline in the centre square: its pieces and their lines (1 or 2), the first line's
// joint telling how they combine; 0 when no piece crosses the square.
int WedgePieces(const Wedge& wedge, OutlineSegment* pieces, EdgeLine* lines);

}  // namespace sdfgen
