#pragma once

// The sub-pixel mode's driver: the distances of every destination row, from the outline fitted
// band by band around the rows being searched.

#include <cstdint>
#include <functional>
#include <vector>

#include "sdfgen/subpixel.h"

namespace sdfgen {

// Sample points j0 ... j1 − 1 of a destination row, all at distance d (±spread, far from the outline).
struct DistanceRun {
    int32_t j0, j1;
    float d;
};

// Takes destination row i's dw distances, on the thread that made them: runs[k].d for the points
// of the runs (sorted, apart), whose entries of `row` are left unwritten, row[j] for the others;
// both are reused after.
using DistanceRowSink = std::function<void(int32_t i, const float* row, const std::vector<DistanceRun>& runs)>;

// How the searches find each sample point's nearest segment: by blocks of 16 × 16 points sharing
// one candidate list, each group of a block testing the segments of the rows within the block's
// bound of it (kBlocksByRows) or its nearest segments first (kBlocksNearestFirst), or whichever
// of the two is cheaper with this processor's lanes (kBlocks); or point by point in the scan
// table's order (kRows). The same floats every way.
enum class SubpixelSearch { kBlocks, kRows, kBlocksByRows, kBlocksNearestFirst };

// The signed distances (magnitudes capped at `spread`) of every sample point of a dw × dh
// destination of the coverage, row by row into `sink`, on up to `threads` threads (0: all cores),
// the scan table made for at most `cap` source pixels, the outline fitted with `fit`'s models;
// the same floats for any threads and cap. The arguments are the callers' to check.
void SubpixelRows(const CoverageView& coverage, int32_t dw, int32_t dh, float spread, unsigned threads,
                  const DistanceRowSink& sink, float cap, SubpixelSearch search = SubpixelSearch::kBlocks,
                  SubpixelFit fit = SubpixelFit::kFull);

}  // namespace sdfgen
