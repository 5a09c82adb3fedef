#pragma once

// The outline the sub-pixel mode measures to: one straight piece fitted in each partly covered
// pixel, and the shared side of each exactly full pixel beside an exactly empty one.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/coverage_levels.h"
#include "sdfgen/subpixel.h"
#include "subpixel_area.h"

namespace sdfgen {

// A piece of outline, in coordinates relative to its owner pixel's centre; both ends lie in the
// owner's closed unit square [-1/2, 1/2]².
struct OutlineSegment {
    float ax, ay, bx, by;
};

// The fitted edge of a partly covered pixel, relative to its centre: inside where
// nx·x + ny·y ≤ offset, or, at a corner, by that and the second line, both (convex) or either.
// The second line is the record after this one, that of the pixel's second segment: 16 bytes a
// segment, where six floats for every segment took 28. A curved edge (kDisc, kHole) is inside or
// outside the circle the second record holds as its centre (nx, ny) and radius (offset); its own
// line is the straight edge's, for the neighbours.
struct EdgeLine {
    enum Joint : uint8_t { kOne, kBoth, kEither, kDisc, kHole };
    float nx = 0.0f, ny = 0.0f, offset = 0.0f;
    Joint joint = kOne;
    bool weak = false;  // fitted from too little: neighbours do not borrow its normal
    bool open = false;  // its window fit failed: the corners may refit it
    bool wedge = false;  // the first of two lines of a wedge fitted to its own pixel's window

    // True when the point (x, y) is inside.
    bool Inside(float x, float y) const {
        const bool first = nx * x + ny * y <= offset;
        if (joint == kOne) return first;
        const EdgeLine& second = this[1];
        if (joint >= kDisc) {
            const float dx = x - second.nx, dy = y - second.ny;
            return (dx * dx + dy * dy <= second.offset * second.offset) == (joint == kDisc);
        }
        const bool other = second.nx * x + second.ny * y <= second.offset;
        return joint == kBoth ? (first && other) : (first || other);
    }
};

// Side of the square tiles the owner entries are stored in; tiles without an owner share one
// empty block, so the picture's far parts cost no memory.
constexpr int32_t kOutlineTile = 16;
constexpr int32_t kTileEntries = kOutlineTile * kOutlineTile;

// An owner pixel's entry: where its segments start among its row's and how many it has (1 ... 4),
// packed as first × 8 + count so that one int32 in a tile's block says both; −1 for a pixel
// without segments.
constexpr int32_t PackEntry(std::size_t first, std::size_t count) { return static_cast<int32_t>(first * 8 + count); }
// The index of an entry's first segment among its row's.
constexpr int32_t EntryFirst(int32_t entry) { return entry >> 3; }
// How many segments an entry has.
constexpr int32_t EntryCount(int32_t entry) { return entry & 7; }

// The smallest and largest column and row of a tile's owners, as offsets 0 ... 15 within it.
struct OwnerBox {
    uint8_t x0, y0, x1, y1;
};

// Segments grouped by owner pixel, readable up to `pad` pixels outside the image. Which tiles own
// and their owners' boxes are known for the whole image from the start; the segments are fitted
// band by band (a row of tiles), and a band may be dropped again, so that only the bands near the
// rows being searched take memory.
struct Outline {
    int32_t width = 0;
    int32_t height = 0;
    int32_t tilesWide = 0;  // tiles over the image, a partial one at the right and bottom included
    int32_t tilesHigh = 0;
    int32_t tilePad = 0;    // empty tiles around the image: at least `pad` pixels
    int32_t gridWide = 0;   // tilesWide + 2 × tilePad
    // Per tile of the padded grid, rows top-down: its block among its band's, from 1; 0 for the
    // shared empty one.
    std::vector<int32_t> tileBlock;
    // Per image tile, the box of its owners (unset where it owns none).
    std::vector<OwnerBox> boxes;
    // The empty block: kTileEntries entries of −1.
    std::vector<int32_t> empty;
    // Per row of tiles, its rows' segments, beside each the line it lies on when its owner is
    // partly covered (unused otherwise), and its owning tiles' blocks: kTileEntries entries each,
    // rows of kOutlineTile, each an entry (PackEntry).
    struct Band {
        std::vector<OutlineSegment> segments;
        std::vector<EdgeLine> lines;
        std::vector<int32_t> blocks;
        std::size_t open = 0;  // pixels whose window fit failed, before the corners
    };
    std::vector<Band> bands;
    std::vector<OutlineSegment*> rowSegments;  // the first segment of each image row, while its band lives
    std::vector<EdgeLine*> rowLines;           // and its line
    CoverageView coverage;
    SubpixelFit fit = SubpixelFit::kFull;

