#pragma once

// PNG's row filters (filter method 0) and the choice of one per row.

#include <cstddef>
#include <cstdint>

namespace sdfgen {

// The filter every row gets: one of the five types, or per row the one whose bytes, read as
// signed, have the least sum of magnitudes.
enum class PngFilter : uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4, kAdaptive = 5 };

// Writes `row`'s filter byte and its `size` bytes filtered into out[0 ... size] against `prior`,
// the row above unfiltered (nullptr for the top row, read as zeros); `bpp` is the bytes of a
// pixel. `scratch` holds `size` bytes for kAdaptive and may be null otherwise.
void FilterRow(PngFilter filter, const uint8_t* row, const uint8_t* prior, std::size_t size, int bpp,
               uint8_t* out, uint8_t* scratch);

// Undoes filter `type` (0 ... 4) of the `size` bytes of `row` in place; `prior` is the row above
// unfiltered (nullptr for the top row, read as zeros) and `bpp` the bytes of a pixel.
void UnfilterRow(uint8_t type, uint8_t* row, const uint8_t* prior, std::size_t size, int bpp);

}  // namespace sdfgen
