// Areas and chords of a line's cut of the centred unit square, in closed form.

#include "subpixel_area.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace sdfgen {

namespace {

// Below this a normal's component counts as zero: the line is parallel to that pair of sides.
constexpr double kParallel = 1e-12;

// CoveredArea for u = |nx| ≥ v = |ny|.
double SortedArea(double u, double v, double offset) {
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

}  // namespace

double CoveredArea(double nx, double ny, double offset) {
    double u = std::fabs(nx), v = std::fabs(ny);
    if (u < v) std::swap(u, v);
    return SortedArea(u, v, offset);
}

double OffsetForArea(double nx, double ny, double area) {
    double u = std::fabs(nx), v = std::fabs(ny);
    if (u < v) std::swap(u, v);
    const bool upper = area > 0.5;
    const double a = upper ? 1.0 - area : area;
    const double t = (2.0 * u * a <= v) ? std::sqrt(2.0 * u * v * a) : a * u + 0.5 * v;
    const double offset = t - 0.5 * (u + v);
    return upper ? -offset : offset;
}

SquareCuts::SquareCuts(double nx, double ny)
    : nx_(nx), ny_(ny), u_(std::max(std::fabs(nx), std::fabs(ny))), v_(std::min(std::fabs(nx), std::fabs(ny))),
      inverseX_(0.0), inverseY_(0.0), alongX_(std::fabs(ny) >= kParallel), alongY_(std::fabs(nx) >= kParallel) {
    // The chord's point at tangent distance s is (offset·nx − s·ny, offset·ny + s·nx).
    if (alongX_) inverseX_ = 1.0 / ny;
    if (alongY_) inverseY_ = 1.0 / nx;
}

double SquareCuts::Area(double offset) const { return SortedArea(u_, v_, offset); }

SquareCut SquareCuts::At(double offset) const {
    const double area = SortedArea(u_, v_, offset);
    if (area <= 0.0 || area >= 1.0) return {area, 0.0, 0.0};
    double lo = -1e300, hi = 1e300;
    if (alongX_) {
        double a = (offset * nx_ - 0.5) * inverseX_, b = (offset * nx_ + 0.5) * inverseX_;
        if (a > b) std::swap(a, b);
        lo = a, hi = b;
    }
    if (alongY_) {
        double a = (-0.5 - offset * ny_) * inverseY_, b = (0.5 - offset * ny_) * inverseY_;
        if (a > b) std::swap(a, b);
        lo = std::max(lo, a), hi = std::min(hi, b);
    }
    if (hi <= lo) return {area, 0.0, 0.0};
    return {area, hi - lo, 0.5 * (lo + hi)};
}

}  // namespace sdfgen
