#pragma once

#include "sdfgen/export.h"

// Coverage, the fraction of each pixel's area inside a shape, read from a picture's luma or
// alpha: the input of the sub-pixel mode.

#include <cstddef>
#include <cstdint>
#include <string>

#include "sdfgen/decode_options.h"
#include "sdfgen/status.h"
#include "sdfgen/image.h"
#include "sdfgen/subpixel.h"

namespace sdfgen {

// Which part of a picture says how much of each pixel is inside.
enum class CoverageSource {
    kLuma,   // (299 R + 587 G + 114 B) / 1000 of the colours composited over black, over the full level
    kAlpha,  // the alpha, over the full level
};

// One coverage value 0 ... 1 per pixel, rows top-down.
using CoverageImage = BasicGreyImage<float>;

// The whole image as a view for FindSubpixelDistances.
inline CoverageView ViewOf(const CoverageImage& image) {
    return {image.Samples().data(), image.Width(), image.Height(), image.Width()};
}

// The coverage of an 8-bit picture in any layout; kNoAlpha, with `out` unchanged, when alpha is
// asked of a layout without it, kInvalidArgument for a view CheckView refuses.
SDFGEN_API Status CoverageOf(const PictureView& picture, CoverageSource source, CoverageImage& out);

// The coverage of a PNG in memory at the file's own depth: a 16-bit PNG's samples keep their 16
// bits, composited over black without rounding; `out` is unchanged unless the result is kOk.
SDFGEN_API Status DecodePngCoverage(const uint8_t* data, std::size_t size, CoverageSource source,
                                       CoverageImage& out, const DecodeOptions& options = {});

// The coverage of a PNG or BMP file, chosen by the name.
SDFGEN_API Status LoadCoverageFile(const std::string& path, CoverageSource source, CoverageImage& out,
                                      const DecodeOptions& options = {});

}  // namespace sdfgen
