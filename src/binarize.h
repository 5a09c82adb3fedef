#pragma once

#include "bmp_image.h"

// Makes every pixel white whose luminance is at least `threshold` (299 R + 587 G + 114 B >=
// 1000 threshold, in exact integers) and every other pixel black.
void BinarizeByLuminance(BmpImage& image, int threshold);

// Makes every pixel white whose alpha (the fourth byte of a 32-bit image) is at least
// `threshold` and every other pixel black; the image must have 32 bits per pixel.
void BinarizeByAlpha(BmpImage& image, int threshold);
