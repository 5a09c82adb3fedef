// FreeType 2.12's smooth rasterizer and Cairo's image backend, each given an outline whose exact
// distances are known. FreeType glyphs are unhinted at random sub-pixel offsets or light-hinted
// (the hinted outline being the truth then); Cairo fills use the nonzero rule at tolerance 0.001,
// so that its own curve flattening stays under 0.001 px.

#include "real_renders.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_MODULE_H
#include FT_OUTLINE_H

#include "outline.h"
#include "random.h"
#include "shapes.h"

namespace sdfgen {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Blank pixels around each glyph's bitmap: the reach and a little more, so nothing is measured at
// a picture's border.
constexpr int32_t kMargin = 6;
const int32_t kGlyphSizes[] = {16, 32, 64, 128};
// Round letters, diagonals, tips and notches, a one-point contour (DejaVu's u), serifs.
constexpr const char* kGlyphs = "abcegkmorsuvwxyAMRSWQ@&2";

// An outline step in the font's 26.6 units, y up.
struct Step {
    enum Kind { kMove, kLine, kQuad, kCubic } kind;
    FT_Vector p[3];
};

std::vector<Step> Decompose(FT_Outline& outline) {
    std::vector<Step> steps;
    FT_Outline_Funcs funcs{};
    funcs.move_to = [](const FT_Vector* to, void* user) {
        static_cast<std::vector<Step>*>(user)->push_back({Step::kMove, {*to, {}, {}}});
        return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* user) {
        static_cast<std::vector<Step>*>(user)->push_back({Step::kLine, {*to, {}, {}}});
        return 0;
    };
    funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* user) {
        static_cast<std::vector<Step>*>(user)->push_back({Step::kQuad, {*c, *to, {}}});
        return 0;
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        static_cast<std::vector<Step>*>(user)->push_back({Step::kCubic, {*c1, *c2, *to}});
        return 0;
    };
    FT_Outline_Decompose(&outline, &funcs, &steps);
    return steps;
}

// Maps 26.6 font units to picture pixels: x / 64 + dx, −y / 64 + dy.
struct Place {
    double dx, dy;
    double X(const FT_Vector& v) const { return v.x / 64.0 + dx; }
    double Y(const FT_Vector& v) const { return -v.y / 64.0 + dy; }
};

// The steps as the exact outline.
void Trace(const std::vector<Step>& steps, const Place& at, Outline& o) {
    for (const Step& s : steps) {
        const FT_Vector* p = s.p;
        if (s.kind == Step::kMove) o.MoveTo(at.X(p[0]), at.Y(p[0]));
        if (s.kind == Step::kLine) o.LineTo(at.X(p[0]), at.Y(p[0]));
        if (s.kind == Step::kQuad) o.QuadTo(at.X(p[0]), at.Y(p[0]), at.X(p[1]), at.Y(p[1]));
        if (s.kind == Step::kCubic) o.CubicTo(at.X(p[0]), at.Y(p[0]), at.X(p[1]), at.Y(p[1]), at.X(p[2]), at.Y(p[2]));
    }
    o.Finish();
}

// Cubic chords as the smooth rasterizer splits them: halves until both inner control points are
// within half a pixel of the chord's trisection points (in its 1/256 px units).
void CubicChords(const double (&q)[4][2], const Place& at, Outline& o, int depth) {
    const auto off = [&](int k) {
        return std::max(std::fabs(2 * q[3][k] - 3 * q[2][k] + q[0][k]), std::fabs(q[3][k] - 3 * q[1][k] + 2 * q[0][k]));
    };
    if (depth == 16 || (off(0) * 4 <= 128 && off(1) * 4 <= 128)) {
        o.LineTo(q[3][0] / 64.0 + at.dx, -q[3][1] / 64.0 + at.dy);
        return;
    }
    double a[4][2], b[4][2];
    for (int k = 0; k < 2; ++k) {
        const double m01 = (q[0][k] + q[1][k]) / 2, m12 = (q[1][k] + q[2][k]) / 2, m23 = (q[2][k] + q[3][k]) / 2;
        const double m012 = (m01 + m12) / 2, m123 = (m12 + m23) / 2, mid = (m012 + m123) / 2;
        a[0][k] = q[0][k], a[1][k] = m01, a[2][k] = m012, a[3][k] = mid;
        b[0][k] = mid, b[1][k] = m123, b[2][k] = m23, b[3][k] = q[3][k];
    }
    CubicChords(a, at, o, depth + 1);
    CubicChords(b, at, o, depth + 1);
}

