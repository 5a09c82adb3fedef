#pragma once

#include "sdfgen/export.h"

// The sub-pixel mode: distances to an outline fitted to an anti-aliased picture's coverage, in
// place of pixel-centre distances on a binarized one.
//
// Threads: every call here is safe from several threads at once on different data (sources may be
// shared, as they are only read; destinations must differ). `threads` is the most threads a call
// uses, the caller included: 0 for all cores, 1 for the calling thread alone; a call uses no more
// than the cores, fewer where its work would not pay for waking them (under about 50 us a
// thread), and gives the same bytes for any count. They come from one pool for the process,
// started on first use and kept between calls; a call made on one of the pool's threads runs on it alone.

#include <cstddef>
#include <cstdint>

#include "sdfgen/image.h"

namespace sdfgen {

// A read-only coverage image, rows top-down: each value is the fraction 0 ... 1 of the pixel's
// area inside the shape, given as floats, or as 8-bit levels (coverage level / 255, exactly as
// float(level / 255.0)) in place of them, one byte of each `step` (a picture's alpha or grey).
struct CoverageView {
    const float* data = nullptr;  // the top row's first value, or null where `levels` holds them
    int32_t width = 0;
    int32_t height = 0;
    std::ptrdiff_t stride = 0;        // values (floats, or bytes for levels) from a row to the one below it
    const uint8_t* levels = nullptr;  // the top row's first level, in place of `data`
    int32_t step = 1;                 // bytes from a level to the next one's in a row
};

// kOk when the view can be read: values or levels (not both), a positive size, a positive step
// and rows at least a row apart (top-down); else kInvalidArgument. That the buffer holds every row
// stays the caller's.
SDFGEN_API Status CheckView(const CoverageView& view);

// Fills the view with the signed distance in source pixels (positive inside) from each destination
// sample point to the fitted outline, magnitudes capped at `spread`; column j samples source
// x = (j + 0.5) × width / dw − 0.5, rows alike. The same for any `threads` (0: all cores).
// kInvalidArgument, nothing written, for a view CheckView refuses, a destination larger than the
// coverage or a spread that is not finite and positive; kOutOfMemory where memory ran out. Safe to
// call from several threads at once on different destinations.
SDFGEN_API Status FindSubpixelDistances(const CoverageView& coverage, float spread, const DistanceView& out,
                                        unsigned threads = 0);

// The same with `fit`'s models (FindSubpixelDistances above fits kFull's); kInvalidArgument too
// for a value outside the enumeration.
SDFGEN_API Status FindSubpixelDistances(const CoverageView& coverage, float spread, const DistanceView& out,
                                        unsigned threads, SubpixelFit fit);

// The same into `out`, dw × dh packed floats, top row first.
SDFGEN_API Status FindSubpixelDistances(const CoverageView& coverage, int32_t dw, int32_t dh, float spread, float* out,
                                        unsigned threads = 0);

// The sub-pixel field of the coverage in the destination view (the whole of an image, or a cell of
// a larger one): at each sample point (as for FindSubpixelDistances) SubpixelLevel8 of the
// distance, the spread computed from the coefficient as in the default mode (ComputeSpread), with
// the checks and statuses of FindSubpixelDistances. The same for any `threads` (0: all cores).
SDFGEN_API Status GenerateSubpixelField(const CoverageView& coverage, float coefficient, const GreyView& destination,
                                        unsigned threads = 0);

// The same with Level16 of each distance.
SDFGEN_API Status GenerateSubpixelField(const CoverageView& coverage, float coefficient,
                                        const GreyView16& destination, unsigned threads = 0);

// The 8-bit field with the options' threads, cutoff, cells, padding and fit: each cell's field is that
// cell's coverage (cut out, with a border of coverage 0 of round(padding × cell source width / cell
// destination width) source pixels, halves up, left and right and likewise above and below)
// converted alone into its destination cell, padding included. The destination is the padded size
// FieldSize gives; kInvalidArgument, nothing written, too for sizes FieldSize refuses, a cutoff
// outside 0 ... 1 and a fit outside the enumeration. Away from 0.5 the cutoff's levels change
// beyond the spread (level 0 lies 2 (1 − cutoff) spreads outside): the distances are searched that
// far, max(2 cutoff, 2 (1 − cutoff)) spreads, before their levels are taken.
SDFGEN_API Status GenerateSubpixelField(const CoverageView& coverage, float coefficient, const GreyView& destination,
                                        const FieldOptions& options);

// The 16-bit field with the options' threads, cutoff, cells, padding and fit.
SDFGEN_API Status GenerateSubpixelField(const CoverageView& coverage, float coefficient,
                                        const GreyView16& destination, const FieldOptions& options);

// The 8-bit field into the whole of a grey image, already sized.
SDFGEN_API Status GenerateSubpixelField(const CoverageView& coverage, float coefficient, GreyImage& destination,
                                        unsigned threads = 0);

// The 16-bit field into the whole of a grey image, already sized.
SDFGEN_API Status GenerateSubpixelField(const CoverageView& coverage, float coefficient, GreyImage16& destination,
                                        unsigned threads = 0);

// 255 × (1 − cutoff) + 127.5 × d / spread (127.5 on the outline at the default cutoff), rounded to
// nearest (halves up) and clamped to 0 ... 255. Inline and free of std::floor, which is a library
// call on baseline x86-64: a whole 4096 × 4096 field converts in a few milliseconds instead of 40.
inline uint8_t SubpixelLevel8(float d, float spread, float cutoff = 0.5f) {
    const double outline = 255.0 * (1.0 - static_cast<double>(cutoff));
    const double up = outline + 0.5 + 127.5 * static_cast<double>(d) / static_cast<double>(spread);
    return !(up > 0.0) ? 0 : (up >= 255.0 ? 255 : static_cast<uint8_t>(up));
}

// 65535 × (1 − cutoff) + 32767.5 × d / spread, rounded to nearest (halves up) and clamped to
// 0 ... 65535.
inline uint16_t Level16(float d, float spread, float cutoff = 0.5f) {
    const double outline = 65535.0 * (1.0 - static_cast<double>(cutoff));
    const double up = outline + 0.5 + 32767.5 * static_cast<double>(d) / static_cast<double>(spread);
    return !(up > 0.0) ? 0 : (up >= 65535.0 ? 65535 : static_cast<uint16_t>(up));
}

}  // namespace sdfgen
