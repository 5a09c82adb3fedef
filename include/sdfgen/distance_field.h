#pragma once

#include "sdfgen/export.h"

// The signed distance field of a colour picture: for each destination pixel, the distance from
// the source pixel it samples to the nearest pixel of another colour, as a grey level.
//
// Threads: every call here is safe from several threads at once on different data (sources may be
// shared, as they are only read; destinations must differ). `threads` is the most threads a call
// uses, the caller included: 0 for all cores, 1 for the calling thread alone; a call uses no more
// than the cores, fewer where its work would not pay for waking them (under about 50 us a
// thread), and gives the same bytes for any count. They come from one pool for the process,
// started on first use and kept between calls; a call made on one of the pool's threads runs on it alone.

#include <cstdint>
#include <vector>

#include "sdfgen/image.h"

namespace sdfgen {

// low if value < low, else high if high < value, else value.
template <typename T>
T Clamp(T value, T low, T high) {
    return value < low ? low : (high < value ? high : value);
}

// The spread in source pixels: the coefficient in destination pixels along the source's longer
// side (its height when both are equal), converted into source pixels.
SDFGEN_API float ComputeSpread(int32_t sourceWidth, int32_t sourceHeight, float coefficient, int32_t destWidth,
                    int32_t destHeight);

// True when every level the transform can produce for this spread is a finite number.
SDFGEN_API bool SpreadGivesFiniteLevels(float spread);

// The spread each cell of a field with these options' cells and padding is converted with: that
// of the cell with its border of outside into its padded destination cell, width × height being
// the field without padding as for FieldSize; NaN where FieldSize refuses the sizes.
SDFGEN_API float FieldSpread(int32_t sourceWidth, int32_t sourceHeight, float coefficient, int32_t width,
                             int32_t height, const FieldOptions& options);

// Signed distance from source pixel (x, y), y counted from the top, to the nearest pixel of another
// colour, found by a ring search limited by the spread: positive for a non-black pixel, negative
// for a black one; NaN for a pixel outside the picture or a view CheckView refuses.
SDFGEN_API float FindSignedDistance(const PictureView& source, int32_t x, int32_t y, float spread);

// Fills the destination view (the whole of a grey image, or a cell of a larger one) with
// GenerateDistanceFieldReference's levels on up to `threads` threads (0: all cores), the same for
// any count. kInvalidArgument, nothing written, for a view CheckView refuses, a destination larger
// than the source, or a coefficient whose spread has no finite levels (zero, negative, NaN,
// infinite, or too large or small); kOutOfMemory where memory ran out, the destination then in
// part written. Safe to call from several threads at once on different destinations.
SDFGEN_API Status GenerateDistanceField(const PictureView& source, float coefficient, const GreyView& destination,
                                        unsigned threads = 0);

// The same into the whole of a grey image, already sized.
SDFGEN_API Status GenerateDistanceField(const PictureView& source, float coefficient, GreyImage& destination,
                                        unsigned threads = 0);

// The same with the options' threads, cutoff, cells and padding: each cell's field is that cell's
// source (cut out, with a border of black pixels of alpha 0 of round(padding × cell source width /
// cell destination width) source pixels, halves up, left and right and likewise above and below)
// converted alone into its destination cell, padding included. The destination is the padded size
// FieldSize gives; kInvalidArgument, nothing written, too for sizes FieldSize refuses and a cutoff
// outside 0 ... 1.
SDFGEN_API Status GenerateDistanceField(const PictureView& source, float coefficient, const GreyView& destination,
                                        const FieldOptions& options);

// The same with 16-bit levels: Level16 of each FindSignedDistance the 8-bit levels are truncated from.
SDFGEN_API Status GenerateDistanceField(const PictureView& source, float coefficient, const GreyView16& destination,
                                        const FieldOptions& options);

// FindSignedDistance for the source pixel each pixel of the view samples, with the checks and
// statuses of GenerateDistanceField (the spread given directly).
SDFGEN_API Status FindSignedDistances(const PictureView& source, float spread, const DistanceView& out,
                                      unsigned threads = 0);

// One ring search per pixel of destination rows firstRow, firstRow + rowStep, ... counted from the
// top; other rows are left as they are. The checks and statuses of GenerateDistanceField.
SDFGEN_API Status GenerateDistanceFieldReference(const PictureView& source, float coefficient, GreyImage& destination,
                                                 int32_t firstRow = 0, int32_t rowStep = 1, float cutoff = 0.5f);

}  // namespace sdfgen
