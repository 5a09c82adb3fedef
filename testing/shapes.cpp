// Exact areas: the pixel square clipped by half-planes (Sutherland–Hodgman), then either its
// polygon area or its intersection with a disc, summed edge by edge from the disc's centre. A
// polygon shape is clipped to the square instead: Sutherland–Hodgman against a convex window
// keeps a concave polygon's signed area, its extra pieces running along the window's sides.

#include "shapes.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace sdfgen {

namespace {

struct Point {
    double x, y;
};

using Polygon = std::vector<Point>;

// Twice the signed area of the triangle (origin, a, b); its sign gives the turning direction from
// a to b.
double Cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }

// The part of `poly` where nx·x + ny·y ≤ c.
Polygon Clip(const Polygon& poly, double nx, double ny, double c) {
    // Sutherland–Hodgman against one line, keeping the vertex order. An empty polygon gives an
    // empty one, so calls can be chained without checks.
    Polygon out;
    const std::size_t n = poly.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Point a = poly[i], b = poly[(i + 1) % n];
        const double fa = nx * a.x + ny * a.y - c, fb = nx * b.x + ny * b.y - c;
        if (fa <= 0) out.push_back(a);
        // Both comparisons are strict, so a vertex lying on the line is kept once by the test
        // above and not added again as a cut.
        if ((fa < 0 && fb > 0) || (fa > 0 && fb < 0)) {
            // fa and fb have opposite signs here, so the divisor is not zero; fa = -1 and fb = 3
            // cut at t = 0.25.
            const double t = fa / (fa - fb);
            out.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
        }
    }
    return out;
}

double SignedArea(const Polygon& poly) {
    double twice = 0.0;
    for (std::size_t i = 0; i < poly.size(); ++i) twice += Cross(poly[i], poly[(i + 1) % poly.size()]);
    return 0.5 * twice;
}

double PolygonArea(const Polygon& poly) { return std::fabs(SignedArea(poly)); }

// Reads a flat list x0, y0, x1, y1 and so on; an odd value left at the end is ignored.
Polygon CornersOf(const std::vector<double>& xy) {
    Polygon poly;
    for (std::size_t i = 0; i + 1 < xy.size(); i += 2) poly.push_back({xy[i], xy[i + 1]});
    return poly;
}

// Signed distance to a simple polygon: to its nearest side, positive inside by the crossing rule.
double PolygonDistance(const Polygon& poly, double x, double y) {
    double best = 1e300;
    bool inside = false;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const Point a = poly[i], b = poly[(i + 1) % poly.size()];
        const double abx = b.x - a.x, aby = b.y - a.y, apx = x - a.x, apy = y - a.y;
        // Nearest point on the side, clamped to its ends. Neighbouring corners must differ, or
        // this divides zero by zero.
        const double t = std::max(0.0, std::min(1.0, (apx * abx + apy * aby) / (abx * abx + aby * aby)));
        best = std::min(best, std::hypot(apx - t * abx, apy - t * aby));
        // Counts the sides crossed by a ray towards +x. The y test comes first and rejects
        // horizontal sides, which keeps the division after it from having a zero divisor.
        if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) / (b.y - a.y) * abx) inside = !inside;
    }
    return inside ? best : -best;
}

