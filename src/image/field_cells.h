#pragma once

// Atlas cells and padding, shared by both modes: how the destination divides into cells, the
// source each cell is made from (a cut-out, or a copy with a border of outside around it), and
// the cells' conversions run one after another or side by side.

#include <cstdint>
#include <new>
#include <vector>

#include "platform/share_items.h"
#include "sdfgen/image.h"
#include "sdfgen/subpixel.h"

namespace sdfgen {

// How a field's destination divides into cells, worked out from the sizes and the options.
struct CellGrid {
    int32_t across = 1;
    int32_t down = 1;
    int32_t sourceWidth = 0;   // of a cell, without border
    int32_t sourceHeight = 0;
    int32_t destWidth = 0;     // of a cell, padding included
    int32_t destHeight = 0;
    int32_t borderX = 0;       // source pixels of outside left and right of each cell
    int32_t borderY = 0;       // and above and below it

    // The cells, counted row after row.
    int32_t Count() const { return across * down; }
    // True when the field is the whole source converted as it is.
    bool Plain() const { return across == 1 && down == 1 && borderX == 0 && borderY == 0; }
};

// The grid of a source of sourceWidth × sourceHeight pixels into a destination of destWidth ×
// destHeight pixels, padding included; kInvalidArgument where FieldSize refuses the sizes.
Status GridOf(int32_t sourceWidth, int32_t sourceHeight, int32_t destWidth, int32_t destHeight,
              const FieldOptions& options, CellGrid& out);

// The source of cell (cx, cy) as a field reads it: a view into `source` without a border, else a
// native copy in `copy` with black pixels of alpha 0 around it (3 bytes a pixel where the source
// has no alpha). Throws std::bad_alloc when memory runs out.
PictureView CellOf(const PictureView& source, const CellGrid& grid, int32_t cx, int32_t cy, Picture& copy);

// The same for coverage, the border's coverage 0.
CoverageView CellOf(const CoverageView& source, const CellGrid& grid, int32_t cx, int32_t cy,
                    BasicGreyImage<float>& copy);

// The copy a cell of a source type may need.
template <typename Source>
struct CellCopy;
template <>
struct CellCopy<PictureView> {
    using Type = Picture;
};
template <>
struct CellCopy<CoverageView> {
    using Type = BasicGreyImage<float>;
};

// Threads for the cells, and threads for each cell's conversion.
struct CellThreads {
    unsigned cells = 1;
    unsigned each = 1;
};

// Cells too small to share among threads on their own (about 3 ns a source and destination
// pixel, under kThreadNanoseconds a cell) are shared out whole, each on one thread; larger ones
// run one after another on all the threads.
CellThreads ThreadsForCells(const CellGrid& grid, unsigned threads);

// Fills the destination, padding included, with convert(cell source, cell destination, threads)
// of each cell, which answers with a status. Refuses what GridOf refuses, a view CheckView
// refuses or an unusable cutoff with kInvalidArgument, nothing written; cell 0 is converted
// first, alone, so that a refusal of its conversion (every cell has the same sizes) leaves the
// others unwritten too. The first other status, by cell, is the answer.
template <typename Source, typename Sample, typename Convert>
Status FieldInCells(const Source& source, const BasicGreyView<Sample>& destination, const FieldOptions& options,
                    const Convert& convert) try {
    if (CheckView(source) != Status::kOk || CheckView(destination) != Status::kOk) return Status::kInvalidArgument;
    if (!UsableCutoff(options.cutoff)) return Status::kInvalidArgument;
    CellGrid grid;
    if (GridOf(source.width, source.height, destination.width, destination.height, options, grid) != Status::kOk) {
        return Status::kInvalidArgument;
    }
    if (grid.Plain()) return convert(source, destination, options.threads);
    const CellThreads threads = ThreadsForCells(grid, options.threads);
    const auto one = [&](int32_t k, unsigned each) {
        typename CellCopy<Source>::Type copy;
        const int32_t cx = k % grid.across, cy = k / grid.across;
        const Source cell = CellOf(source, grid, cx, cy, copy);
        return convert(cell, destination.Cell(cx * grid.destWidth, cy * grid.destHeight, grid.destWidth, grid.destHeight),
                       each);
    };
    if (const Status first = one(0, threads.each); first != Status::kOk) return first;
    std::vector<Status> statuses(static_cast<std::size_t>(grid.Count()), Status::kOk);
    ShareItems(threads.cells, statuses.size() - 1, [&](unsigned, std::size_t k) {
        statuses[k + 1] = one(static_cast<int32_t>(k + 1), threads.each);
    });
    for (const Status status : statuses) {
        if (status != Status::kOk) return status;
    }
    return Status::kOk;
} catch (const std::bad_alloc&) {
    return Status::kOutOfMemory;
}

}  // namespace sdfgen
