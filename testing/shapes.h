#pragma once

// Analytic test shapes with their exact signed distance and the exact area each pixel square has
// inside them, for measuring distance fields of anti-aliased renders.

#include <cstdint>
#include <vector>

namespace sdfgen {

// A shape in pixel coordinates: pixel (x, y) is the unit square centred on (x, y), y pointing down.
struct Shape {
    enum class Kind { kHalfPlane, kDisc, kRing, kSquare, kRoundedRectangle, kPolygon };
    Kind kind = Kind::kDisc;
    double cx = 0.0, cy = 0.0;  // centre; for a half-plane, a point on its edge
    double angle = 0.0;         // outward normal of a half-plane; rotation of a square or rectangle
    double radius = 0.0;        // disc radius; ring outer radius; square half side; rectangle corner radius
    double inner = 0.0;         // ring inner radius
    double halfWidth = 0.0, halfHeight = 0.0;  // rounded rectangle half sides
    std::vector<double> corners;               // polygon corners as x, y pairs, any winding

    // Exact signed distance from (x, y) to the outline, positive inside.
    double Distance(double x, double y) const;
    // Exact area of pixel (x, y)'s square inside the shape.
    double Coverage(int32_t x, int32_t y) const;
};

// A width × height render: each pixel's exact coverage rounded to 8 bits (round(c × 255) / 255).
std::vector<float> RenderCoverage(const Shape& shape, int32_t width, int32_t height);

// The shapes by kind; angles in radians.
Shape HalfPlane(double cx, double cy, double angle);
Shape Disc(double cx, double cy, double radius);
Shape Ring(double cx, double cy, double outer, double inner);
Shape RotatedSquare(double cx, double cy, double halfSide, double angle);
Shape RoundedRectangle(double cx, double cy, double halfWidth, double halfHeight, double cornerRadius, double angle);
// A simple polygon, convex or not, from its corners as x, y pairs.
Shape PolygonShape(std::vector<double> corners);
// A triangle whose tip of `apexAngle` lies at (x, y), its axis pointing along `angle` from the
// tip into the shape, `length` long to the base.
Shape Spike(double x, double y, double angle, double apexAngle, double length);
// A square of half side `halfSide` rotated by `angle`, a V of `notchAngle` cut `depth` deep into
// the middle of one side.
Shape NotchedSquare(double cx, double cy, double halfSide, double angle, double notchAngle, double depth);

}  // namespace sdfgen
