#pragma once

#include <cstdint>
#include <vector>

#include "sdfgen/bmp_image.h"
#include "sdfgen/image.h"

// Draws the project's sample glyph, a white "Q" on black, filling an allocated image of any size.
void DrawGlyph(sdfgen::BmpImage& image);

// Sets up, allocates and draws a `width` x `height` glyph image with the given bit count.
void MakeGlyph(sdfgen::BmpImage& image, int32_t width, int32_t height, uint16_t bitCount = 24);

// The same glyph as a grey image, levels 255 inside and 0 outside.
sdfgen::GreyImage MakeGreyGlyph(int32_t width, int32_t height);

// The glyph anti-aliased, top row first: each value is the fraction of the pixel inside the
// glyph, from 16 x 16 points where the pixel's corners disagree (elsewhere the corners' verdict).
std::vector<float> GlyphCoverage(int32_t width, int32_t height);

// The anti-aliased glyph as 8-bit grey levels, the coverage times 255 rounded, as a renderer
// writes it.
sdfgen::GreyImage MakeAntialiasedGlyph(int32_t width, int32_t height);