// The chords FreeType's smooth rasterizer draws: a quadratic whose second difference is over a
// quarter pixel is split into 2^k equal steps of t, k the fewest quarterings of it that bring it
// to a quarter pixel, so every chord stays within 1/16 px of the curve.
void TraceChords(const std::vector<Step>& steps, const Place& at, Outline& o) {
    FT_Vector from{};
    for (const Step& s : steps) {
        const FT_Vector* p = s.p;
        if (s.kind == Step::kMove) o.MoveTo(at.X(p[0]), at.Y(p[0]));
        if (s.kind == Step::kLine) o.LineTo(at.X(p[0]), at.Y(p[0]));
        if (s.kind == Step::kQuad) {
            // In 1/256 px as the rasterizer holds them.
            long d = 4 * std::max(std::labs(from.x - 2 * p[0].x + p[1].x), std::labs(from.y - 2 * p[0].y + p[1].y));
            int shift = 0;
            if (d > 64) {
                do {
                    d >>= 2;
                    ++shift;
                } while (d > 64);
            }
            const int n = 1 << shift;
            for (int i = 1; i <= n; ++i) {
                const double t = static_cast<double>(i) / n, u = 1 - t;
                const double x = u * u * from.x + 2 * u * t * p[0].x + t * t * p[1].x;
                const double y = u * u * from.y + 2 * u * t * p[0].y + t * t * p[1].y;
                o.LineTo(x / 64.0 + at.dx, -y / 64.0 + at.dy);
            }
        }
        if (s.kind == Step::kCubic) {
            const double q[4][2] = {{double(from.x), double(from.y)},
                                    {double(p[0].x), double(p[0].y)},
                                    {double(p[1].x), double(p[1].y)},
                                    {double(p[2].x), double(p[2].y)}};
            CubicChords(q, at, o, 0);
        }
        from = s.kind == Step::kQuad ? p[1] : (s.kind == Step::kCubic ? p[2] : p[0]);
    }
    o.Finish();
}

// Cairo's path and the exact outline fed the same steps, in picture pixels (Cairo's pixel (x, y)
// is the square from (x, y) to (x + 1, y + 1), hence the half pixel).
struct TwoPaths {
    cairo_t* cr;
    Outline& o;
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

enum class CairoKind { kCircles, kRings, kSquares, kAcute, kText };

class Renderer final : public RealRenderer {
public:
    Renderer(FT_Library library, std::vector<FT_Face> faces) : library_(library), faces_(std::move(faces)) {}
    ~Renderer() override {
        for (FT_Face f : faces_) FT_Done_Face(f);
        FT_Done_FreeType(library_);
    }

    std::vector<RealRenderClass> Classes() const override {
        std::vector<RealRenderClass> out;
        for (const bool hinted : {false, true}) {
            for (const int32_t size : kGlyphSizes) {
                out.push_back({"FreeType " + std::to_string(size) + " px" + (hinted ? " light-hinted" : ""),
                               std::string("24 glyphs of DejaVu Sans and of Liberation Serif") +
                                   (hinted ? ", light hinting" : ", unhinted at 2 random sub-pixel offsets each")});
            }
        }
        out.push_back({"Cairo circles", "30 circles r 3–20 (four cubic arcs)"});
        out.push_back({"Cairo rings", "30 rings r 6–20, 1.5–4 wide"});
        out.push_back({"Cairo squares", "30 squares half side 4–20 at any angle"});
        out.push_back({"Cairo acute", "15 triangles with a 12–40° tip and 15 five-point stars"});
        out.push_back({"Cairo text", "30 glyphs of both fonts at 20–56 px, any angle, as paths"});
        return out;
    }

    void Render(std::size_t index, uint64_t seed, const std::function<void(const RealRender&)>& use) override {
        Random rng(seed * 0x9E3779B97F4A7C15ull + index);
        const std::size_t sizes = std::size(kGlyphSizes);
        if (index < 2 * sizes) {
            const bool hinted = index >= sizes;
            for (std::size_t f = 0; f + 1 < faces_.size(); ++f) {
                FT_Face face = faces_[f];
                FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(kGlyphSizes[index % sizes]));
                for (const char* c = kGlyphs; *c; ++c) {
                    for (int k = 0; k < (hinted ? 1 : 2); ++k) {
                        const FT_Vector shift{hinted ? 0 : rng.Below(64), hinted ? 0 : rng.Below(64)};
                        RealRender r;
                        if (Glyph(face, static_cast<unsigned char>(*c), hinted, shift, r)) use(r);
                    }
                }
            }
            return;
        }
        const CairoKind kind = static_cast<CairoKind>(index - 2 * sizes);
        for (int k = 0; k < 30; ++k) use(Fill(kind, k, rng));
    }

