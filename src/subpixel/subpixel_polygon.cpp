// Sutherland–Hodgman against one line at a time; a line's piece by bounding its parameter along
// the tangent (−ny, nx) from its nearest point to the centre.

#include "subpixel_polygon.h"

#include <algorithm>
#include <cmath>

namespace sdfgen {

const CutPolygon kUnitSquare = {{{{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}}}, 4};

CutPolygon ClipPolygon(const CutPolygon& poly, const CutLine& l) {
    CutPolygon out{{}, 0};
    for (std::size_t i = 0; i < poly.size; ++i) {
        const CutPoint a = poly.points[i], b = poly.points[(i + 1) % poly.size];
        const double fa = l.nx * a.x + l.ny * a.y - l.o, fb = l.nx * b.x + l.ny * b.y - l.o;
        if (fa <= 0) out.points[out.size++] = a;
        if ((fa < 0 && fb > 0) || (fa > 0 && fb < 0)) {
            const double t = fa / (fa - fb);
            out.points[out.size++] = {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
        }
    }
    return out;
}

double PolygonArea(const CutPolygon& p) {
    double twice = 0.0;
    for (std::size_t i = 0; i < p.size; ++i) {
        const CutPoint a = p.points[i], b = p.points[(i + 1) % p.size];
        twice += a.x * b.y - a.y * b.x;
    }
    return 0.5 * std::fabs(twice);
}

double SquareInsideBoth(const CutLine& a, const CutLine& b) {
    // ClipPolygon twice and PolygonArea, their operations in the same order so that the area is
    // the same to the bit, with each corner's side of a line computed once and no polygon copied:
    // the wedge fits call this for every pixel both their lines cut, 40 % of their instructions.
    CutPoint p[6], q[8];
    double f[6];
    std::size_t n = 0, m = 0;
    // The first clip written out corner by corner, the square's coordinates constants: a corner's
    // side of a line is ±nx/2 ± ny/2 − o, the products by ±0.5 exact, and a point along a side
    // its start moved by t, as s + t·(e − s) is to the bit where e − s is a unit or zero. As a
    // loop over the square it read the corners from memory: a fifth of its instructions.
    const double ax = a.nx * 0.5, ay = a.ny * 0.5, bx = b.nx * 0.5, by = b.ny * 0.5;
    const double fa[4] = {-ax - ay - a.o, ax - ay - a.o, ax + ay - a.o, -ax + ay - a.o};
    const double fb[4] = {-bx - by - b.o, bx - by - b.o, bx + by - b.o, -bx + by - b.o};
    const auto side = [&](int i, double x, double y, double dx, double dy) {
        const double fs = fa[i], fe = fa[(i + 1) & 3];
        if (fs <= 0) p[n] = {x, y}, f[n] = fb[i], ++n;
        if ((fs < 0 && fe > 0) || (fs > 0 && fe < 0)) {
            const double t = fs / (fs - fe);
            p[n] = {dx == 0.0 ? x : (dx > 0.0 ? x + t : x - t), dy == 0.0 ? y : (dy > 0.0 ? y + t : y - t)};
            f[n] = b.nx * p[n].x + b.ny * p[n].y - b.o;
            ++n;
        }
    };
    side(0, -0.5, -0.5, 1.0, 0.0);
    side(1, 0.5, -0.5, 0.0, 1.0);
    side(2, 0.5, 0.5, -1.0, 0.0);
    side(3, -0.5, 0.5, 0.0, -1.0);
    if (n == 0) return 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t next = i + 1 == n ? 0 : i + 1;
        const CutPoint s = p[i], e = p[next];
        const double fs = f[i], fe = f[next];
        if (fs <= 0) q[m++] = s;
        if ((fs < 0 && fe > 0) || (fs > 0 && fe < 0)) {
            const double t = fs / (fs - fe);
            q[m++] = {s.x + t * (e.x - s.x), s.y + t * (e.y - s.y)};
        }
    }
    double twice = 0.0;
    for (std::size_t i = 0; i < m; ++i) {
        const CutPoint s = q[i], e = q[i + 1 == m ? 0 : i + 1];
        twice += s.x * e.y - s.y * e.x;
    }
    return 0.5 * std::fabs(twice);
}

bool LinePiece(const CutLine& l, const CutLine& m, bool insideM, OutlineSegment* s) {
    double lo, hi;
    if (!LineSpan(l, m, insideM, &lo, &hi)) return false;
    const double fx = l.o * l.nx, fy = l.o * l.ny, tx = -l.ny, ty = l.nx;
    const auto in = [](double v) { return static_cast<float>(std::max(-0.5, std::min(0.5, v))); };
    *s = {in(fx + lo * tx), in(fy + lo * ty), in(fx + hi * tx), in(fy + hi * ty)};
    return true;
}

}  // namespace sdfgen
