// Distances by splatting each segment over its box widened by the reach (segments are short after
// flattening, so this costs about segments × (2 × reach + 1)² point-segment tests); signs by
// crossings of each pixel row's centre line, counted with their direction.

#include "outline.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace sdfgen {

void PathOutline::MoveTo(double x, double y) {
    if (!contours_.empty() && contours_.back().empty()) contours_.pop_back();
    // The contour starts with its first point already in it, which is what QuadTo and CubicTo read
    // as their start.
    contours_.push_back({{x, y}});
}

void PathOutline::LineTo(double x, double y) {
    // With no contour begun, the first LineTo only places a point; edges start with the next call.
    if (contours_.empty()) contours_.emplace_back();
    contours_.back().push_back({x, y});
}

void PathOutline::QuadTo(double cx, double cy, double x, double y) {
    // There must be a point already. It is copied because the LineTo calls below grow the vector
    // and could invalidate a reference.
    const OutlinePoint p = contours_.back().back();
    // n chords are within |p − 2c + q| / (4 n²) of the curve.
    const double ax = p.x - 2 * cx + x, ay = p.y - 2 * cy + y;
    // Solves that bound for n. From (0, 0) through (4, 4) to (8, 0) the second difference is 8, so
    // a tolerance of 2e-5 gives sqrt(100000), rounded up to 317 chords. A straight, evenly spaced
    // curve gives 0, raised to 1.
    const int n = std::max(1, static_cast<int>(std::ceil(std::sqrt(std::hypot(ax, ay) / (4 * tolerance_)))));
    for (int i = 1; i <= n; ++i) {
        const double t = static_cast<double>(i) / n, u = 1 - t;
        // At i = n, t is exactly 1 and u is 0, so the last chord ends on (x, y) itself and the
        // next edge joins without a gap.
        LineTo(u * u * p.x + 2 * u * t * cx + t * t * x, u * u * p.y + 2 * u * t * cy + t * t * y);
    }
}

void PathOutline::CubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
    const OutlinePoint p = contours_.back().back();
    // n chords are within 3/4 of the larger second difference over n² of the curve.
    const double d = std::max(std::hypot(p.x - 2 * c1x + c2x, p.y - 2 * c1y + c2y),
                              std::hypot(c1x - 2 * c2x + x, c1y - 2 * c2y + y));
    // With d = 6 and a tolerance of 2e-5 this is sqrt(225000), rounded up to 475 chords.
    const int n = std::max(1, static_cast<int>(std::ceil(std::sqrt(0.75 * d / tolerance_))));
    for (int i = 1; i <= n; ++i) {
        const double t = static_cast<double>(i) / n, u = 1 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, e = t * t * t;
        LineTo(a * p.x + b * c1x + c * c2x + e * x, a * p.y + b * c1y + c * c2y + e * y);
    }
}

void PathOutline::Finish() {
    std::vector<std::vector<OutlinePoint>> kept;
    for (std::vector<OutlinePoint>& c : contours_) {
        // Shoelace sum, twice the signed area; a line drawn out and back cancels to zero.
        double twice = 0.0;
        for (std::size_t i = 0; i < c.size(); ++i) {
            const OutlinePoint a = c[i], b = c[(i + 1) % c.size()];
            twice += a.x * b.y - a.y * b.x;
        }
        if (c.size() >= 3 && std::fabs(twice) > 1e-9) kept.push_back(std::move(c));
    }
    contours_ = std::move(kept);
}

std::vector<double> OutlineDistances(const PathOutline& outline, int32_t width, int32_t height, double reach) {
    const double far = std::numeric_limits<double>::infinity();
    // Holds squared distances through the first pass; the row pass then replaces them in place
    // with signed distances.
    std::vector<double> squared(static_cast<std::size_t>(width) * height, far);
    for (const std::vector<OutlinePoint>& c : outline.Contours()) {
        for (std::size_t i = 0; i < c.size(); ++i) {
            const OutlinePoint a = c[i], b = c[(i + 1) % c.size()];
            // Pixel centres are whole numbers, so rounding inwards keeps just the centres within
            // the widened box. For x from 2.3 to 4.1 and a reach of 3, columns 0 to 7 remain. A
            // segment far outside the picture leaves an empty range.
            const int32_t x0 = std::max(0, static_cast<int32_t>(std::ceil(std::min(a.x, b.x) - reach)));
            const int32_t x1 = std::min(width - 1, static_cast<int32_t>(std::floor(std::max(a.x, b.x) + reach)));
            const int32_t y0 = std::max(0, static_cast<int32_t>(std::ceil(std::min(a.y, b.y) - reach)));
            const int32_t y1 = std::min(height - 1, static_cast<int32_t>(std::floor(std::max(a.y, b.y) + reach)));
            const double dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
            for (int32_t y = y0; y <= y1; ++y) {
                for (int32_t x = x0; x <= x1; ++x) {
                    const double px = x - a.x, py = y - a.y;
                    // A zero-length segment, such as the closing edge of a contour whose last
                    // point repeats its first, is measured as a point.
                    const double t = length2 > 0 ? std::clamp((px * dx + py * dy) / length2, 0.0, 1.0) : 0.0;
                    const double ex = px - t * dx, ey = py - t * dy;
                    double& best = squared[static_cast<std::size_t>(y) * width + x];
                    best = std::min(best, ex * ex + ey * ey);
                }
            }
        }
    }
    std::vector<std::pair<double, int>> crossings;
    for (int32_t y = 0; y < height; ++y) {
        crossings.clear();
        for (const std::vector<OutlinePoint>& c : outline.Contours()) {
            for (std::size_t i = 0; i < c.size(); ++i) {
                const OutlinePoint a = c[i], b = c[(i + 1) % c.size()];
                // Half-open in y, so a vertex on the line counts once.
                if ((a.y <= y) == (b.y <= y)) continue;
                // The test above skips horizontal edges, so the divisor is not zero. The edge from
                // (2, 1) to (6, 3) crosses row 2 at x = 4 with weight 1.
                crossings.push_back({a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x), b.y > a.y ? 1 : -1});
            }
        }
        std::sort(crossings.begin(), crossings.end());
        // The position in the sorted list and the winding carry over from pixel to pixel, so one
        // sweep serves the whole row.
        std::size_t next = 0;
        int winding = 0;
        for (int32_t x = 0; x < width; ++x) {
            while (next < crossings.size() && crossings[next].first < x) winding += crossings[next++].second;
            double& d = squared[static_cast<std::size_t>(y) * width + x];
            // The box's corners lie beyond the reach, up to about 4.24 px for a reach of 3, so the
            // limit is applied again here as a true radius.
            const double distance = std::sqrt(d) <= reach ? std::sqrt(d) : far;
            d = winding != 0 ? distance : -distance;
        }
    }
    return squared;
}

}  // namespace sdfgen
