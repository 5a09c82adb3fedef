#pragma once

// Limits every decoder applies before it allocates anything.

#include <cstdint>

namespace sdfgen {

// Default cap on width x height: 16384 x 16384.
constexpr uint64_t kDefaultMaxPixels = uint64_t{1} << 28;

// What a decoder may accept beyond the format's own rules.
struct DecodeOptions {
    uint64_t maxPixels = kDefaultMaxPixels;  // pictures with more pixels are refused from their header
};

}  // namespace sdfgen
