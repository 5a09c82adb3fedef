#pragma once

#include <algorithm>
#include <cmath>
#include <utility>

// What a line cuts from a pixel's square on its inner side: its area, and the chord the line cuts
// from the square, whose length and middle give the area's derivatives in the line's offset and
// angle.

namespace sdfgen {

// Below this a normal's component counts as zero: the line is parallel to that pair of sides.
constexpr double kParallel = 1e-12;

// CoveredArea for u = |nx| ≥ v = |ny|.
inline double SortedArea(double u, double v, double offset) {
    // t: how far the line lies beyond the square's innermost corner along the normal.
    const double t = offset + 0.5 * (u + v);
    if (t <= 0.0) return 0.0;
    if (t >= u + v) return 1.0;
    if (v < kParallel) return t / u;
    if (t <= v) return t * t / (2.0 * u * v);
    if (t <= u) return (t - 0.5 * v) / u;
    const double rest = u + v - t;
    return 1.0 - rest * rest / (2.0 * u * v);
}

// Area of the unit square centred on the origin where nx·x + ny·y ≤ offset, for a unit normal.
// Here, not in a file of its own, so that the fits' loops inline it: 1 % of a 16 px glyph's
// instructions went on the calls.
inline double CoveredArea(double nx, double ny, double offset) {
    double u = std::fabs(nx), v = std::fabs(ny);
    if (u < v) std::swap(u, v);
    return SortedArea(u, v, offset);
}

// The offset at which CoveredArea(nx, ny, offset) equals `area`, for 0 < area < 1.
inline double OffsetForArea(double nx, double ny, double area) {
    double u = std::fabs(nx), v = std::fabs(ny);
    if (u < v) std::swap(u, v);
    const bool upper = area > 0.5;
    const double a = upper ? 1.0 - area : area;
    const double t = (2.0 * u * a <= v) ? std::sqrt(2.0 * u * v * a) : a * u + 0.5 * v;
    const double offset = t - 0.5 * (u + v);
    return upper ? -offset : offset;
}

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
    SquareCuts(double nx, double ny)
        : nx_(nx), ny_(ny), u_(std::max(std::fabs(nx), std::fabs(ny))), v_(std::min(std::fabs(nx), std::fabs(ny))),
          inverseX_(0.0), inverseY_(0.0), alongX_(std::fabs(ny) >= kParallel), alongY_(std::fabs(nx) >= kParallel) {
        // The chord's point at tangent distance s is (offset·nx − s·ny, offset·ny + s·nx).
        if (alongX_) inverseX_ = 1.0 / ny;
        if (alongY_) inverseY_ = 1.0 / nx;
        // Which side of the square bounds the chord's low end: the reciprocals' signs order each
        // pair of ends, (x − 0.5)·k below (x + 0.5)·k for k > 0, so that At takes no minima of them.
        lowX_ = inverseX_ > 0.0 ? -0.5 : 0.5;
        lowY_ = inverseY_ > 0.0 ? 0.5 : -0.5;
    }
    // The cut of the line nx·x + ny·y = offset; area rounded as CoveredArea's.
    SquareCut At(double offset) const {
        const double area = SortedArea(u_, v_, offset);
        if (area <= 0.0 || area >= 1.0) return {area, 0.0, 0.0};
        if (alongX_ && alongY_) {
            // Both pairs of sides bound it; each pair's ends in order, as their minima and maxima
            // below would take them.
            const double x = offset * nx_, y = offset * ny_;
            const double loX = (x + lowX_) * inverseX_, hiX = (x - lowX_) * inverseX_;
            const double loY = (-lowY_ - y) * inverseY_, hiY = (lowY_ - y) * inverseY_;
            const double lo = std::max(loX, loY), hi = std::min(hiX, hiY);
            if (hi <= lo) return {area, 0.0, 0.0};
            return {area, hi - lo, 0.5 * (lo + hi)};
        }
        double lo = -1e300, hi = 1e300;
        if (alongX_) {
            const double a = (offset * nx_ - 0.5) * inverseX_, b = (offset * nx_ + 0.5) * inverseX_;
            lo = std::min(a, b), hi = std::max(a, b);
        }
        if (alongY_) {
            const double a = (-0.5 - offset * ny_) * inverseY_, b = (0.5 - offset * ny_) * inverseY_;
            lo = std::max(lo, std::min(a, b)), hi = std::min(hi, std::max(a, b));
        }
        if (hi <= lo) return {area, 0.0, 0.0};
        return {area, hi - lo, 0.5 * (lo + hi)};
    }
    // Its area alone, CoveredArea(nx, ny, offset).
    double Area(double offset) const { return SortedArea(u_, v_, offset); }
    // The area's derivative in the normal's angle at a fixed offset: −length × middle.
    static double AngleSlope(const SquareCut& cut) { return -cut.length * cut.middle; }

private:
    double nx_, ny_, u_, v_, inverseX_, inverseY_;
    double lowX_, lowY_;    // the half sides giving the chord's low ends (see the constructor)
    bool alongX_, alongY_;  // the chord's extent is bounded by the x (y) sides
};

}  // namespace sdfgen
