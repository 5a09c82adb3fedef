#pragma once

// A curved edge: a circular arc through a partly covered pixel, inside a disc (a convex curve) or
// outside one (a concave curve), fitted to the 3 × 3 window where a straight edge fails; the
// exact coverage of a pixel's square by a disc, from + − × ÷, sqrt and an arctangent of its own,
// so that the bits are the same on every IEEE target.

#include "subpixel_edge.h"
#include "subpixel_outline.h"

namespace sdfgen {

// The arctangent of x, by fdlibm's range reduction and polynomial: within an ulp of atan.
double ArcTangent(double y);

// The angle of the vector (x, y) in [−π, π], atan2's, from ArcTangent.
double ArcTangent2(double y, double x);

// The arcsine of x in [−1, 1], from ArcTangent2.
double ArcSine(double x);

// The cut of the unit square centred on the origin by a disc: its area, and the area's derivatives
// in the disc's centre (x and y) and radius.
struct DiscCut {
    double area, dx, dy, dr;
};

// The cut of the centred unit square by the disc of centre (cx, cy) and radius r > √2 / 2, the
// least for which every arc of the circle inside the square is shorter than half the circle.
DiscCut DiscInSquare(double cx, double cy, double r);

// The pieces of that circle inside the square as chords of its arcs, `most` (2 or 4) at most over
// all arcs: an arc alone gives `most`, two give half as many each. Their ends lie on the circle and
// in the closed square. The count; 0 where the circle misses the square.
int DiscChords(double cx, double cy, double r, int most, OutlineSegment* chords);

// A fitted arc, relative to the pixel's centre: the circle of centre (cx, cy) and radius r, inside
// it (a disc) or outside (a hole), and the RMS coverage residual over the present neighbours.
struct ArcFit {
    double cx, cy, r;
    bool hole;
    double rms;
};

// The least radius fitted: a pixel's square spans 1.4 px, and tighter curves in the window are
// corners or tips.
constexpr double kLeastArcRadius = 1.5;

// The arc best explaining window w, the centre's coverage matched exactly, from one step off the
// straight edge of outward unit normal (nx, ny) towards it; its radius at least kLeastArcRadius.
// No fit (rms above 1) where its curvature settles below that of a radius of 32 px (a straight
// edge), or where the bound shows that no arc of its polarity explains the window within the RMS
// `limit`.
ArcFit FitArc(const Window& w, double nx, double ny, double limit);

}  // namespace sdfgen
