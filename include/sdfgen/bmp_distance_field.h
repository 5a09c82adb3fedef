#pragma once

#include "sdfgen/export.h"

// The distance field of a BmpImage into a BmpImage: the transform of include/sdfgen/distance_field.h
// on the picture's view, rows in file order (row 0 at the bottom).

#include <cstdint>
#include <vector>

#include "sdfgen/bmp_image.h"
#include "sdfgen/distance_field.h"

namespace sdfgen {

// Signed distance from pixel (x, y) of file row y (0 at the bottom); see the PictureView overload.
SDFGEN_API float FindSignedDistance(const BmpImage& source, int32_t x, int32_t y, float spread);

// Fills the 24- or 32-bit destination with equal blue, green and red levels, the bytes of
// GenerateDistanceFieldReference, on up to `threads` threads (0: all cores).
SDFGEN_API void GenerateDistanceField(const BmpImage& source, float coefficient, BmpImage& destination, unsigned threads = 0);

// FindSignedDistance for the source pixel each pixel of a destWidth x destHeight destination
// samples, file row 0 (the bottom) first; empty where FindSignedDistances of the view refuses.
SDFGEN_API std::vector<float> FindSignedDistances(const BmpImage& source, float spread, int32_t destWidth, int32_t destHeight,
                                       unsigned threads = 0);

// One ring search per pixel of destination file rows firstRow, firstRow + rowStep, ...; other rows
// are left as they are.
SDFGEN_API void GenerateDistanceFieldReference(const BmpImage& source, float coefficient, BmpImage& destination,
                                    int32_t firstRow = 0, int32_t rowStep = 1);

}  // namespace sdfgen