// Signed area of the disc of radius r about the origin intersected with the triangle (origin, a, b).
double DiscTriangle(Point a, Point b, double r) {
    // Splits the edge from a to b where it crosses the circle, then adds a triangle for a piece
    // inside the disc and a circular sector for a piece outside. The coefficients are those of |a
    // + t(b - a)|² = r².
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double qa = dx * dx + dy * dy, qb = 2 * (a.x * dx + a.y * dy), qc = a.x * a.x + a.y * a.y - r * r;
    // Cut parameters in ascending order: the start, up to two crossings, the end. For a = (-8, 3),
    // b = (8, 3) and r = 5 they become 0, 0.25, 0.75 and 1.
    double cuts[4] = {0.0, 0.0, 0.0, 1.0};
    int count = 1;
    const double disc = qb * qb - 4 * qa * qc;
    // A line that misses or just touches the circle stays in one piece, as does a zero-length
    // edge, which adds no area.
    if (qa > 0 && disc > 0) {
        const double s = std::sqrt(disc);
        for (const double t : {(-qb - s) / (2 * qa), (-qb + s) / (2 * qa)})
            if (t > 0 && t < 1) cuts[count++] = t;
    }
    cuts[count++] = 1.0;
    double area = 0.0;
    for (int i = 0; i + 1 < count; ++i) {
        const Point p{a.x + cuts[i] * dx, a.y + cuts[i] * dy}, q{a.x + cuts[i + 1] * dx, a.y + cuts[i + 1] * dy};
        // No piece crosses the circle between its ends, so its midpoint decides for the whole
        // piece.
        const double mx = 0.5 * (p.x + q.x), my = 0.5 * (p.y + q.y);
        if (mx * mx + my * my <= r * r) {
            area += 0.5 * Cross(p, q);
        } else {
            // atan2 gives the signed angle from p to q, so edges running the other way around the
            // centre subtract, just as the triangles do.
            area += 0.5 * r * r * std::atan2(Cross(p, q), p.x * q.x + p.y * q.y);
        }
    }
    return area;
}

// Area of `poly` inside the disc of radius r about (cx, cy).
double DiscPolygonArea(const Polygon& poly, double cx, double cy, double r) {
    // The signed triangles cancel outside the polygon, so the centre may lie anywhere; the
    // absolute value at the end removes the orientation.
    double area = 0.0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const Point a = poly[i], b = poly[(i + 1) % poly.size()];
        area += DiscTriangle({a.x - cx, a.y - cy}, {b.x - cx, b.y - cy}, r);
    }
    return std::fabs(area);
}

// Pixel (x, y) is centred on whole coordinates and has area 1, so a clipped area is directly a
// coverage.
Polygon PixelSquare(int32_t x, int32_t y) {
    return {{x - 0.5, y - 0.5}, {x + 0.5, y - 0.5}, {x + 0.5, y + 0.5}, {x - 0.5, y + 0.5}};
}

// `poly` clipped to the rectangle [x0, x1] × [y0, y1] of the frame rotated by `angle` about (cx, cy).
Polygon ClipToRotatedBox(Polygon poly, double cx, double cy, double angle, double x0, double x1, double y0, double y1) {
    const double c = std::cos(angle), s = std::sin(angle);
    // Frame axes u = (c, s), v = (−s, c); local u = (p − centre)·u.
    const double cu = cx * c + cy * s, cv = -cx * s + cy * c;
    // Four half-planes, one per side. Lower bounds are written negated, u ≥ x0 as -u ≤ -x0, since
    // Clip keeps the side at or below its limit.
    poly = Clip(poly, c, s, cu + x1);
    poly = Clip(poly, -c, -s, -(cu + x0));
    poly = Clip(poly, -s, c, cv + y1);
    poly = Clip(poly, s, -c, -(cv + y0));
    return poly;
}

}  // namespace

