#pragma once

// The outline the sub-pixel mode measures to: one straight piece fitted in each partly covered
// pixel, and the shared side of each exactly full pixel beside an exactly empty one.

#include <cstdint>
#include <vector>

#include "sdfgen/subpixel.h"

namespace sdfgen {

// A piece of outline, in coordinates relative to its owner pixel's centre; both ends lie in the
// owner's closed unit square [-1/2, 1/2]².
struct OutlineSegment {
    float ax, ay, bx, by;
};

// The fitted edge of a partly covered pixel, relative to its centre: inside where
// nx·x + ny·y ≤ offset, or, at a corner, by that and the second line, both (convex) or either.
// The second line is the record after this one, that of the pixel's second segment: 16 bytes a
// segment, where six floats for every segment took 28.
struct EdgeLine {
    enum Joint : uint8_t { kOne, kBoth, kEither };
    float nx = 0.0f, ny = 0.0f, offset = 0.0f;
    Joint joint = kOne;
    bool weak = false;  // fitted from too little: neighbours do not borrow its normal
    bool open = false;  // its window fit failed: the corners may refit it

    // True when the point (x, y) is inside.
    bool Inside(float x, float y) const {
        const bool first = nx * x + ny * y <= offset;
        if (joint == kOne) return first;
        const EdgeLine& second = this[1];
        const bool other = second.nx * x + second.ny * y <= second.offset;
        return joint == kBoth ? (first && other) : (first || other);
    }
};

// Side of the square tiles the owner entries are stored in; tiles without an owner share one
// empty block, so the picture's far parts cost no memory.
constexpr int32_t kOutlineTile = 16;
constexpr int32_t kTileEntries = kOutlineTile * kOutlineTile;

// Segments grouped by owner pixel, readable up to `pad` pixels outside the image.
struct Outline {
    int32_t width = 0;
    int32_t height = 0;
    int32_t tilesWide = 0;  // tiles over the image, a partial one at the right and bottom included
    int32_t tilesHigh = 0;
    int32_t tilePad = 0;    // empty tiles around the image: at least `pad` pixels
    int32_t gridWide = 0;   // tilesWide + 2 × tilePad
    // Per tile of the padded grid, rows top-down: the block holding its entries, 0 for the empty one.
    std::vector<int32_t> tileBlock;
    // kTileEntries entries per block, rows of kOutlineTile: −1 for a pixel without segments, else
    // (index of its first segment among its row's) × 8 + their count (1 ... 4).
    std::vector<int32_t> blocks;
    // Per row of tiles, its rows' segments, and beside each the line it lies on when its owner is
    // partly covered (unused otherwise): kept where they were made, as joining them into one
    // array held them twice.
    struct Band {
        std::vector<OutlineSegment> segments;
        std::vector<EdgeLine> lines;
    };
    std::vector<Band> bands;
    std::vector<OutlineSegment*> rowSegments;  // the first segment of each image row
    std::vector<EdgeLine*> rowLines;           // and its line
    CoverageView coverage;

    // The block of the tile holding pixel (x, y), up to `pad` pixels outside the image.
    const int32_t* Block(int32_t x, int32_t y) const {
        const int32_t tx = (x + tilePad * kOutlineTile) / kOutlineTile, ty = (y + tilePad * kOutlineTile) / kOutlineTile;
        return blocks.data() + static_cast<std::ptrdiff_t>(tileBlock[static_cast<std::size_t>(ty) * gridWide + tx]) * kTileEntries;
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
    const OutlineSegment* SegmentsOf(int32_t y, int32_t e) const { return rowSegments[static_cast<std::size_t>(y)] + (e >> 3); }
    // The line of an owner pixel in row y with entry e ≥ 0.
    EdgeLine& LineOf(int32_t y, int32_t e) const { return rowLines[static_cast<std::size_t>(y)][e >> 3]; }
    // True when the sample point at offset (ex, ey) from pixel (x, y)'s centre, both within 1/2,
    // is inside: by the pixel's line when it is partly covered, else by coverage ≥ 1/2.
    bool Inside(int32_t x, int32_t y, float ex, float ey) const {
        const float c = coverage.data[static_cast<std::ptrdiff_t>(y) * coverage.stride + x];
        if (c > 0.0f && c < 1.0f) {
            return LineOf(y, Entry(x, y)).Inside(ex, ey);
        }
        return c >= 0.5f;
    }
};

// Coverage clamped to 0 ... 1, NaN as 0.
inline float CleanCoverage(float c) { return c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f; }

// Area of the unit square centred on the origin where nx·x + ny·y ≤ offset, for a unit normal.
double CoveredArea(double nx, double ny, double offset);

// The offset at which CoveredArea(nx, ny, offset) equals `area`, for 0 < area < 1.
double OffsetForArea(double nx, double ny, double area);

// Squared distance from (px, py) to segment s, in the same coordinates.
inline float SegmentDistanceSquared(const OutlineSegment& s, float px, float py) {
    const float abx = s.bx - s.ax, aby = s.by - s.ay;
    const float apx = px - s.ax, apy = py - s.ay;
    const float len2 = abx * abx + aby * aby;
    float t = len2 > 0.0f ? (apx * abx + apy * aby) / len2 : 0.0f;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const float dx = apx - t * abx, dy = apy - t * aby;
    return dx * dx + dy * dy;
}

// Fits the outline of a coverage image, readable `pad` pixels beyond it, on up to `threads`
// threads; the same for any count. The view must outlive the result.
Outline BuildOutline(const CoverageView& coverage, int32_t pad, unsigned threads);

}  // namespace sdfgen
