#pragma once

// The signed distance field of a plain picture.

#include "sdfgen/image.h"

namespace sdfgen {

// Fills `destination` (already of the size wanted, at most the source's) with the grey levels of
// the source's signed distance field, on up to `threads` threads (0: all cores).
void GenerateDistanceField(const PictureView& source, float coefficient, GreyImage& destination, unsigned threads = 0);

}  // namespace sdfgen
