#pragma once

// The search by blocks: for a few sample points at once, the owners near them found through a map
// of 4 × 4-pixel cells, one bound on all their distances and one list of the segments that can be
// nearest to any of them, by rows of cells; then each point's least squared distance over the rows
// of that list within reach of its own row, four at a time. Listed by pixel rows instead, the list
// gives each group of points its segments nearest first (Near, then Farther).

#include <cstdint>
#include <utility>
#include <vector>

#include "subpixel_outline.h"

namespace sdfgen {

// The extent of a block's sample points, in source pixels (pixel centres at whole numbers).
struct BlockBox {
    double x0, y0, x1, y1;
};

// One of a block's candidate segments, with its owner pixel and the terms SegmentDistanceSquared
// makes of it: abx = bx − ax, aby = by − ay, inverse = InverseLengthSquared(abx, aby).
struct BlockCandidate {
    int32_t ox, oy;
    float ax, ay, bx, by, abx, aby, inverse;
};

// Consecutive candidates: a whole list, or a run of one.
struct CandidateSpan {
    // No candidates.
    CandidateSpan() : first_(nullptr), last_(nullptr) {}
    // Candidates first ... last − 1.
    CandidateSpan(const BlockCandidate* first, const BlockCandidate* last) : first_(first), last_(last) {}
    // A whole list, implicitly: lists pass where spans are asked for.
    CandidateSpan(const std::vector<BlockCandidate>& all) : first_(all.data()), last_(all.data() + all.size()) {}
    // The first candidate.
    const BlockCandidate* begin() const { return first_; }
    // One past the last.
    const BlockCandidate* end() const { return last_; }

private:
    const BlockCandidate* first_;
    const BlockCandidate* last_;
};

// Sample points a block spans across (lanes of LeastSquaredDistances), of four rows.
constexpr int32_t kBlockWide = 8;

// How LeastSquaredDistances runs its segment tests: a plain loop, four lanes (SSE2) or eight
// (AVX, where the processor has it); the same floats every way.
enum class BlockLanes { kPlain, kFour, kEight };

// Whether this build and processor run `lanes`.
bool HasBlockLanes(BlockLanes lanes);

// For the sample points of four rows r, each at offset ex[l] from pixel cx[l]'s centre (l below
// kBlockWide) and ey[r] from row cy[r]'s: min(start, the least SegmentDistanceSquared over the
// candidates) into out[kBlockWide r + l], with the same floats as a loop over SegmentDistanceSquared,
// by the widest lanes this build and processor have.
void LeastSquaredDistances(CandidateSpan c, const int32_t* cx, const float* ex, const int32_t* cy,
                           const float* ey, float start, float* out);

// LeastSquaredDistances over the candidates of `count` spans together.
void LeastSquaredDistances(const CandidateSpan* spans, int32_t count, const int32_t* cx, const float* ex,
                           const int32_t* cy, const float* ey, float start, float* out);

// LeastSquaredDistances by the given lanes, which HasBlockLanes must allow.
void LeastSquaredDistancesBy(BlockLanes lanes, CandidateSpan c, const int32_t* cx, const float* ex,
                             const int32_t* cy, const float* ey, float start, float* out);

// LeastSquaredDistancesBy over the candidates of `count` spans together.
void LeastSquaredDistancesBy(BlockLanes lanes, const CandidateSpan* spans, int32_t count, const int32_t* cx,
                             const float* ex, const int32_t* cy, const float* ey, float start, float* out);

// Sample points across of the widest calls of LeastSquaredDistancesAcross: twice kBlockWide where
// the processor has AVX-512 (asked at run time), else kBlockWide.
int32_t BlockLanesAcross();

// For `across` columns (kBlockWide / 2, kBlockWide or BlockLanesAcross()) of four rows, laid out
// as for LeastSquaredDistances: the same floats for each column, into out[across r + l].
void LeastSquaredDistancesAcross(int32_t across, CandidateSpan c, const int32_t* cx, const float* ex,
                                 const int32_t* cy, const float* ey, float start, float* out);

// LeastSquaredDistancesAcross over the candidates of `count` spans together.
void LeastSquaredDistancesAcross(int32_t across, const CandidateSpan* spans, int32_t count, const int32_t* cx,
                                 const float* ex, const int32_t* cy, const float* ey, float start, float* out);

// For `count` points from their least squared distances: d = min(√least[l], reach), the spread
// where d ≥ reach, its sign bit flipped by signs[l] (0 or 0x80000000) into out[l]; four at a time in
// SSE2, the same floats as one at a time.
void SignedDistancesOf(const float* least, const uint32_t* signs, int32_t count, float reach, float spread, float* out);

// Which 4 × 4-pixel cells of some rows of tiles hold an owner, and the candidates of blocks there.
class BlockSearch {
public:
    // Maps the cells of tile rows ty0 ... ty1 − 1 (clipped to the outline's padded grid), whose
    // bands must be live while the map is used; rows the last Map of the same outline held are
    // kept, not read again (owning pixels stay owning as bands are refined, dropped and refitted).
    void Map(const Outline& o, int32_t ty0, int32_t ty1);

