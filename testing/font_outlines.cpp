// FreeType's outline steps traced into PathOutlines, in the rasterizer's own 1/256 px units where it
// decides how to split curves.

#include "font_outlines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include FT_OUTLINE_H

namespace sdfgen {
namespace {

// Cubic chords as the smooth rasterizer splits them: halves until both inner control points are
// within half a pixel of the chord's trisection points (in its 1/256 px units).
void CubicChords(const double (&q)[4][2], const FontPlace& at, PathOutline& o, int depth) {
    // Each term is three times a control point's distance from its trisection point, along one
    // axis and in 1/64 px.
    const auto off = [&](int k) {
        return std::max(std::fabs(2 * q[3][k] - 3 * q[2][k] + q[0][k]), std::fabs(q[3][k] - 3 * q[1][k] + 2 * q[0][k]));
    };
    // The factor 4 converts to 1/256 px. With one axis at 0, 40, 60, 90 the larger term is 30, and
    // 120 passes; with 41 it is 33, and 132 splits. The depth limit ends the recursion whatever
    // the input.
    if (depth == 16 || (off(0) * 4 <= 128 && off(1) * 4 <= 128)) {
        // Only the end is emitted, since the chord's start is already the outline's current point.
        o.LineTo(q[3][0] / 64.0 + at.dx, -q[3][1] / 64.0 + at.dy);
        return;
    }
    double a[4][2], b[4][2];
    for (int k = 0; k < 2; ++k) {
        // De Casteljau's construction at t = 1/2: repeated midpoints give both halves' control
        // points, and the halves share mid.
        const double m01 = (q[0][k] + q[1][k]) / 2, m12 = (q[1][k] + q[2][k]) / 2, m23 = (q[2][k] + q[3][k]) / 2;
        const double m012 = (m01 + m12) / 2, m123 = (m12 + m23) / 2, mid = (m012 + m123) / 2;
        a[0][k] = q[0][k], a[1][k] = m01, a[2][k] = m012, a[3][k] = mid;
        b[0][k] = mid, b[1][k] = m123, b[2][k] = m23, b[3][k] = q[3][k];
    }
    // The first half has to go first, as the chords are appended in drawing order.
    CubicChords(a, at, o, depth + 1);
    CubicChords(b, at, o, depth + 1);
}

}  // namespace

std::vector<FontStep> Decompose(FT_Outline& outline) {
    std::vector<FontStep> steps;
    // Zeroed shift and delta leave the coordinates in the outline's own units.
    FT_Outline_Funcs funcs{};
    funcs.move_to = [](const FT_Vector* to, void* user) {
        // FreeType hands back the steps vector through the user pointer. Returning 0 lets it go
        // on; any other value would stop the walk. Points a step does not use stay zero.
        static_cast<std::vector<FontStep>*>(user)->push_back({FontStep::kMove, {*to, {}, {}}});
        return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* user) {
        static_cast<std::vector<FontStep>*>(user)->push_back({FontStep::kLine, {*to, {}, {}}});
        return 0;
    };
    funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* user) {
        static_cast<std::vector<FontStep>*>(user)->push_back({FontStep::kQuad, {*c, *to, {}}});
        return 0;
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        static_cast<std::vector<FontStep>*>(user)->push_back({FontStep::kCubic, {*c1, *c2, *to}});
        return 0;
    };
    FT_Outline_Decompose(&outline, &funcs, &steps);
    return steps;
}

void Trace(const std::vector<FontStep>& steps, const FontPlace& at, PathOutline& o) {
    for (const FontStep& s : steps) {
        const FT_Vector* p = s.p;
        if (s.kind == FontStep::kMove) o.MoveTo(at.X(p[0]), at.Y(p[0]));
        if (s.kind == FontStep::kLine) o.LineTo(at.X(p[0]), at.Y(p[0]));
        // For curves the control points come first and the end point last.
        if (s.kind == FontStep::kQuad) o.QuadTo(at.X(p[0]), at.Y(p[0]), at.X(p[1]), at.Y(p[1]));
        if (s.kind == FontStep::kCubic) o.CubicTo(at.X(p[0]), at.Y(p[0]), at.X(p[1]), at.Y(p[1]), at.X(p[2]), at.Y(p[2]));
    }
    o.Finish();
}

void TraceChords(const std::vector<FontStep>& steps, const FontPlace& at, PathOutline& o) {
    // Where the previous step ended, in font units, because a step does not carry its own start.
    FT_Vector from{};
    for (const FontStep& s : steps) {
        const FT_Vector* p = s.p;
        if (s.kind == FontStep::kMove) o.MoveTo(at.X(p[0]), at.Y(p[0]));
        if (s.kind == FontStep::kLine) o.LineTo(at.X(p[0]), at.Y(p[0]));
        if (s.kind == FontStep::kQuad) {
            // In 1/256 px as the rasterizer holds them.
            long d = 4 * std::max(std::labs(from.x - 2 * p[0].x + p[1].x), std::labs(from.y - 2 * p[0].y + p[1].y));
            int shift = 0;
            // Halving the step of t quarters the second difference, hence the shift by 2. A
            // difference of 100 units gives d = 400, then 100, then 25: shift is 2, so 4 chords.
            if (d > 64) {
                do {
                    d >>= 2;
                    ++shift;
                } while (d > 64);
            }
            const int n = 1 << shift;
            // Starts at 1 because t = 0 is the current point; at i = n, u is 0 and the chord ends
            // exactly on the curve's end.
            for (int i = 1; i <= n; ++i) {
                const double t = static_cast<double>(i) / n, u = 1 - t;
                const double x = u * u * from.x + 2 * u * t * p[0].x + t * t * p[1].x;
                const double y = u * u * from.y + 2 * u * t * p[0].y + t * t * p[1].y;
                o.LineTo(x / 64.0 + at.dx, -y / 64.0 + at.dy);
            }
        }
        if (s.kind == FontStep::kCubic) {
            const double q[4][2] = {{double(from.x), double(from.y)},
                                    {double(p[0].x), double(p[0].y)},
                                    {double(p[1].x), double(p[1].y)},
                                    {double(p[2].x), double(p[2].y)}};
            CubicChords(q, at, o, 0);
        }
        // Has to come after the curve branches, which still need the old start. The end is the
        // last point the step's kind uses.
        from = s.kind == FontStep::kQuad ? p[1] : (s.kind == FontStep::kCubic ? p[2] : p[0]);
    }
    o.Finish();
}

}  // namespace sdfgen
