#pragma once

// The greyscale PNG encoder behind EncodePng, with its deflate settings open to the benchmark.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sdfgen {

// libspng's deflate level, row filters (SPNG_FILTER_CHOICE_* bits) and zlib strategy (Z_*).
struct PngEncoderSettings {
    int level;
    int filters;
    int strategy;
};

// The settings EncodePng uses.
PngEncoderSettings DefaultPngEncoderSettings();

// A greyscale PNG of `depth` 8 or 16 bits from packed top-down rows of host-order samples; empty
// when there are no pixels or libspng fails.
std::vector<uint8_t> EncodeGreyPng(const void* samples, uint32_t width, uint32_t height, int depth,
                                   const PngEncoderSettings& settings);

}  // namespace sdfgen
