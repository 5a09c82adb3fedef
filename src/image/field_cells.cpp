/*
 * Works out how a field divides into atlas cells with padding, and cuts out the source of each
 * cell. Grid holds the rules on sizes; FieldSize and FieldSpread hand it sizes without padding,
 * while GridOf takes a padded destination, strips the padding and then asks Grid too, so the three
 * accept the same layouts. The CellOf overloads use the resulting CellGrid to return a view into
 * the source, or a copy with a border when padding needs one. ThreadsForCells decides whether
 * threads are spent across cells or within each.
 */
#include "field_cells.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <limits>

#include "coverage_levels.h"
#include "native_view.h"
#include "platform/thread_pool.h"
#include "sdfgen/distance_field.h"

namespace sdfgen {

namespace {

// Sizes are computed in 64 bits and compared with this before they are narrowed to int32_t.
constexpr int64_t kMost = std::numeric_limits<int32_t>::max();

// The cells across and down the options make of a source; false where they do not divide it.
bool CellCounts(int32_t sourceWidth, int32_t sourceHeight, const FieldOptions& options, int32_t& across,
                int32_t& down) {
    if (sourceWidth <= 0 || sourceHeight <= 0) return false;
    // Both cell sizes 0 mean one cell, the whole source; a single 0 is refused below.
    if (options.cellWidth == 0 && options.cellHeight == 0) {
        across = down = 1;
        return true;
    }
    if (options.cellWidth <= 0 || options.cellHeight <= 0) return false;
    if (sourceWidth % options.cellWidth != 0 || sourceHeight % options.cellHeight != 0) return false;
    across = sourceWidth / options.cellWidth;
    down = sourceHeight / options.cellHeight;
    return true;
}

// N × source / dest rounded to nearest, halves up: the source pixels of outside that N
// destination pixels of padding stand for.
int64_t Border(int32_t padding, int32_t source, int32_t dest) {
    // Adding half the divisor before dividing rounds to nearest: padding 1, source 5, dest 2 is
    // 2.5 pixels, computed as (10 + 2) / 4 = 3. The padding must not be negative, since division
    // truncates towards zero.
    return (2 * int64_t{padding} * source + dest) / (2 * int64_t{dest});
}

// The grid of a field of width × height destination pixels without padding; false where FieldSize
// refuses it.
bool Grid(int32_t sourceWidth, int32_t sourceHeight, int32_t width, int32_t height, const FieldOptions& options,
          CellGrid& out) {
    CellGrid grid;
    if (!CellCounts(sourceWidth, sourceHeight, options, grid.across, grid.down)) return false;
    if (width <= 0 || height <= 0 || width % grid.across != 0 || height % grid.down != 0) return false;
    if (options.padding < 0) return false;
    grid.sourceWidth = sourceWidth / grid.across;
    grid.sourceHeight = sourceHeight / grid.down;
    const int32_t dw = width / grid.across, dh = height / grid.down;
    // A cell may shrink or keep its size, never grow; padding is not counted here.
    if (dw > grid.sourceWidth || dh > grid.sourceHeight) return false;
    const int64_t padded = 2 * int64_t{options.padding};
    // Bounds the whole padded field, not just one cell, so that FieldSize can multiply in 32 bits.
    // The products here stay below 2^63 even for the largest padding and cell count.
    if ((dw + padded) * grid.across > kMost || (dh + padded) * grid.down > kMost) return false;
    const int64_t bx = Border(options.padding, grid.sourceWidth, dw), by = Border(options.padding, grid.sourceHeight, dh);
    // The bordered source of a cell must fit 32 bits too, as FieldSpread and CellOf add the border
    // in int32_t.
    if (grid.sourceWidth + 2 * bx > kMost || grid.sourceHeight + 2 * by > kMost) return false;
    grid.destWidth = static_cast<int32_t>(dw + padded);
    grid.destHeight = static_cast<int32_t>(dh + padded);
    grid.borderX = static_cast<int32_t>(bx);
    grid.borderY = static_cast<int32_t>(by);
    out = grid;
    return true;
}

// Copies rows of `bytes` bytes from `from` into `to`, `rows` of them, each side with its own stride.
void CopyRows(const uint8_t* from, std::ptrdiff_t fromStride, uint8_t* to, std::ptrdiff_t toStride, int32_t rows,
              std::size_t bytes) {
    // Strides are signed, so a source stored bottom up is copied the right way round.
    for (int32_t y = 0; y < rows; ++y) std::memcpy(to + y * toStride, from + y * fromStride, bytes);
}

}  // namespace

// For example a 256 × 128 source in 64 × 64 cells is 4 across and 2 down. Asked for 128 × 64 with
// padding 4, each cell is 32 + 8 = 40 pixels wide and high, and the field is 160 × 80. The outputs
// are left alone on refusal.
Status FieldSize(int32_t sourceWidth, int32_t sourceHeight, int32_t width, int32_t height, const FieldOptions& options,
                 int32_t& outWidth, int32_t& outHeight) {
    CellGrid grid;
    if (!Grid(sourceWidth, sourceHeight, width, height, options, grid)) return Status::kInvalidArgument;
    outWidth = grid.destWidth * grid.across;
    outHeight = grid.destHeight * grid.down;
    return Status::kOk;
}

float FieldSpread(int32_t sourceWidth, int32_t sourceHeight, float coefficient, int32_t width, int32_t height,
                  const FieldOptions& options) {
    CellGrid grid;
    if (!Grid(sourceWidth, sourceHeight, width, height, options, grid)) return std::nanf("");
    // The spread belongs to one cell with its border and padding, so cells of the same size get
    // the same spread however many there are. In the example above it is that of an 80 × 80 source
    // into 40 × 40.
    return ComputeSpread(grid.sourceWidth + 2 * grid.borderX, grid.sourceHeight + 2 * grid.borderY, coefficient,
                         grid.destWidth, grid.destHeight);
}

Status GridOf(int32_t sourceWidth, int32_t sourceHeight, int32_t destWidth, int32_t destHeight,
              const FieldOptions& options, CellGrid& out) {
    int32_t across = 0, down = 0;
    // Must come first: success guarantees that across and down are at least 1 for the divisions
    // below.
    if (!CellCounts(sourceWidth, sourceHeight, options, across, down) || options.padding < 0) {
        return Status::kInvalidArgument;
    }
    if (destWidth <= 0 || destHeight <= 0 || destWidth % across != 0 || destHeight % down != 0) {
        return Status::kInvalidArgument;
    }
    const int64_t padded = 2 * int64_t{options.padding};
    // Undoes the padding FieldSize added: 160 / 4 − 8 = 32 pixels a cell, so Grid is asked for 32
    // × 4 = 128. Padding that leaves nothing of a cell is refused.
    const int64_t dw = destWidth / across - padded, dh = destHeight / down - padded;
    if (dw <= 0 || dh <= 0) return Status::kInvalidArgument;
    CellGrid grid;
    if (!Grid(sourceWidth, sourceHeight, static_cast<int32_t>(dw * across), static_cast<int32_t>(dh * down), options,
              grid)) {
        return Status::kInvalidArgument;
    }
    out = grid;
    return Status::kOk;
}

PictureView CellOf(const PictureView& source, const CellGrid& grid, int32_t cx, int32_t cy, Picture& copy) {
    const int32_t bytes = source.bytesPerPixel;
    // Stride and layout stay those of the source, as the cell's rows lie within the source's rows.
    PictureView cell = source;
    cell.top = source.Row(cy * grid.sourceHeight) + static_cast<std::ptrdiff_t>(cx) * grid.sourceWidth * bytes;
    cell.width = grid.sourceWidth;
    cell.height = grid.sourceHeight;
    if (grid.borderX == 0 && grid.borderY == 0) return cell;
    Picture native;
    PictureView from;
    // The status is not looked at, so the source must have passed CheckView already, as it has in
    // FieldInCells. Converting first gives the bordered copy a single layout, and its bytes per
    // pixel come from the converted view.
    NativeView(cell, native, from);
    Picture bordered(grid.sourceWidth + 2 * grid.borderX, grid.sourceHeight + 2 * grid.borderY, from.bytesPerPixel);
    // Writes the interior alone; the border keeps the zeros a new picture starts with, which read
    // as outside.
    CopyRows(from.top, from.stride, bordered.Row(grid.borderY) + static_cast<std::ptrdiff_t>(grid.borderX) * from.bytesPerPixel,
             bordered.Stride(), grid.sourceHeight, static_cast<std::size_t>(grid.sourceWidth) * from.bytesPerPixel);
    // The returned view points into `copy`, which must live, unchanged, as long as the view is
    // used.
    copy = std::move(bordered);
    return copy.View();
}

CoverageView CellOf(const CoverageView& source, const CellGrid& grid, int32_t cx, int32_t cy,
                    BasicGreyImage<float>& copy) {
    const int32_t x0 = cx * grid.sourceWidth, y0 = cy * grid.sourceHeight;
    if (grid.borderX == 0 && grid.borderY == 0) {
        CoverageView cell = source;
        const std::ptrdiff_t rows = static_cast<std::ptrdiff_t>(y0) * source.stride;
        // Just the pointer in use is moved, so the null one stays null and the cell remains the
        // same kind of view. Levels advance by `step` bytes a pixel, floats by one element.
        if (source.levels) {
            cell.levels += rows + static_cast<std::ptrdiff_t>(x0) * source.step;
        } else {
            cell.data += rows + x0;
        }
        cell.width = grid.sourceWidth;
        cell.height = grid.sourceHeight;
        return cell;
    }
    // Bordered cells are copied as values, which a view of either kind gives.
    BasicGreyImage<float> bordered(grid.sourceWidth + 2 * grid.borderX, grid.sourceHeight + 2 * grid.borderY);
    for (int32_t y = 0; y < grid.sourceHeight; ++y) {
        float* row = bordered.Row(grid.borderY + y) + grid.borderX;
        // The cell's origin is added in source coordinates, while the row pointer already skips
        // the left border.
        for (int32_t x = 0; x < grid.sourceWidth; ++x) row[x] = CoverageAt(source, x0 + x, y0 + y);
    }
    copy = std::move(bordered);
    return {copy.Samples().data(), copy.Width(), copy.Height(), copy.Width()};
}

CellThreads ThreadsForCells(const CellGrid& grid, unsigned threads) {
    // Widened before multiplying, because the area of a bordered cell can exceed 32 bits though
    // each side fits.
    const double source = (int64_t{grid.sourceWidth} + 2 * grid.borderX) * (int64_t{grid.sourceHeight} + 2 * grid.borderY);
    const double pixels = source + static_cast<double>(int64_t{grid.destWidth} * grid.destHeight);
    const double nanoseconds = 3.0 * pixels;
    // Asks whether one cell alone is worth more than one thread. If so the caller's own thread
    // setting is passed on, leaving the count to the conversion; if not, the work of all cells
    // together decides how many threads share them.
    if (ThreadsFor(threads, static_cast<std::size_t>(grid.destHeight), nanoseconds) > 1) return {1, threads};
    return {ThreadsFor(threads, static_cast<std::size_t>(grid.Count()), nanoseconds * grid.Count()), 1};
}

}  // namespace sdfgen
