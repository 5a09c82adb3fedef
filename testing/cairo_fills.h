#pragma once

// Cairo's (pixman's) renders of filled paths for the real-render tables, with the exact outline
// each was given and, for shapes with a formula, their exact-area renders.

#include <ft2build.h>
#include FT_FREETYPE_H

#include "random.h"
#include "real_renders.h"

namespace sdfgen {

// What a Cairo class fills.
enum class CairoKind { kCircles, kRings, kSquares, kAcute, kText };

// Fill number `k` of a kind drawn from `rng`, named `label` (kText: one of `glyphs` of `face`,
// named by its font, letter and size instead).
RealRender CairoFill(CairoKind kind, int k, Random& rng, FT_Face face, const char* glyphs, std::string label);

}  // namespace sdfgen
