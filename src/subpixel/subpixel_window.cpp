// Band windows: a row of 16-entry runs copied from each tile's block, the shared empty block
// standing in for tiles without owners.

#include "subpixel_window.h"

#include <algorithm>

namespace sdfgen {

void EntryWindow::Fill(const Outline& outline, int32_t y0, int32_t y1, int32_t pad, const ColumnSpans& spans) {
    const int32_t w = outline.width;
    stride_ = static_cast<std::ptrdiff_t>(w) + 2 * pad;
    top_ = y0 - pad;
    pad_ = pad;
    const std::size_t size = static_cast<std::size_t>(stride_) * static_cast<std::size_t>(y1 - y0 + 2 * pad);
    if (entries_.size() < size) entries_.resize(size);
    // Padded coordinates are never negative.
    const int32_t shift = outline.tilePad * kOutlineTile;
    for (int32_t y = y0 - pad; y < y1 + pad; ++y) {
        int32_t* row = entries_.data() + static_cast<std::ptrdiff_t>(y - top_) * stride_ + pad;
        const int32_t within = ((y + shift) % kOutlineTile) * kOutlineTile;
        int32_t done = -pad;  // spans widened by pad may overlap: each column once
        for (const auto& [s0, s1] : spans) {
            for (int32_t x = std::max(done, s0 - pad), end = std::min(w + pad, s1 + pad); x < end;) {
                const int32_t run = std::min(end, x + kOutlineTile - (x + shift) % kOutlineTile) - x;
                const int32_t* from = outline.Block(x, y) + within + (x + shift) % kOutlineTile;
                std::copy(from, from + run, row + x);
                x += run;
            }
            done = std::max(done, s1 + pad);
        }
    }
}

}  // namespace sdfgen
