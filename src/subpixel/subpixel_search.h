#pragma once

// The ordered scan: offsets sorted by the distance from a point to the offset pixel's square, and
// the bound that lets a search start past every offset nearer than the nearest owner centre.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sdfgen/subpixel.h"
#include "subpixel_rows.h"

namespace sdfgen {

// One neighbour offset of the scan.
struct ScanOffset {
    int16_t dx, dy;
    int32_t d2;     // dx² + dy²
    float l2;       // squared distance from the origin to the unit square centred on (dx, dy)
    int32_t delta;  // dy × stride + dx: the offset between entries of a window
};

// A shortlisted offset in 8 bytes: a walk reads a fresh list at nearly every search, and at 16
// bytes an offset these reads were most of its cache misses. l2 = q / 4 exactly, a sum of squares
// of halves.
struct ScanStep {
    int32_t delta;
    int8_t dx, dy;
    uint16_t q;
    float L2() const { return static_cast<float>(q) * 0.25f; }
};

// The offsets of a scan reaching `reach` source pixels from a point anywhere within 1/√2 of a
// pixel centre, and per squared owner-centre distance v ≤ maxD2 where the scan may start.
struct ScanTable {
    std::vector<ScanOffset> offsets;  // sorted by l2
    std::vector<float> minL2;         // [v]: smallest l2 over all offsets with d2 ≥ v
    std::vector<int32_t> start;       // [v]: the first offset with l2 ≥ minL2[v]
    int64_t maxD2 = 0;                // beyond it no owner can lie within reach
    int32_t pad = 0;                  // the largest |dx| or |dy| of an offset
    float reach = 0.0f;               // the reach it was made for
    // For v < lists.size() − 1: the offsets with d2 ≥ v and l2 below limitL2[v], in the order of
    // `offsets`, are shortlist[lists[v]] ... shortlist[lists[v + 1] − 1]; a search still going
    // past them resumes at offsets[resume[v]]. Its last kScanChunk entries, offset (0, 0), belong to no list.
    std::vector<ScanStep> shortlist;
    std::vector<int32_t> lists;
    std::vector<float> limitL2;
    std::vector<int32_t> resume;
};

// Shortlists are walked this many offsets at a time; `shortlist` holds as many spare entries at its end.
constexpr int32_t kScanChunk = 8;

// The largest reach a table is made for: its (2 × 67 + 1)² offsets take 0.3 MB, a window's pad
// 67 rows and columns.
constexpr float kScanReachCap = 64.0f;

// FindSubpixelDistances with tables made for at most `cap`, by the given search: the same floats
// for any cap and search.
Status FindSubpixelDistancesCapped(const CoverageView& coverage, int32_t dw, int32_t dh, float spread, float* out,
                                   unsigned threads, float cap, SubpixelSearch search = SubpixelSearch::kBlocks);

// The largest squared distance from a pixel centre to an owner centre at which the owner's
// segments may come within `reach` of a sample point of that pixel.
int64_t ScanMaxD2(float reach);

// The margin a table for `reach` needs around the outline.
int32_t ScanPad(float reach);

// The table for spread `reach` over windows with rows `stride` entries apart.
ScanTable MakeScanTable(float reach, std::ptrdiff_t stride);

// MakeScanTable's table, shared with the calls that ask for the same one: the last few made are
// kept for the process, since a run of many small pictures asks for the same few again and
// again (making one took 18 % of a 128 x 128 picture's sub-pixel field, by instruction counts).
std::shared_ptr<const ScanTable> SharedScanTable(float reach, std::ptrdiff_t stride);

}  // namespace sdfgen
