#pragma once

// Glyph outlines as FreeType loads them, traced into PathOutlines for the real-render tables: exactly,
// and as the chords FreeType's smooth rasterizer draws them with.

#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "outline.h"

namespace sdfgen {

// An outline step in the font's 26.6 units, y up.
struct FontStep {
    enum Kind { kMove, kLine, kQuad, kCubic } kind;
    FT_Vector p[3];
};

// The steps of a loaded outline, as FT_Outline_Decompose gives them.
std::vector<FontStep> Decompose(FT_Outline& outline);

// Maps 26.6 font units to picture pixels: x / 64 + dx, −y / 64 + dy.
struct FontPlace {
    double dx, dy;
    double X(const FT_Vector& v) const { return v.x / 64.0 + dx; }
    double Y(const FT_Vector& v) const { return -v.y / 64.0 + dy; }
};

// The steps as the exact outline, finished.
void Trace(const std::vector<FontStep>& steps, const FontPlace& at, PathOutline& o);

// The steps as the chords FreeType's smooth rasterizer draws: a quadratic whose second difference
// is over a quarter pixel is split into 2^k equal steps of t, k the fewest quarterings of it that
// bring it to a quarter pixel, so every chord stays within 1/16 px of the curve; finished.
void TraceChords(const std::vector<FontStep>& steps, const FontPlace& at, PathOutline& o);

}  // namespace sdfgen