    // The block of the tile holding pixel (x, y), up to `pad` pixels outside the image; its band
    // must be fitted and not dropped when it owns.
    const int32_t* Block(int32_t x, int32_t y) const {
        const int32_t tx = (x + tilePad * kOutlineTile) / kOutlineTile, ty = (y + tilePad * kOutlineTile) / kOutlineTile;
        const int32_t b = tileBlock[static_cast<std::size_t>(ty) * gridWide + tx];
        if (b == 0) return empty.data();
        return bands[static_cast<std::size_t>(ty - tilePad)].blocks.data() + static_cast<std::ptrdiff_t>(b - 1) * kTileEntries;
    }
    // True when the image tile (tx, ty) holds an owner.
    bool TileOwns(int32_t tx, int32_t ty) const {
        return tileBlock[static_cast<std::size_t>(ty + tilePad) * gridWide + (tx + tilePad)] != 0;
    }
    // The entry of pixel (x, y), up to `pad` pixels outside the image.
    int32_t Entry(int32_t x, int32_t y) const {
        return Block(x, y)[((y + tilePad * kOutlineTile) % kOutlineTile) * kOutlineTile + (x + tilePad * kOutlineTile) % kOutlineTile];
    }
    // The first segment of an owner pixel in row y with entry e ≥ 0.
    const OutlineSegment* SegmentsOf(int32_t y, int32_t e) const { return rowSegments[static_cast<std::size_t>(y)] + EntryFirst(e); }
    // The line of an owner pixel in row y with entry e ≥ 0.
    EdgeLine& LineOf(int32_t y, int32_t e) const { return rowLines[static_cast<std::size_t>(y)][EntryFirst(e)]; }
    // True when the sample point at offset (ex, ey) from pixel (x, y)'s centre, both within 1/2,
    // is inside: by the pixel's line when it is partly covered, else by coverage ≥ 1/2.
    bool Inside(int32_t x, int32_t y, float ex, float ey) const {
        const float c = CoverageAt(coverage, x, y);
        if (c > 0.0f && c < 1.0f) {
            return LineOf(y, Entry(x, y)).Inside(ex, ey);
        }
        return c >= 0.5f;
    }
};

// Coverage clamped to 0 ... 1, NaN as 0.
inline float CleanCoverage(float c) { return c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f; }

// 1 / (abx² + aby²), the factor that takes a point's projection onto a segment to its place
// along it; 0 for a segment of one point, whose place is then its start.
inline float InverseLengthSquared(float abx, float aby) {
    const float len2 = abx * abx + aby * aby;
    return len2 > 0.0f ? 1.0f / len2 : 0.0f;
}

// Squared distance from (px, py) to segment s, in the same coordinates. The place along the
// segment is a product by the inverse length rather than a quotient: the segment tests make the
// inverse once a candidate, and a 24 or 48 px glyph's call in WebAssembly, which divided a point
// at a time, took 0.90 times the time.
inline float SegmentDistanceSquared(const OutlineSegment& s, float px, float py) {
    const float abx = s.bx - s.ax, aby = s.by - s.ay;
    const float apx = px - s.ax, apy = py - s.ay;
    float t = (apx * abx + apy * aby) * InverseLengthSquared(abx, aby);
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const float dx = apx - t * abx, dy = apy - t * aby;
    return dx * dx + dy * dy;
}

// The outline of a coverage image, readable `pad` pixels beyond it, with its owning tiles and
// boxes found on up to `threads` threads and no band fitted yet, its bands to be fitted with
// `fit`'s models. The view must outlive the result.
Outline PlanOutline(const CoverageView& coverage, int32_t pad, unsigned threads, SubpixelFit fit = SubpixelFit::kFull);

// Fits band t's segments and lines, corners not yet settled; touches no other band.
void FitBand(Outline& outline, int32_t t);

// Settles the corners of band t, fitted, as are its neighbours t − 1 and t + 1 where they exist.
void RefineBand(Outline& outline, int32_t t);

// Frees band t's segments, lines and blocks.
void DropBand(Outline& outline, int32_t t);

// Fits and refines the whole outline of a coverage image, readable `pad` pixels beyond it, on up
// to `threads` threads; the same for any count. The view must outlive the result.
Outline BuildOutline(const CoverageView& coverage, int32_t pad, unsigned threads, SubpixelFit fit = SubpixelFit::kFull);

}  // namespace sdfgen
