// edtaa3 after Stefan Gustavson's edtaa3func.c (public, 2009-2011): the same gradient, edge
// estimate and eight-neighbour sweeps, rewritten for standard containers. The y gradient is the
// paper's Sobel kernel; freetype-gl's copy crosses two of its corner terms.

#include "edtaa3.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace sdfgen {
namespace edtaa3 {
namespace {

// "Not reached yet", as in the original.
constexpr double kFar = 1000000.0;

struct Sweep {
    const std::vector<double>& image;
    const std::vector<double>& gx;
    const std::vector<double>& gy;
    int32_t w;
    // Offset of each pixel to the edge pixel its distance is measured to (edge = pixel - offset).
    std::vector<int32_t> ox, oy;
    std::vector<double>& dist;
    bool changed = false;

    // Distance from a pixel to the edge pixel its neighbour `c` points at, the pixel's offset
    // being (nx, ny): the centre distance plus the edge estimate along that direction.
    double Through(int32_t c, int32_t nx, int32_t ny) const {
        const int32_t closest = c - ox[c] - oy[c] * w;
        double a = image[closest];
        if (a > 1.0) a = 1.0;
        if (a <= 0.0) return kFar;
        const double dx = nx, dy = ny;
        const double di = std::sqrt(dx * dx + dy * dy);
        const double df = di == 0.0 ? EdgeDistance(gx[closest], gy[closest], a) : EdgeDistance(dx, dy, a);
        return di + df;
    }

    // Tries neighbour i + (sx, sy)'s edge pixel for pixel i; the original's epsilon of 1e-3 keeps
    // the sweeps from cycling on ties.
    void Try(int32_t i, int32_t sx, int32_t sy) {
        const int32_t c = i + sx + sy * w;
        const int32_t nx = ox[c] - sx, ny = oy[c] - sy;
        const double d = Through(c, nx, ny);
        if (d < dist[i] - 1e-3) {
            ox[i] = nx;
            oy[i] = ny;
            dist[i] = d;
            changed = true;
        }
    }
};

}  // namespace

void ComputeGradient(const std::vector<double>& image, int32_t w, int32_t h, std::vector<double>& gx,
                     std::vector<double>& gy) {
    const double r2 = std::sqrt(2.0);
    gx.assign(image.size(), 0.0);
    gy.assign(image.size(), 0.0);
    for (int32_t y = 1; y < h - 1; ++y) {
        for (int32_t x = 1; x < w - 1; ++x) {
            const int32_t k = y * w + x;
            if (!(image[k] > 0.0 && image[k] < 1.0)) continue;
            const double* up = &image[k - w];
            const double* row = &image[k];
            const double* down = &image[k + w];
            double ux = -up[-1] - r2 * row[-1] - down[-1] + up[1] + r2 * row[1] + down[1];
            double uy = -up[-1] - r2 * up[0] - up[1] + down[-1] + r2 * down[0] + down[1];
            const double length = ux * ux + uy * uy;
            if (length > 0.0) {
                const double l = std::sqrt(length);
                ux /= l;
                uy /= l;
            }
            gx[k] = ux;
            gy[k] = uy;
        }
    }
}

double EdgeDistance(double gx, double gy, double a) {
    // An edge along the grid, or no gradient: the coverage alone.
    if (gx == 0.0 || gy == 0.0) return 0.5 - a;
    const double length = std::sqrt(gx * gx + gy * gy);
    gx = std::fabs(gx / length);
    gy = std::fabs(gy / length);
    if (gx < gy) std::swap(gx, gy);
    // Below a1 the edge cuts a triangle off the pixel's corner; between, a trapezoid.
    const double a1 = 0.5 * gy / gx;
    if (a < a1) return 0.5 * (gx + gy) - std::sqrt(2.0 * gx * gy * a);
    if (a < 1.0 - a1) return (0.5 - a) * gx;
    return -0.5 * (gx + gy) + std::sqrt(2.0 * gx * gy * (1.0 - a));
}

void DistanceOutside(const std::vector<double>& image, const std::vector<double>& gx, const std::vector<double>& gy,
                     int32_t w, int32_t h, std::vector<double>& dist) {
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    dist.assign(n, 0.0);
    for (size_t i = 0; i < n; ++i) {
        if (image[i] <= 0.0)
            dist[i] = kFar;
        else if (image[i] < 1.0)
            dist[i] = EdgeDistance(gx[i], gy[i], image[i]);
    }
    Sweep s{image, gx, gy, w, std::vector<int32_t>(n, 0), std::vector<int32_t>(n, 0), dist};
    // Pixels at or inside the edge (distance <= 0) are final; the others take the best of their
    // neighbours' edge pixels, the row's ends without the missing neighbours.
    do {
        s.changed = false;
        for (int32_t y = 1; y < h; ++y) {
            int32_t i = y * w;
            if (dist[i] > 0) {
                s.Try(i, 0, -1);
                s.Try(i, 1, -1);
            }
            for (++i; i < y * w + w - 1; ++i) {
                if (dist[i] <= 0) continue;
                s.Try(i, -1, 0);
                s.Try(i, -1, -1);
                s.Try(i, 0, -1);
                s.Try(i, 1, -1);
            }
            if (dist[i] > 0) {
                s.Try(i, -1, 0);
                s.Try(i, -1, -1);
                s.Try(i, 0, -1);
            }
            for (i = y * w + w - 2; i >= y * w; --i)
                if (dist[i] > 0) s.Try(i, 1, 0);
        }
        for (int32_t y = h - 2; y >= 0; --y) {
            int32_t i = y * w + w - 1;
            if (dist[i] > 0) {
                s.Try(i, 0, 1);
                s.Try(i, -1, 1);
            }
            for (--i; i > y * w; --i) {
                if (dist[i] <= 0) continue;
                s.Try(i, 1, 0);
                s.Try(i, 1, 1);
                s.Try(i, 0, 1);
                s.Try(i, -1, 1);
            }
            if (dist[i] > 0) {
                s.Try(i, 1, 0);
                s.Try(i, 1, 1);
                s.Try(i, 0, 1);
            }
            for (i = y * w + 1; i < y * w + w; ++i)
                if (dist[i] > 0) s.Try(i, -1, 0);
        }
    } while (s.changed);
}

std::vector<double> SignedDistance(const std::vector<double>& coverage, int32_t w, int32_t h) {
    std::vector<double> gx, gy, outside, inside;
    ComputeGradient(coverage, w, h, gx, gy);
    DistanceOutside(coverage, gx, gy, w, h, outside);
    std::vector<double> flipped(coverage.size());
    for (size_t i = 0; i < coverage.size(); ++i) flipped[i] = 1.0 - coverage[i];
    ComputeGradient(flipped, w, h, gx, gy);
    DistanceOutside(flipped, gx, gy, w, h, inside);
    for (size_t i = 0; i < inside.size(); ++i) inside[i] = std::max(inside[i], 0.0) - std::max(outside[i], 0.0);
    return inside;
}

}  // namespace edtaa3
}  // namespace sdfgen
