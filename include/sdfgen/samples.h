#pragma once

#include "sdfgen/export.h"

// A caller's samples of 8 or 16 bits in a PNG's channel orders, read as a PNG of those samples
// would be: the input of bindings over arrays.

#include <cstddef>
#include <cstdint>

#include "sdfgen/coverage.h"
#include "sdfgen/image.h"
#include "sdfgen/status.h"

namespace sdfgen {

// A read-only view of 8- or 16-bit samples, rows top-down: 1 channel (grey), 2 (grey, alpha),
// 3 (red, green, blue) or 4 (red, green, blue, alpha), or blue first for 3 and 4 with `bgr`;
// the samples of a pixel and the pixels of a row packed, rows `stride` bytes apart (negative for
// rows stored bottom-up), native byte order.
struct SampleView {
    const void* top = nullptr;  // first sample of the top row
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 1;
    int32_t bits = 8;          // 8 or 16
    bool bgr = false;
    std::ptrdiff_t stride = 0;  // bytes from a row to the one below it
};

// kOk when the view can be read: samples, a positive size, 1 to 4 channels of 8 or 16 bits, rows
// at least a row apart and the picture within 32-bit sizes; else kInvalidArgument.
SDFGEN_API Status CheckView(const SampleView& view);

// The picture DecodePng gives for a PNG of these samples: 16-bit samples reduced to their high
// byte, colours composited over black where there is alpha, 4 bytes per pixel then, else 3;
// kInvalidArgument, `out` unchanged, where CheckView refuses the view.
SDFGEN_API Status PictureOf(const SampleView& samples, Picture& out);

// The coverage DecodePngCoverage gives for a PNG of these samples, 16-bit ones at full depth;
// kNoAlpha for alpha of samples without it, kInvalidArgument where CheckView refuses the view,
// `out` unchanged unless kOk.
SDFGEN_API Status CoverageOf(const SampleView& samples, CoverageSource source, CoverageImage& out);

// The same coverage, as levels where the samples have 8 bits and every pixel's coverage is one.
SDFGEN_API Status CoverageOf(const SampleView& samples, CoverageSource source, CompactCoverage& out);

// True, with `out` a view of the samples' own bytes, where each pixel's coverage is one 8-bit
// sample: the alpha of samples with alpha, or the grey of one channel, rows top-down; else false,
// `out` unchanged. The view reads the samples, which must outlive it.
SDFGEN_API bool LevelViewOf(const SampleView& samples, CoverageSource source, CoverageView& out);

}  // namespace sdfgen
