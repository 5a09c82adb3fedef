#pragma once

#include "sdfgen/export.h"

// The sub-pixel mode: distances to an outline fitted to an anti-aliased picture's coverage, in
// place of pixel-centre distances on a binarized one.

#include <cstddef>
#include <cstdint>

namespace sdfgen {

// A read-only coverage image, rows top-down: each value is the fraction 0 ... 1 of the pixel's
// area inside the shape.
struct CoverageView {
    const float* data = nullptr;  // the top row's first value
    int32_t width = 0;
    int32_t height = 0;
    std::ptrdiff_t stride = 0;  // floats from a row to the one below it
};

// Fills dw × dh floats, top row first, with the signed distance in source pixels (positive inside)
// from each destination sample point to the fitted outline, magnitudes capped at `spread`; column j
// samples source x = (j + 0.5) × width / dw − 0.5, rows alike. The same for any `threads` (0: all cores).
SDFGEN_API void FindSubpixelDistances(const CoverageView& coverage, int32_t dw, int32_t dh, float spread, float* out,
                           unsigned threads = 0);

// 127.5 + 127.5 × d / spread, rounded to nearest and clamped to 0 ... 255.
SDFGEN_API uint8_t SubpixelLevel8(float d, float spread);

// 32767.5 + 32767.5 × d / spread, rounded to nearest and clamped to 0 ... 65535.
SDFGEN_API uint16_t Level16(float d, float spread);

}  // namespace sdfgen
