#pragma once

// The 16-bit path, for caps up to kSixteenBitCap and destinations that take levels: column
// distances are kept squared in 16 bits and the passes work on 8 pixels at a time with SSE2.
// Defined only where SDFGEN_SSE2 holds (platform/simd.h).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "transform_plan.h"

namespace sdfgen::transform {

// Squares up to kSixteenBitCap² = 32761 and their saturating sums stay within signed 16-bit lanes.
constexpr uint32_t kSixteenBitCap = 181;

// Pixels per vector of 16-bit lanes.
constexpr int32_t kLanes = 8;

// Sizes of the rows of squared column distances for one plan.
struct Layout16 {
    int32_t pad = 0;          // cells of cap² before and after each row
    std::size_t stride = 0;   // cells from one row to the next
    std::size_t chunks = 0;   // vectors of kLanes pixels per source row
    std::size_t reach = 0;    // chunks a search of cap - 1 columns reaches to either side

    // The layout for the plan's width and cap.
    explicit Layout16(const Plan& plan);
};

// Per-thread buffers of the 16-bit path.
struct Scratch16 {
    std::vector<uint8_t> changes;   // per band row, a bit per pixel: differs from the row above
    std::vector<uint16_t> run;      // column pass counters
    std::vector<uint32_t> colours;  // one row's colours, the first and last repeated as padding
    std::vector<int32_t> active;    // running count of chunks that need the near search

    // Buffers for bands of at most `longest` source rows.
    Scratch16(const Plan& plan, const Layout16& layout, std::size_t longest);
};

// ColumnPass of the 16-bit path: whole rows, the squares of the capped distances stored into
// the rows of column, which follow the layout.
void ColumnPass16(const PictureView& source, const Plan& plan, const Layout16& layout, const int32_t* slotOf,
                  int32_t top, int32_t bottom, uint16_t* column, Scratch16& scratch);

// RowPass of the 16-bit path: the levels of the sampled columns xs of source row y, from the
// squared capped column distances of that row, written into row.
void RowPass16(const PictureView& source, const Plan& plan, const Layout16& layout, const uint16_t* column,
               const std::vector<int32_t>& xs, int32_t y, Scratch16& scratch, uint8_t* row);

}  // namespace sdfgen::transform
