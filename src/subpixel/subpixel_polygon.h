#pragma once

// The centred unit square cut by lines: convex polygons held in place, their areas, and the piece
// of a line inside the square and on one side of a second line.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "subpixel_outline.h"

namespace sdfgen {

// The line nx·x + ny·y = o, inside where nx·x + ny·y ≤ o.
struct CutLine {
    double nx, ny, o;
};

// A corner of a polygon.
struct CutPoint {
    double x, y;
};

// A convex polygon of up to 6 corners, the most the square clipped by two lines has, held in
// place: the refits clip about 20 a pixel, and a vector each cost a fifth of a small glyph's
// outline in allocations.
struct CutPolygon {
    std::array<CutPoint, 8> points;
    std::size_t size;
};

// The centred unit square.
extern const CutPolygon kUnitSquare;

// What of `poly` lies inside line l.
CutPolygon ClipPolygon(const CutPolygon& poly, const CutLine& l);

// A polygon's area.
double PolygonArea(const CutPolygon& poly);

// Area of the centred unit square inside both lines.
double SquareInsideBoth(const CutLine& a, const CutLine& b);

// The piece of line l inside the square and inside line m (insideM) or outside it, as the span
// lo ... hi of its distance along the tangent (−ny, nx) from the line's nearest point to the
// centre; false when there is none.
// Here, not in a file of its own, so that the wedges' derivatives inline it, twice a cut pixel.
inline bool LineSpan(const CutLine& l, const CutLine& m, bool insideM, double* spanLo, double* spanHi) {
    const double fx = l.o * l.nx, fy = l.o * l.ny, tx = -l.ny, ty = l.nx;
    double lo = -1e30, hi = 1e30;
    const auto limit = [&](double f, double t, double bound) {  // f + s t ≤ bound
        if (std::fabs(t) < 1e-15) {
            if (f > bound) lo = 1.0, hi = 0.0;
            return;
        }
        if (t > 0) {
            hi = std::min(hi, (bound - f) / t);
        } else {
            lo = std::max(lo, (bound - f) / t);
        }
    };
    limit(fx, tx, 0.5);
    limit(-fx, -tx, 0.5);
    limit(fy, ty, 0.5);
    limit(-fy, -ty, 0.5);
    const double sign = insideM ? 1.0 : -1.0;
    limit(sign * (m.nx * fx + m.ny * fy), sign * (m.nx * tx + m.ny * ty), sign * m.o);
    *spanLo = lo, *spanHi = hi;
    return lo < hi;
}

// That piece as a segment, its ends clamped into the square; false when there is none.
bool LinePiece(const CutLine& l, const CutLine& m, bool insideM, OutlineSegment* s);

}  // namespace sdfgen