    std::vector<double> FreeTypeSdf(const RealRender& render, int spread) override {
        FT_Property_Set(library_, "bsdf", "spread", &spread);
        // A slot of a face of its own owning a bitmap, whose buffer is swapped for a copy of the
        // render's (the copy made by the library's allocator, which the slot frees).
        FT_Face face = faces_.back();
        FT_GlyphSlot slot = face->glyph;
        std::vector<double> out(render.levels.size(), 0.0);
        if (FT_Set_Pixel_Sizes(face, 0, 16) || FT_Load_Char(face, 'o', FT_LOAD_NO_HINTING) ||
            FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL))
            return out;
        FT_Bitmap_Done(library_, &slot->bitmap);
        FT_Bitmap source;
        FT_Bitmap_Init(&source);
        source.rows = static_cast<unsigned>(render.height);
        source.width = static_cast<unsigned>(render.width);
        source.pitch = render.width;
        source.buffer = const_cast<unsigned char*>(render.levels.data());
        source.num_grays = 256;
        source.pixel_mode = FT_PIXEL_MODE_GRAY;
        if (FT_Bitmap_Copy(library_, &source, &slot->bitmap)) return out;
        slot->bitmap_left = 0;
        slot->bitmap_top = 0;
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_SDF) || slot->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return out;
        // 128 + trunc(128 d / spread), d positive inside, clamped to 0 ... 255, with the picture
        // `spread` px in from the left and top: each level decodes to the middle of the distances
        // it stands for, 0 for 128 (which holds both signs' first step).
        const int32_t left = -slot->bitmap_left, top = slot->bitmap_top;
        for (int32_t y = 0; y < render.height; ++y) {
            const unsigned char* row = slot->bitmap.buffer + static_cast<std::ptrdiff_t>(y + top) * slot->bitmap.pitch;
            for (int32_t x = 0; x < render.width; ++x) {
                const int v = row[x + left];
                const double middle = v == 128 ? 0.0 : (v > 128 ? v - 127.5 : v - 128.5);
                out[static_cast<std::size_t>(y) * render.width + x] = middle * spread / 128.0;
            }
        }
        return out;
    }

