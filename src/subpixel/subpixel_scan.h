#pragma once

// The searches of the sub-pixel mode for one sample point: the ordered scan of the table around
// it, and beyond the table's reach the search over the outline's tiles.

#include <cstdint>
#include <utility>
#include <vector>

#include "subpixel_outline.h"
#include "subpixel_search.h"
#include "subpixel_window.h"

namespace sdfgen {

// The owner boxes of every tile, and counts of owning tiles along each row and column of tiles.
struct OwnerTiles {
    std::vector<OwnerBox> box;
    std::vector<int32_t> rows;     // per row of tiles, tilesWide + 1 running counts from the left
    std::vector<int32_t> columns;  // per column, tilesHigh + 1 from the top
    int32_t wide = 0, high = 0;

    // True when tiles tx0 ... tx1 of row ty hold an owner.
    bool InRow(int32_t ty, int32_t tx0, int32_t tx1) const {
        const int32_t* c = rows.data() + static_cast<std::size_t>(ty) * (wide + 1);
        return c[tx1 + 1] > c[tx0];
    }
    // True when tiles ty0 ... ty1 of column tx hold an owner.
    bool InColumn(int32_t tx, int32_t ty0, int32_t ty1) const {
        const int32_t* c = columns.data() + static_cast<std::size_t>(tx) * (high + 1);
        return c[ty1 + 1] > c[ty0];
    }
};

// Unsigned distance, capped at `reach`, from the point at (ex, ey) off pixel (cx, cy)'s centre to the
// outline, given the pixel's nearest owner (ox, oy); `window` holds the entries within the table's
// pad of (cx, cy), rows as far apart as the table assumes. A table made for less than `reach` may
// not settle it: then the result is −1 and *open the least squared distance met so far.
float ScanDistance(const Outline& o, const EntryWindow& window, const ScanTable& table, float reach, int32_t cx,
                   int32_t cy, float ex, float ey, int32_t ox, int32_t oy, float* open);

// The owner boxes and running counts of the outline's tiles.
OwnerTiles MakeOwnerTiles(const Outline& o);

// The least squared distance, below `u2`, from the point at (ex, ey) off pixel (cx, cy)'s centre to
// the segments of bands band0 ... band1 − 1, which must be live: rings of tiles around the point's
// own, nearest first, each owning tile and owner skipped when the square holding its segments lies
// beyond the least distance met; `ring` is scratch. Taken over every band, the least of these is
// the distance ScanDistance gives for any reach (a minimum, whatever the order the bands come in).
// Work grows with the tiles within that distance, about (d / 9)² at distance d, and not with the
// spread.
float OutlineDistanceSquared(const Outline& o, const OwnerTiles& boxes, float reach, int32_t cx, int32_t cy, float ex,
                             float ey, float u2, int32_t band0, int32_t band1, std::vector<std::pair<double, int32_t>>& ring);

// Per tile, whether an owner may lie within `reach` of any of its pixels: the tiles holding owners,
// dilated by enough tiles to cover reach (Chebyshev, separable).
std::vector<uint8_t> NearTiles(const Outline& o, int32_t reach);

}  // namespace sdfgen
