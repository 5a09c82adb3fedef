#pragma once

#include <cstdint>

#include "bmp_image.h"

// Draws the project's sample glyph, a white "Q" on black, filling an allocated image of any size.
void DrawGlyph(BmpImage& image);

// Sets up, allocates and draws a `width` x `height` glyph image with the given bit count.
void MakeGlyph(BmpImage& image, int32_t width, int32_t height, uint16_t bitCount = 24);
