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

// Coverage held as compactly as it reads exactly: 8-bit levels, a byte a pixel, where every
// pixel's coverage is a level's (level / 255, as an 8-bit alpha's or grey's is), else floats.
class SDFGEN_API CompactCoverage {
public:
    // An empty coverage.
    CompactCoverage() = default;
    // width × height pixels of coverage 0, as levels or as values; throws std::bad_alloc when
    // memory runs out.
    CompactCoverage(int32_t width, int32_t height, bool levels = true);

    // Width in pixels.
    int32_t Width() const { return width_; }
    // Height in pixels.
    int32_t Height() const { return height_; }
    // True while the coverage is held as levels.
    bool HasLevels() const { return held_; }
    // Row y's levels, while HasLevels().
    uint8_t* LevelRow(int32_t y) { return levels_.Row(y); }
    // Row y's values, once not HasLevels().
    float* ValueRow(int32_t y) { return values_.Row(y); }
    // Holds the same coverage as values from now on; throws std::bad_alloc when memory runs out.
    void ToValues();
    // The coverage as FindSubpixelDistances and GenerateSubpixelField read it.
    CoverageView View() const;
    // The coverage as values, this left empty; throws std::bad_alloc when memory runs out.
    CoverageImage TakeValues();

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
    bool held_ = false;
    GreyImage levels_;
    CoverageImage values_;
};

// The whole coverage as a view for FindSubpixelDistances.
inline CoverageView ViewOf(const CompactCoverage& coverage) { return coverage.View(); }

// The coverage of an 8-bit picture in any layout; kNoAlpha, with `out` unchanged, when alpha is
// asked of a layout without it, kInvalidArgument for a view CheckView refuses.
SDFGEN_API Status CoverageOf(const PictureView& picture, CoverageSource source, CoverageImage& out);

// The same coverage, as levels where every pixel's is one.
SDFGEN_API Status CoverageOf(const PictureView& picture, CoverageSource source, CompactCoverage& out);

// True, with `out` a view of the picture's own bytes, where each pixel's coverage is one of them:
// the alpha of a layout with alpha, or the grey of kGrey, rows top-down; else false, `out`
// unchanged. The view reads the picture, which must outlive it.
SDFGEN_API bool LevelViewOf(const PictureView& picture, CoverageSource source, CoverageView& out);

// The coverage of a PNG in memory at the file's own depth: a 16-bit PNG's samples keep their 16
// bits, composited over black without rounding; `out` is unchanged unless the result is kOk.
SDFGEN_API Status DecodePngCoverage(const uint8_t* data, std::size_t size, CoverageSource source,
                                       CoverageImage& out, const DecodeOptions& options = {});

// The same coverage, as levels where the file's depth is 8 bits (rows read as they are stored:
// not interlaced, no palette nor transparent colour) and every pixel's coverage is one.
SDFGEN_API Status DecodePngCoverage(const uint8_t* data, std::size_t size, CoverageSource source,
                                    CompactCoverage& out, const DecodeOptions& options = {});

// The coverage of a PNG or BMP file, chosen by the name.
SDFGEN_API Status LoadCoverageFile(const std::string& path, CoverageSource source, CoverageImage& out,
                                      const DecodeOptions& options = {});

// The same coverage, as levels where DecodePngCoverage or CoverageOf give them.
SDFGEN_API Status LoadCoverageFile(const std::string& path, CoverageSource source, CompactCoverage& out,
                                   const DecodeOptions& options = {});

}  // namespace sdfgen
