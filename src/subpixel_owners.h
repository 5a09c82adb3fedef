#pragma once

// The exact transform over owner pixels (those with a segment): for each sample pixel, the
// nearest owner centre and its squared distance, up to a cap.

#include <cstdint>
#include <vector>

#include "subpixel_outline.h"

namespace sdfgen {

// For the sample rows rows[0] ... rows[count − 1] (increasing) and every column x, the row of the
// nearest owner in column x, or −1 when none lies within `reach` rows: count × width entries into
// `nearest`, row-major. `track` is scratch.
void NearestOwnerRows(const Outline& outline, const int32_t* rows, int32_t count, int32_t reach, int32_t* nearest,
                      std::vector<int32_t>& track);

// The lower envelope of the parabolas (x − u)² + g(u) of one sample row, g(u) the squared vertical
// distance to column u's nearest owner; answers increasing queries.
class OwnerEnvelope {
public:
    // Builds the envelope of row `y` from `ownerRows` (one row of NearestOwnerRows), `width` columns.
    void Build(const int32_t* ownerRows, int32_t y, int32_t width);
    // Restarts the queries from the left.
    void Rewind() { at_ = 0; }
    // For query columns that never decrease between Rewinds: the nearest owner column, or −1 when none.
    int32_t Nearest(int32_t x) {
        if (count_ == 0) return -1;
        while (at_ + 1 < count_ && starts_[static_cast<std::size_t>(at_ + 1)] <= x) ++at_;
        return columns_[static_cast<std::size_t>(at_)];
    }

private:
    std::vector<int32_t> columns_;  // the envelope's parabolas by their column, left to right
    std::vector<int32_t> starts_;   // the first query column each of them is lowest at
    std::vector<int64_t> heights_;  // g of each kept column
    int32_t count_ = 0;
    int32_t at_ = 0;
};

}  // namespace sdfgen