private:
    bool Glyph(FT_Face face, unsigned char c, bool hinted, FT_Vector shift, RealRender& r) {
        const FT_Int32 flags = FT_LOAD_NO_BITMAP | (hinted ? FT_LOAD_TARGET_LIGHT : FT_LOAD_NO_HINTING);
        if (FT_Load_Char(face, c, flags)) return false;
        r.label = std::string(face->family_name) + " '" + static_cast<char>(c) + "'" +
                  (hinted ? "" : " shifted (" + std::to_string(shift.x) + ", " + std::to_string(shift.y) + ")/64");
        FT_GlyphSlot slot = face->glyph;
        FT_Outline_Translate(&slot->outline, shift.x, shift.y);
        const std::vector<Step> steps = Decompose(slot->outline);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL)) return false;
        const FT_Bitmap& b = slot->bitmap;
        r.width = static_cast<int32_t>(b.width) + 2 * kMargin;
        r.height = static_cast<int32_t>(b.rows) + 2 * kMargin;
        r.levels.assign(static_cast<std::size_t>(r.width) * r.height, 0);
        for (unsigned y = 0; y < b.rows; ++y)
            std::memcpy(&r.levels[(y + kMargin) * r.width + kMargin], b.buffer + static_cast<std::ptrdiff_t>(y) * b.pitch, b.width);
        // The bitmap's column 0 starts at x = bitmap_left px, its row 0 at y = bitmap_top px up.
        const Place at{kMargin - slot->bitmap_left - 0.5, kMargin + slot->bitmap_top - 0.5};
        Outline exact, chords;
        Trace(steps, at, exact);
        TraceChords(steps, at, chords);
        r.truth = OutlineDistances(exact, r.width, r.height, kRealRenderReach);
        r.chords = OutlineDistances(chords, r.width, r.height, kRealRenderReach);
        return true;
    }

    RealRender Fill(CairoKind kind, int k, Random& rng) {
        const int32_t side = kind == CairoKind::kText ? 96 : 64;
        const double mid = side / 2.0 + rng.Uniform(-0.5, 0.5), midY = side / 2.0 + rng.Uniform(-0.5, 0.5);
        const double angle = rng.Uniform(0.0, 2 * kPi);
        RealRender r;
        r.label = Classes()[2 * std::size(kGlyphSizes) + static_cast<std::size_t>(kind)].name + " #" + std::to_string(k);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, side, side);
        cairo_t* cr = cairo_create(surface);
        cairo_set_tolerance(cr, 0.001);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        Outline o;
        TwoPaths path{cr, o};
        const auto rotated = [&](double x, double y) {
            return OutlinePoint{mid + std::cos(angle) * x - std::sin(angle) * y, midY + std::sin(angle) * x + std::cos(angle) * y};
        };
        switch (kind) {
            case CairoKind::kCircles: {
                const double radius = rng.Uniform(3.0, 20.0);
                path.Circle(mid, midY, radius, false);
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
                    const double w = length * std::tan(tip / 2);
                    path.Polygon({rotated(-length / 2, 0.0), rotated(length / 2, w), rotated(length / 2, -w)});
                } else {
                    std::vector<OutlinePoint> star;
                    const double outer = rng.Uniform(10.0, 24.0), inner = outer * rng.Uniform(0.38, 0.5);
                    for (int i = 0; i < 10; ++i) {
                        const double radius = i % 2 ? inner : outer, a = i * kPi / 5;
                        star.push_back(rotated(radius * std::cos(a), radius * std::sin(a)));
                    }
                    path.Polygon(star);
                }
                break;
            case CairoKind::kText: {
                FT_Face face = faces_[static_cast<std::size_t>(k) % (faces_.size() - 1)];
                const double size = rng.Uniform(20.0, 56.0);
                FT_Set_Pixel_Sizes(face, 0, 64);
                const char c = kGlyphs[rng.Below(static_cast<int32_t>(std::strlen(kGlyphs)))];
                if (FT_Load_Char(face, static_cast<unsigned char>(c), FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING)) break;
                FT_BBox box;
                FT_Outline_Get_CBox(&face->glyph->outline, &box);
                const double scale = size / 64.0 / 64.0, cx = (box.xMin + box.xMax) / 2.0, cy = (box.yMin + box.yMax) / 2.0;
                const auto at = [&](const FT_Vector& v) { return rotated((v.x - cx) * scale, -(v.y - cy) * scale); };
                bool open = false;
                for (const Step& s : Decompose(face->glyph->outline)) {
                    const OutlinePoint a = at(s.p[0]), b = at(s.p[1]), e = at(s.p[2]);
                    if (s.kind == Step::kMove) {
                        if (open) path.Close();
                        path.MoveTo(a.x, a.y);
                        open = true;
                    }
                    if (s.kind == Step::kLine) path.LineTo(a.x, a.y);
                    if (s.kind == Step::kQuad) path.QuadTo(a.x, a.y, b.x, b.y);
                    if (s.kind == Step::kCubic) path.CubicTo(a.x, a.y, b.x, b.y, e.x, e.y);
                }
                if (open) path.Close();
                r.label = std::string(face->family_name) + " '" + c + "' " + std::to_string(std::lround(size)) + " px";
                break;
            }
        }
        o.Finish();
        cairo_fill(cr);
        cairo_surface_flush(surface);
        r.width = r.height = side;
        r.levels.resize(static_cast<std::size_t>(side) * side);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int32_t y = 0; y < side; ++y) std::memcpy(&r.levels[static_cast<std::size_t>(y) * side], data + y * stride, side);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        r.truth = OutlineDistances(o, side, side, kRealRenderReach);
        return r;
    }

    static void Exact(const Shape& shape, int32_t side, RealRender& r) {
        for (const float c : RenderCoverage(shape, side, side)) r.exactLevels.push_back(static_cast<uint8_t>(std::lround(c * 255.0f)));
        for (int32_t y = 0; y < side; ++y) {
            for (int32_t x = 0; x < side; ++x) {
                const double d = shape.Distance(x, y);
                r.exactTruth.push_back(std::fabs(d) <= kRealRenderReach ? d : (d > 0 ? INFINITY : -INFINITY));
            }
        }
    }

    FT_Library library_;
    std::vector<FT_Face> faces_;
};

}  // namespace

std::unique_ptr<RealRenderer> RealRenderer::Open(std::string& missing) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library)) {
        missing = "FreeType";
        return nullptr;
    }
    // Debian's fonts-dejavu-core and fonts-liberation; the last face only lends FreeTypeSdf its slot.
    const char* paths[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                           "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
                           "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
    std::vector<FT_Face> faces;
    for (const char* p : paths) {
        FT_Face face = nullptr;
        if (FT_New_Face(library, p, 0, &face)) {
            for (FT_Face f : faces) FT_Done_Face(f);
            FT_Done_FreeType(library);
            missing = p;
            return nullptr;
        }
        faces.push_back(face);
    }
    return std::make_unique<Renderer>(library, std::move(faces));
}

}  // namespace sdfgen
