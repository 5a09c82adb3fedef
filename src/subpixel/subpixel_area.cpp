// A line's cut of the centred unit square, in closed form: the area and its inverse.

#include "subpixel_area.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace sdfgen {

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

}  // namespace sdfgen