double Shape::Distance(double x, double y) const {
    switch (kind) {
        case Kind::kHalfPlane:
            // The angle is that of the normal pointing out of the shape, so points against it come
            // out positive.
            return -((x - cx) * std::cos(angle) + (y - cy) * std::sin(angle));
        case Kind::kDisc:
            return radius - std::hypot(x - cx, y - cy);
        case Kind::kRing: {
            const double d = std::hypot(x - cx, y - cy);
            // The nearer of the two circles decides. With radii 10 and 6, a point 7 from the
            // centre gets min(3, 1) = 1, and one 4 from it gets min(6, -2) = -2.
            return std::min(radius - d, d - inner);
        }
        case Kind::kSquare:
        case Kind::kRoundedRectangle: {
            const double c = std::cos(angle), s = std::sin(angle);
            const double u = (x - cx) * c + (y - cy) * s, v = -(x - cx) * s + (y - cy) * c;
            // A square keeps its half side in radius and has sharp corners, while a rounded
            // rectangle keeps its corner radius there. The box is shrunk by r and the distance
            // grown back by r, which rounds the corners.
            const double r = kind == Kind::kSquare ? 0.0 : radius;
            const double hx = (kind == Kind::kSquare ? radius : halfWidth) - r;
            const double hy = (kind == Kind::kSquare ? radius : halfHeight) - r;
            const double qx = std::fabs(u) - hx, qy = std::fabs(v) - hy;
            const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
            const double inside = std::min(std::max(qx, qy), 0.0);
            // With half sizes 10 and 6 and r = 2 the inner box is 8 by 4. The frame point (11, 8)
            // then has qx = 3 and qy = 4, so outside is 5 and the result is -3.
            return -(outside + inside - r);
        }
        case Kind::kPolygon:
            return PolygonDistance(CornersOf(corners), x, y);
    }
    return 0.0;
}

double Shape::Coverage(int32_t x, int32_t y) const {
    const Polygon square = PixelSquare(x, y);
    switch (kind) {
        case Kind::kHalfPlane: {
            const double nx = std::cos(angle), ny = std::sin(angle);
            // For an angle of 0 and cx = 3.2, pixel 3 keeps the part from 2.5 to 3.2, a coverage
            // of 0.7.
            return PolygonArea(Clip(square, nx, ny, nx * cx + ny * cy));
        }
        case Kind::kDisc:
            return DiscPolygonArea(square, cx, cy, radius);
        case Kind::kRing:
            // Both discs share a centre, so with inner no larger than radius the difference is the
            // ring's area.
            return DiscPolygonArea(square, cx, cy, radius) - DiscPolygonArea(square, cx, cy, inner);
        case Kind::kSquare:
            return PolygonArea(ClipToRotatedBox(square, cx, cy, angle, -radius, radius, -radius, radius));
        case Kind::kRoundedRectangle: {
            // Disjoint pieces: a cross of two rectangles less their overlap, and four quarter discs.
            const double hx = halfWidth, hy = halfHeight, r = radius;
            double area = PolygonArea(ClipToRotatedBox(square, cx, cy, angle, -hx, hx, -hy + r, hy - r));
            area += PolygonArea(ClipToRotatedBox(square, cx, cy, angle, -hx + r, hx - r, -hy, -hy + r));
            area += PolygonArea(ClipToRotatedBox(square, cx, cy, angle, -hx + r, hx - r, hy - r, hy));
            const double c = std::cos(angle), s = std::sin(angle);
            for (const double sx : {-1.0, 1.0}) {
                for (const double sy : {-1.0, 1.0}) {
                    // Lower corner of this quarter's r by r box in the rotated frame.
                    const double u0 = sx < 0 ? -hx : hx - r, v0 = sy < 0 ? -hy : hy - r;
                    const Polygon box = ClipToRotatedBox(square, cx, cy, angle, u0, u0 + r, v0, v0 + r);
                    // Fewer than three vertices enclose no area, so pixels away from this corner
                    // skip the disc sum.
                    if (box.size() < 3) continue;
                    // The disc's centre is the box corner nearest the shape's middle: for hx = 10,
                    // r = 2 and sx = -1 the box runs from -10 to -8 and ku is -8. The call below
                    // rotates it into picture coordinates.
                    const double ku = sx * (hx - r), kv = sy * (hy - r);
                    area += DiscPolygonArea(box, cx + ku * c - kv * s, cy + ku * s + kv * c, r);
                }
            }
            return area;
        }
        case Kind::kPolygon: {
            // Here the shape is clipped by the pixel, since Clip cuts by one line at a time and so
            // needs a convex window, while the shape may be concave.
            Polygon poly = CornersOf(corners);
            poly = Clip(poly, 1.0, 0.0, x + 0.5);
            poly = Clip(poly, -1.0, 0.0, -(x - 0.5));
            poly = Clip(poly, 0.0, 1.0, y + 0.5);
            poly = Clip(poly, 0.0, -1.0, -(y - 0.5));
            return std::fabs(SignedArea(poly));
        }
    }
    return 0.0;
}

