#pragma once

// A second look at the pixels whose window one straight edge explains badly: where two of the
// lines fitted nearby meet at a corner in the pixel, the pixel takes both, cut at the corner.

#include <cstdint>
#include <vector>

#include "subpixel_outline.h"

namespace sdfgen {

// A partly covered pixel whose window fit failed; a second segment slot follows its first.
struct EdgeCandidate {
    int32_t x, y;
};

// Refits the candidates from their neighbours' lines, in place; the same for any order.
void RefineEdges(Outline& outline, const std::vector<EdgeCandidate>& candidates);

}  // namespace sdfgen
