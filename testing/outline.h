#pragma once

// Vector outlines as a rasterizer is given them (lines, quadratic and cubic Béziers, nonzero
// winding) and the exact signed distance from pixel centres to them, the ground truth for renders
// of fonts and paths.

#include <cstdint>
#include <vector>

namespace sdfgen {

// A point in pixel coordinates: pixel (x, y) is the unit square centred on (x, y), y pointing down.
struct OutlinePoint {
    double x = 0.0, y = 0.0;
};

// Closed contours of line segments; curves are flattened to within `tolerance` px of themselves.
class PathOutline {
public:
    explicit PathOutline(double tolerance = 2e-5) : tolerance_(tolerance) {}

    // Starts a contour, closing the one before.
    void MoveTo(double x, double y);
    // A straight edge to (x, y).
    void LineTo(double x, double y);
    // A quadratic Bézier through control point (cx, cy) to (x, y).
    void QuadTo(double cx, double cy, double x, double y);
    // A cubic Bézier through control points (c1x, c1y) and (c2x, c2y) to (x, y).
    void CubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y);
    // Closes the last contour and drops the contours that enclose no area (a lone point, say),
    // which no rasterizer draws but which would otherwise count as edges.
    void Finish();

    // The contours, each implicitly closed from its last point to its first.
    const std::vector<std::vector<OutlinePoint>>& Contours() const { return contours_; }

private:
    double tolerance_;
    std::vector<std::vector<OutlinePoint>> contours_;
};

// The signed distance (positive inside by nonzero winding) from the centre of every pixel of a
// width × height picture, top row first, to the outline's edges; pixels farther than `reach` get
// ±infinity.
std::vector<double> OutlineDistances(const PathOutline& outline, int32_t width, int32_t height, double reach);

}  // namespace sdfgen
