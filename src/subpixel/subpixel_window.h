#pragma once

// A dense copy of the outline's entries around one band of rows, so that the searches there read
// an entry with one load at a fixed offset.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "subpixel_outline.h"
#include "subpixel_owners.h"

namespace sdfgen {

class EntryWindow {
public:
    // Copies rows y0 − pad ... y1 + pad − 1 of `outline`, columns within `pad` of `spans`; other
    // places of the window are left unset and must not be read. Rows are width + 2 × pad apart.
    void Fill(const Outline& outline, int32_t y0, int32_t y1, int32_t pad, const ColumnSpans& spans);
    // The entry of pixel (x, y), for a place the last Fill copied.
    const int32_t* At(int32_t x, int32_t y) const {
        return entries_.data() + static_cast<std::ptrdiff_t>(y - top_) * stride_ + (x + pad_);
    }
    // Entries from a row to the next.
    std::ptrdiff_t Stride() const { return stride_; }

private:
    std::vector<int32_t> entries_;
    std::ptrdiff_t stride_ = 0;
    int32_t top_ = 0;  // the image row of the window's first row
    int32_t pad_ = 0;
};

}  // namespace sdfgen
