#pragma once

// The part of a pixel's square on the inner side of a line: its area, and the chord the line cuts
// from the square, whose length and middle give the area's derivatives in the line's offset and
// angle.

namespace sdfgen {

// Area of the unit square centred on the origin where nx·x + ny·y ≤ offset, for a unit normal.
double CoveredArea(double nx, double ny, double offset);

// The offset at which CoveredArea(nx, ny, offset) equals `area`, for 0 < area < 1.
double OffsetForArea(double nx, double ny, double area);

// A line's cut of the centred unit square: the covered area, the chord's length (the area's
// derivative in the offset) and its middle, as the distance along the tangent (−ny, nx) from the
// line's nearest point to the origin.
struct SquareCut {
    double area, length, middle;
};

// The cuts of the centred unit square by lines of one unit normal at any offset, its reciprocals
// computed once: a fit evaluates 8 or 18 offsets an angle.
class SquareCuts {
public:
    // For the unit normal (nx, ny).
    SquareCuts(double nx, double ny);
    // The cut of the line nx·x + ny·y = offset; area rounded as CoveredArea's.
    SquareCut At(double offset) const;
    // Its area alone, CoveredArea(nx, ny, offset).
    double Area(double offset) const;
    // The area's derivative in the normal's angle at a fixed offset: −length × middle.
    static double AngleSlope(const SquareCut& cut) { return -cut.length * cut.middle; }

private:
    double nx_, ny_, u_, v_, inverseX_, inverseY_;
    bool alongX_, alongY_;  // the chord's extent is bounded by the x (y) sides
};

}  // namespace sdfgen
