// Paths filled by Cairo's image backend with the nonzero rule at tolerance 0.001, so that its own
// curve flattening stays under 0.001 px, and fed step for step to the exact outline as well.

#include "cairo_fills.h"

#include <cmath>
#include <cstring>
#include <utility>

#include <cairo.h>
#include FT_OUTLINE_H

#include "font_outlines.h"
#include "outline.h"
#include "shapes.h"

namespace sdfgen {
namespace {

// Draws a random figure of the asked kind, fills it with Cairo and returns the 8-bit levels
// together with the distances to the outline that was filled. TwoPaths sends each drawing step to
// both Cairo and a PathOutline, so the two describe the same geometry. Circles, rings and squares
// also go through Exact, which adds a render and distances from the shape's formula; for the acute
// figures and text those exact fields are left empty. The outline has to be finished before its
// distances are taken, and the pixels copied before the surface is destroyed.
constexpr double kPi = 3.14159265358979323846;

// Cairo's path and the exact outline fed the same steps, in picture pixels (Cairo's pixel (x, y)
// is the square from (x, y) to (x + 1, y + 1), hence the half pixel).
struct TwoPaths {
    // Both are borrowed from CairoFill, which destroys the context itself.
    cairo_t* cr;
    PathOutline& o;
    // The current point, which QuadTo needs as the curve's start. Close does not move it back to
    // the contour's start, so begin the next contour with MoveTo.
    double lastX = 0.0, lastY = 0.0;

    void MoveTo(double x, double y) {
        cairo_move_to(cr, x + 0.5, y + 0.5);
        o.MoveTo(x, y);
        lastX = x, lastY = y;
    }
    void LineTo(double x, double y) {
        cairo_line_to(cr, x + 0.5, y + 0.5);
        o.LineTo(x, y);
        lastX = x, lastY = y;
    }
    // The quadratic as the cubic of the same curve for Cairo.
    void QuadTo(double cx, double cy, double x, double y) {
        // Each inner control point lies two thirds of the way from an end to the quadratic's
        // control point: with x going 0, 3, 6 they are at 2 and 4. The outline gets the quadratic
        // itself.
        cairo_curve_to(cr, lastX + 2.0 / 3 * (cx - lastX) + 0.5, lastY + 2.0 / 3 * (cy - lastY) + 0.5,
                       x + 2.0 / 3 * (cx - x) + 0.5, y + 2.0 / 3 * (cy - y) + 0.5, x + 0.5, y + 0.5);
        o.QuadTo(cx, cy, x, y);
        lastX = x, lastY = y;
    }
    void CubicTo(double ax, double ay, double bx, double by, double x, double y) {
        cairo_curve_to(cr, ax + 0.5, ay + 0.5, bx + 0.5, by + 0.5, x + 0.5, y + 0.5);
        o.CubicTo(ax, ay, bx, by, x, y);
        lastX = x, lastY = y;
    }
    void Close() { cairo_close_path(cr); }

    // A circle as four cubic quarter arcs (within 2.7e-4 r of a true circle), counter-clockwise
    // on screen when `reverse`, so that it cuts a hole out of a clockwise one.
    void Circle(double cx, double cy, double r, bool reverse) {
        // The factor is 4/3 (√2 − 1), which puts the middle of each cubic arc on the circle. A
        // negative s mirrors y, which turns the direction of travel round, so under the nonzero
        // rule the windings inside a hole add up to 1 − 1 = 0.
        const double k = 0.5522847498 * r, s = reverse ? -1.0 : 1.0;
        MoveTo(cx + r, cy);
        CubicTo(cx + r, cy + s * k, cx + k, cy + s * r, cx, cy + s * r);
        CubicTo(cx - k, cy + s * r, cx - r, cy + s * k, cx - r, cy);
        CubicTo(cx - r, cy - s * k, cx - k, cy - s * r, cx, cy - s * r);
        CubicTo(cx + k, cy - s * r, cx + r, cy - s * k, cx + r, cy);
        Close();
    }
    // A closed polygon.
    void Polygon(const std::vector<OutlinePoint>& points) {
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (i == 0)
                MoveTo(points[i].x, points[i].y);
            else
                LineTo(points[i].x, points[i].y);
        }
        Close();
    }
};

// The shape's exact-area render and exact distances, into the render's exact fields.
void Exact(const Shape& shape, int32_t side, RealRender& r) {
    for (const float c : RenderCoverage(shape, side, side)) r.exactLevels.push_back(static_cast<uint8_t>(std::lround(c * 255.0f)));
    for (int32_t y = 0; y < side; ++y) {
        for (int32_t x = 0; x < side; ++x) {
            const double d = shape.Distance(x, y);
            // Past the reach only the side is kept, as an infinity with the distance's sign.
            r.exactTruth.push_back(std::fabs(d) <= kRealRenderReach ? d : (d > 0 ? INFINITY : -INFINITY));
        }
    }
}

}  // namespace

