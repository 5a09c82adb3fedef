#pragma once

// The per-sample formulas a PNG's pixels are read with, shared by the decoder and by callers'
// samples read as a PNG would be.

#include <cstdint>

namespace sdfgen {

// A colour channel composited over black, rounded to nearest.
inline uint8_t OverBlack(uint32_t channel, uint32_t alpha) { return static_cast<uint8_t>((channel * alpha + 127) / 255); }

// 1000 × luminance in exact integers.
inline int64_t Luma1000(uint32_t r, uint32_t g, uint32_t b) { return 299 * int64_t{r} + 587 * int64_t{g} + 114 * int64_t{b}; }

// Coverage from an 8-bit alpha, or from 1000 × luma and alpha of 8-bit colours composited over
// black: one correctly rounded quotient of two exact integers, so that a white shape's luma
// equals its alpha and 16-bit samples widened exactly (257 v) give the same value.
inline float AlphaCoverage8(uint32_t alpha) { return static_cast<float>(alpha / 255.0); }
inline float LumaCoverage8(int64_t luma1000, uint32_t alpha) {
    return static_cast<float>(static_cast<double>(luma1000 * alpha) / (1000.0 * 255.0 * 255.0));
}

// The same for 16-bit samples.
inline float AlphaCoverage16(uint32_t alpha) { return static_cast<float>(alpha / 65535.0); }
inline float LumaCoverage16(int64_t luma1000, uint32_t alpha) {
    return static_cast<float>(static_cast<double>(luma1000 * alpha) / (1000.0 * 65535.0 * 65535.0));
}

}  // namespace sdfgen
