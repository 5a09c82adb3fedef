// The classes of real renders: FreeType 2.12's glyphs, unhinted at random sub-pixel offsets or
// light-hinted (the hinted outline being the truth then), and Cairo's fills; and FreeType's bitmap
// SDF of any render.

#include "real_renders.h"

#include <cstring>
#include <iterator>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_MODULE_H
#include FT_OUTLINE_H

#include "cairo_fills.h"
#include "font_outlines.h"
#include "outline.h"
#include "random.h"

namespace sdfgen {
namespace {

// Blank pixels around each glyph's bitmap: the reach and a little more, so nothing is measured at
// a picture's border.
constexpr int32_t kMargin = 6;
const int32_t kGlyphSizes[] = {16, 32, 64, 128};
// Round letters, diagonals, tips and notches, a one-point contour (DejaVu's u), serifs.
constexpr const char* kGlyphs = "abcegkmorsuvwxyAMRSWQ@&2";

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
        for (int k = 0; k < 30; ++k) {
            FT_Face face = faces_[static_cast<std::size_t>(k) % (faces_.size() - 1)];
            use(CairoFill(kind, k, rng, face, kGlyphs, Classes()[index].name + " #" + std::to_string(k)));
        }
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
        const std::vector<FontStep> steps = Decompose(slot->outline);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL)) return false;
        const FT_Bitmap& b = slot->bitmap;
        r.width = static_cast<int32_t>(b.width) + 2 * kMargin;
        r.height = static_cast<int32_t>(b.rows) + 2 * kMargin;
        r.levels.assign(static_cast<std::size_t>(r.width) * r.height, 0);
        for (unsigned y = 0; y < b.rows; ++y)
            std::memcpy(&r.levels[(y + kMargin) * r.width + kMargin], b.buffer + static_cast<std::ptrdiff_t>(y) * b.pitch, b.width);
        // The bitmap's column 0 starts at x = bitmap_left px, its row 0 at y = bitmap_top px up.
        const FontPlace at{kMargin - slot->bitmap_left - 0.5, kMargin + slot->bitmap_top - 0.5};
        PathOutline exact, chords;
        Trace(steps, at, exact);
        TraceChords(steps, at, chords);
        r.truth = OutlineDistances(exact, r.width, r.height, kRealRenderReach);
        r.chords = OutlineDistances(chords, r.width, r.height, kRealRenderReach);
        return true;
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