std::vector<float> RenderCoverage(const Shape& shape, int32_t width, int32_t height) {
    std::vector<float> c(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // The clamp absorbs rounding errors in the summed areas. The next line snaps to 8-bit
            // steps, as a stored render would hold: 0.5 becomes 128/255, about 0.502.
            const double a = std::max(0.0, std::min(1.0, shape.Coverage(x, y)));
            c[static_cast<std::size_t>(y) * width + x] = static_cast<float>(std::round(a * 255.0) / 255.0);
        }
    }
    return c;
}

Shape HalfPlane(double cx, double cy, double angle) {
    Shape s;
    s.kind = Shape::Kind::kHalfPlane;
    s.cx = cx, s.cy = cy, s.angle = angle;
    return s;
}

Shape Disc(double cx, double cy, double radius) {
    Shape s;
    s.kind = Shape::Kind::kDisc;
    s.cx = cx, s.cy = cy, s.radius = radius;
    return s;
}

Shape Ring(double cx, double cy, double outer, double inner) {
    Shape s = Disc(cx, cy, outer);
    // Disc has set its own kind, so it is replaced here; radius stays as the outer radius.
    s.kind = Shape::Kind::kRing;
    s.inner = inner;
    return s;
}

Shape RotatedSquare(double cx, double cy, double halfSide, double angle) {
    // The half side goes into radius, where Distance and Coverage look for it.
    Shape s = Disc(cx, cy, halfSide);
    s.kind = Shape::Kind::kSquare;
    s.angle = angle;
    return s;
}

Shape RoundedRectangle(double cx, double cy, double halfWidth, double halfHeight, double cornerRadius, double angle) {
    // Here radius carries the corner radius, and the extents go into halfWidth and halfHeight.
    Shape s = Disc(cx, cy, cornerRadius);
    s.kind = Shape::Kind::kRoundedRectangle;
    s.angle = angle;
    s.halfWidth = halfWidth, s.halfHeight = halfHeight;
    return s;
}

Shape PolygonShape(std::vector<double> corners) {
    Shape s;
    s.kind = Shape::Kind::kPolygon;
    s.corners = std::move(corners);
    return s;
}

Shape Spike(double x, double y, double angle, double apexAngle, double length) {
    // The tip is at (x, y) and the angle points from it to the middle of the base. With length 10,
    // a 90° tip and angle 0 from the origin, the corners are (0, 0), (10, 10) and (10, -10).
    const double ux = std::cos(angle), uy = std::sin(angle), half = length * std::tan(0.5 * apexAngle);
    const double bx = x + length * ux, by = y + length * uy;
    return PolygonShape({x, y, bx - half * uy, by + half * ux, bx + half * uy, by - half * ux});
}

Shape NotchedSquare(double cx, double cy, double halfSide, double angle, double notchAngle, double depth) {
    // The mouth is half the notch's width at the side. It must stay below halfSide, and depth
    // below twice halfSide, or the outline would cross itself.
    const double h = halfSide, mouth = depth * std::tan(0.5 * notchAngle);
    // In the square's frame, v pointing from the notched side inwards.
    const double local[] = {-h, -h, -mouth, -h, 0.0, -h + depth, mouth, -h, h, -h, h, h, -h, h};
    const double c = std::cos(angle), s = std::sin(angle);
    std::vector<double> corners;
    for (std::size_t i = 0; i < sizeof local / sizeof local[0]; i += 2) {
        // Turns each corner by the angle about the square's centre, then moves it to (cx, cy).
        corners.push_back(cx + local[i] * c - local[i + 1] * s);
        corners.push_back(cy + local[i] * s + local[i + 1] * c);
    }
    return PolygonShape(std::move(corners));
}

}  // namespace sdfgen
