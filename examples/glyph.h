#pragma once

#include <cstdint>

#include "sdfgen/bmp_image.h"
#include "sdfgen/image.h"

// Draws the project's sample glyph, a white "Q" on black, filling an allocated image of any size.
void DrawGlyph(sdfgen::BmpImage& image);

// Sets up, allocates and draws a `width` x `height` glyph image with the given bit count.
void MakeGlyph(sdfgen::BmpImage& image, int32_t width, int32_t height, uint16_t bitCount = 24);

// The same glyph as a grey image, levels 255 inside and 0 outside.
sdfgen::GreyImage MakeGreyGlyph(int32_t width, int32_t height);
