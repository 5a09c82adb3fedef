#pragma once

#include "sdfgen/export.h"

// Two-colour sources from anti-aliased or transparent ones, before the transform.

#include "sdfgen/image.h"

namespace sdfgen {

// Makes every pixel white whose luminance is at least `threshold` (299 R + 587 G + 114 B >=
// 1000 threshold, in exact integers) and every other pixel black; alpha bytes stay as they are.
// Any int is a threshold: one of 0 or less makes every pixel white, one above 255 every pixel black.
SDFGEN_API void BinarizeByLuminance(Picture& picture, int threshold);

// Makes every pixel white whose alpha (the fourth byte) is at least `threshold` and every other
// pixel black; a picture of 3 bytes per pixel is left as it is.
SDFGEN_API void BinarizeByAlpha(Picture& picture, int threshold);

}  // namespace sdfgen