    // Gathers into Candidates() every segment that can be the nearest within `limit` of some point
    // of `box` (owners wholly beyond limit of the box left out, a hundredth in hand) and returns a
    // bound on the distance of every point of the box from its nearest segment; with no owner
    // within limit, no candidates; where no segment can bring it to the limit, a bound above the
    // limit, not the least. The owners within limit + 1 px of the box must lie within the
    // mapped rows. Listed by pixel rows, the candidates serve Near.
    double Gather(const Outline& o, const BlockBox& box, double limit, bool byPixelRows = false);

    // The last Gather's segments, by rows of cells, or by pixel rows left to right where it was
    // asked to list them so.
    const std::vector<BlockCandidate>& Candidates() const { return candidates_; }

    // The last Gather's segments of the rows that can hold the nearest within its limit of some
    // point of its box between rows y0 and y1: all those of the others are beyond reach.
    CandidateSpan Within(double y0, double y1) const { return Within(y0, y1, keep_); }

    // Within's rows for a reach of its own, at most the last Gather's: all those of the others
    // are farther than `reach` from every point between rows y0 and y1.
    CandidateSpan Within(double y0, double y1, double reach) const;

    // The last Gather's segments (listed by pixel rows; else none) whose owner's square lies within
    // `reach` of `box` (a box within the last Gather's; all of Within's rows where reach is at
    // least its bound), as the number of runs of its list that NearSpans() then holds, until the
    // next Gather, Near or Farther.
    int32_t Near(const BlockBox& box, double reach);
    // Near's for the last Near's box and a reach at least its, less the segments that Near gave.
    int32_t Farther(double reach);
    // The runs of the last Near or Farther.
    const CandidateSpan* NearSpans() const { return near_.data(); }

private:
    std::vector<uint64_t> bits_;  // per cell row, words of cell columns, column 0 at the padded grid's left
    std::vector<uint16_t> owns_;  // per cell, its owner pixels, bit 4 y + x
    int32_t words_ = 0, cellsWide_ = 0;
    int32_t firstRow_ = 0, rows_ = 0;  // cell rows held, by cell row of the padded grid
    int32_t shift_ = 0;                // pixels from the padded grid's left or top to the image's
    const Outline* mapped_ = nullptr;  // the last Map's outline and tile rows
    int32_t mappedTy0_ = 0, mappedTy1_ = 0;
    std::vector<uint64_t> cells_;  // squared gap (a float's bits, rounded down), then cell row × columns + column
    std::vector<uint64_t> sorted_;  // cells_ by gap
    double keep_ = 0.0;             // the last Gather's reach from its box, the hundredth in hand included
    int32_t rowY0_ = 0;             // the pixel row of the last Gather's first row of cells
    bool byPixelRows_ = false;      // the last Gather's order
    std::vector<uint32_t> rowFirst_;  // per row (of cells, or pixels) from rowY0_'s and one past, its first candidate
    // Near and Farther: the runs either gives, and Near's box, rows and run in each of them.
    int32_t Runs(const BlockBox& box, double reach, bool farther);
    std::vector<CandidateSpan> near_;
    BlockBox nearBox_{};
    int32_t nearLo_ = 0, nearHi_ = -1;
    std::vector<std::pair<uint32_t, uint32_t>> nearRuns_;
    std::vector<BlockCandidate> ordered_;  // one row of cells' candidates as listed, to be put in order
    std::vector<BlockCandidate> candidates_;
    bool seeded_ = false;  // seed_, owned by pixel (seedX_, seedY_), bounded the last block
    OutlineSegment seed_{};
    int32_t seedX_ = 0, seedY_ = 0;
};

}  // namespace sdfgen