RealRender CairoFill(CairoKind kind, int k, Random& rng, FT_Face face, const char* glyphs, std::string label) {
    const int32_t side = kind == CairoKind::kText ? 96 : 64;
    // The random half pixel either way varies how the edges fall across the pixel grid.
    const double mid = side / 2.0 + rng.Uniform(-0.5, 0.5), midY = side / 2.0 + rng.Uniform(-0.5, 0.5);
    const double angle = rng.Uniform(0.0, 2 * kPi);
    RealRender r;
    r.label = std::move(label);
    // An A8 surface starts out all zero, and Cairo's default source is opaque black, so after the
    // fill each byte is the pixel's coverage.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, side, side);
    cairo_t* cr = cairo_create(surface);
    cairo_set_tolerance(cr, 0.001);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    PathOutline o;
    TwoPaths path{cr, o};
    // Turns a point given about the figure's own centre by the angle, then moves it to the random
    // centre.
    const auto rotated = [&](double x, double y) {
        return OutlinePoint{mid + std::cos(angle) * x - std::sin(angle) * y, midY + std::sin(angle) * x + std::cos(angle) * y};
    };
    switch (kind) {
        case CairoKind::kCircles: {
            const double radius = rng.Uniform(3.0, 20.0);
            path.Circle(mid, midY, radius, false);
            // The formula is that of a true circle, while the filled path is made of cubic arcs:
            // at radius 20 they differ by up to 2.7e-4 × 20, about 0.005 px.
            Exact(Disc(mid, midY, radius), side, r);
            break;
        }
        case CairoKind::kRings: {
            const double outer = rng.Uniform(6.0, 20.0), inner = outer - rng.Uniform(1.5, 4.0);
            path.Circle(mid, midY, outer, false);
            path.Circle(mid, midY, inner, true);
            Exact(Ring(mid, midY, outer, inner), side, r);
            break;
        }
        case CairoKind::kSquares: {
            const double h = rng.Uniform(4.0, 20.0);
            path.Polygon({rotated(-h, -h), rotated(h, -h), rotated(h, h), rotated(-h, h)});
            Exact(RotatedSquare(mid, midY, h, angle), side, r);
            break;
        }
        case CairoKind::kAcute:
            if (k % 2 == 0) {
                const double tip = rng.Uniform(12.0, 40.0) * kPi / 180, length = rng.Uniform(14.0, 26.0);
                // Half the base of an isosceles triangle with its tip at -length / 2: a tip of 40°
                // and a length of 26 give about 9.5.
                const double w = length * std::tan(tip / 2);
                path.Polygon({rotated(-length / 2, 0.0), rotated(length / 2, w), rotated(length / 2, -w)});
            } else {
                std::vector<OutlinePoint> star;
                const double outer = rng.Uniform(10.0, 24.0), inner = outer * rng.Uniform(0.38, 0.5);
                for (int i = 0; i < 10; ++i) {
                    // Ten corners 36° apart, alternating between the outer and inner radius, make
                    // a five-pointed star.
                    const double radius = i % 2 ? inner : outer, a = i * kPi / 5;
                    star.push_back(rotated(radius * std::cos(a), radius * std::sin(a)));
                }
                path.Polygon(star);
            }
            break;
        case CairoKind::kText: {
            const double size = rng.Uniform(20.0, 56.0);
            // The glyph is loaded at a fixed 64 px and scaled as an outline. This changes the size
            // and glyph slot of the caller's face; only this kind uses face and glyphs, and glyphs
            // must not be empty.
            FT_Set_Pixel_Sizes(face, 0, 64);
            const char c = glyphs[rng.Below(static_cast<int32_t>(std::strlen(glyphs)))];
            // A nonzero result means the glyph failed to load; the path then stays empty, the
            // levels stay zero and the caller's label is kept.
            if (FT_Load_Char(face, static_cast<unsigned char>(c), FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING)) break;
            FT_BBox box;
            FT_Outline_Get_CBox(&face->glyph->outline, &box);
            // One 64 undoes the loading size, the other the 26.6 units: at size 32, 640 units
            // become 640 × 32 / 4096 = 5 px.
            const double scale = size / 64.0 / 64.0, cx = (box.xMin + box.xMax) / 2.0, cy = (box.yMin + box.yMax) / 2.0;
            // The font's y points up and the picture's down, so y is negated before the rotation.
            const auto at = [&](const FT_Vector& v) { return rotated((v.x - cx) * scale, -(v.y - cy) * scale); };
            bool open = false;
            for (const FontStep& s : Decompose(face->glyph->outline)) {
                const OutlinePoint a = at(s.p[0]), b = at(s.p[1]), e = at(s.p[2]);
                if (s.kind == FontStep::kMove) {
                    // FreeType reports no closing step, so a contour is closed when the next one
                    // starts, and the last one after the loop.
                    if (open) path.Close();
                    path.MoveTo(a.x, a.y);
                    open = true;
                }
                if (s.kind == FontStep::kLine) path.LineTo(a.x, a.y);
                if (s.kind == FontStep::kQuad) path.QuadTo(a.x, a.y, b.x, b.y);
                if (s.kind == FontStep::kCubic) path.CubicTo(a.x, a.y, b.x, b.y, e.x, e.y);
            }
            if (open) path.Close();
            r.label = std::string(face->family_name) + " '" + c + "' " + std::to_string(std::lround(size)) + " px";
            break;
        }
    }
    o.Finish();
    cairo_fill(cr);
    // Cairo requires a flush before the surface's memory is read directly.
    cairo_surface_flush(surface);
    r.width = r.height = side;
    r.levels.resize(static_cast<std::size_t>(side) * side);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Cairo may pad its rows, so they are copied one at a time into the tightly packed levels.
    for (int32_t y = 0; y < side; ++y) std::memcpy(&r.levels[static_cast<std::size_t>(y) * side], data + y * stride, side);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    r.truth = OutlineDistances(o, side, side, kRealRenderReach);
    return r;
}

}  // namespace sdfgen
