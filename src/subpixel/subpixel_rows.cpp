// The sub-pixel mode's rows: a plan of what each destination row needs, the searches of each row
// of tiles, the bands of outline kept alive around them, and the searches the capped table left
// open, finished against every band in a second pass.

#include "subpixel_rows.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "platform/thread_pool.h"
#include "subpixel_blocks.h"
#include "subpixel_flat.h"
#include "subpixel_outline.h"
#include "subpixel_owners.h"
#include "subpixel_parallel.h"
#include "subpixel_scan.h"
#include "subpixel_search.h"
#include "subpixel_window.h"

namespace sdfgen {

namespace {

// A sample coordinate along one side: its nearest source pixel and the offset from that centre.
struct Sample {
    int32_t pixel;
    float offset;
};

std::vector<Sample> Samples(int32_t sourceSize, int32_t destSize) {
    std::vector<Sample> s(static_cast<std::size_t>(destSize));
    for (int32_t i = 0; i < destSize; ++i) {
        const double at = (i + 0.5) * sourceSize / destSize - 0.5;
        const int32_t p = std::max(0, std::min(sourceSize - 1, static_cast<int32_t>(std::floor(at + 0.5))));
        s[static_cast<std::size_t>(i)] = {p, static_cast<float>(at - p)};
    }
    return s;
}

// Everything the searches of a call share, settled before the first: the outline's plan, the scan
// table, which tiles lie within reach, the sample points, and one task per row of tiles that
// holds sample rows.
struct RowPlan {
    CoverageView coverage;  // flat regions settled
    int32_t sw = 0, sh = 0, dw = 0, dh = 0;
    float spread = 0.0f;
    float reach = 0.0f;  // the spread, or the picture's diagonal where that is less
    int32_t pad = 0;     // the table's margin around the outline
    bool capped = false;  // the table reaches less than `reach`: some searches stay open
    float tableReach = 0.0f;  // the reach the searches of a band settle
    SubpixelSearch search = SubpixelSearch::kBlocks;
    unsigned threads = 1;
    Outline outline;
    std::shared_ptr<const ScanTable> table;
    OwnerTiles boxes;  // only where capped
    std::vector<Sample> xs, ys;
    std::vector<int32_t> rows;  // the source row of each destination row
    int32_t rowReach = 0;       // rows the nearest-owner transform looks up and down
    // Per tile, within the table's reach of an owner (searched by the table), and within the
    // spread's (beyond it every distance is the spread); per row of tiles, whether any is.
    std::vector<uint8_t> scanned, near, rowScanned, rowNear;
    std::vector<std::pair<int32_t, int32_t>> tasks;  // destination rows i0 ... i1 − 1 of each
    // Tile column tx holds the sample points of destination columns tileColumns[tx] ... tileColumns[tx + 1] − 1.
    std::vector<int32_t> tileColumns;

    // The row of tiles of a task's sample rows.
    int32_t TileRowOf(int32_t task) const {
        return rows[static_cast<std::size_t>(tasks[static_cast<std::size_t>(task)].first)] / kOutlineTile;
    }
};

RowPlan MakeRowPlan(const CoverageView& coverage, int32_t dw, int32_t dh, float spread, unsigned threads, float cap,
                    SubpixelSearch search, SubpixelFit fit) {
    RowPlan p;
    p.search = search;
    p.coverage = coverage;
    p.sw = coverage.width, p.sh = coverage.height, p.dw = dw, p.dh = dh, p.spread = spread;
    const int32_t sw = p.sw, sh = p.sh;
    // One thread's time, by the library's rule: the glyph at its own size and coefficient 4 took
    // 0.55 ms at 32², 2.2 ms at 128², 20 ms at 1024² and 59 ms at 4096², growing with the
    // outline's length: 10 us a pixel of the source's sides, and 1.8 ns a pixel of source plus
    // destination for pictures of more outline.
    p.threads = ThreadsFor(threads, static_cast<std::size_t>(dh),
                           static_cast<double>(sw + sh) * 10000.0 +
                               (static_cast<double>(sw) * sh + static_cast<double>(dw) * dh) * 1.8);
    // No sample point lies farther than the picture's diagonal from a segment: a larger spread
    // changes no distance below it, only the table's size.
    p.reach = std::min(spread, static_cast<float>(std::hypot(static_cast<double>(sw), static_cast<double>(sh)) + 2.0));
    // The table, the windows' pads and the owner transform go no farther than kScanReachCap: at a
    // 4096-pixel spread they took 1.1 GB and 0.4 GB a thread, and most of 14 s. Searches they leave
    // open go on over the outline's tiles (OutlineDistanceSquared).
    const float tableReach = std::min(p.reach, cap);
    p.pad = ScanPad(tableReach);
    p.outline = PlanOutline(coverage, p.pad, p.threads, fit);
    // The search by blocks reads no table: making one took 16 % of a 128² glyph's transform at coefficient 16.
    if (search == SubpixelSearch::kRows) p.table = SharedScanTable(tableReach, static_cast<std::ptrdiff_t>(sw) + 2 * p.pad);
    p.capped = tableReach < p.reach;
    p.tableReach = tableReach;
    if (p.capped) p.boxes = MakeOwnerTiles(p.outline);
    p.xs = Samples(sw, dw), p.ys = Samples(sh, dh);
    p.rows.resize(static_cast<std::size_t>(dh));
    for (int32_t i = 0; i < dh; ++i) p.rows[static_cast<std::size_t>(i)] = p.ys[static_cast<std::size_t>(i)].pixel;
    const int32_t farthest = static_cast<int32_t>(std::floor(std::sqrt(static_cast<double>(ScanMaxD2(tableReach)))));
    p.rowReach = std::min(sh, farthest);
    const Outline& outline = p.outline;
    p.scanned = NearTiles(outline, farthest);
    p.near = p.capped ? NearTiles(outline, static_cast<int32_t>(std::ceil(static_cast<double>(p.reach) + 1.5))) : p.scanned;
    p.rowNear.assign(static_cast<std::size_t>(outline.tilesHigh), 0);
    p.rowScanned = p.rowNear;
    for (int32_t ty = 0; ty < outline.tilesHigh; ++ty) {
        for (int32_t tx = 0; tx < outline.tilesWide; ++tx) {
            p.rowNear[static_cast<std::size_t>(ty)] |= p.near[static_cast<std::size_t>(ty) * outline.tilesWide + tx];
            p.rowScanned[static_cast<std::size_t>(ty)] |= p.scanned[static_cast<std::size_t>(ty) * outline.tilesWide + tx];
        }
    }
    for (int32_t i = 0; i < dh;) {
        const int32_t ty = p.rows[static_cast<std::size_t>(i)] / kOutlineTile;
        int32_t i1 = i + 1;
        while (i1 < dh && p.rows[static_cast<std::size_t>(i1)] / kOutlineTile == ty) ++i1;
        p.tasks.emplace_back(i, i1);
        i = i1;
    }
    p.tileColumns.assign(static_cast<std::size_t>(outline.tilesWide) + 1, dw);
    for (int32_t j = dw; j-- > 0;) p.tileColumns[static_cast<std::size_t>(p.xs[static_cast<std::size_t>(j)].pixel / kOutlineTile)] = j;
    for (int32_t tx = outline.tilesWide; tx-- > 0;) {
        p.tileColumns[static_cast<std::size_t>(tx)] =
            std::min(p.tileColumns[static_cast<std::size_t>(tx)], p.tileColumns[static_cast<std::size_t>(tx) + 1]);
    }
    return p;
}

// A search the capped table leaves open, finished once every band has been seen.
struct Open {
    int32_t kept, j;  // its row among its thread's kept rows, its destination column
    float u2;         // the least squared distance met so far
    bool inside;
};

// Sample points a block spans across and down.
constexpr int32_t kBlockSpan = 16, kBlockHigh = 16;

// Each thread's scratch, kept across the groups of tasks.
struct Scratch {
    OwnerEnvelope envelope;
    EntryWindow window;
    std::vector<int32_t> nearest, track;
    std::vector<float> signs;
    std::vector<std::pair<double, int32_t>> ring;
    ColumnSpans spans;
    std::vector<float> distances;
    std::vector<Open> opens;
    std::vector<std::pair<int32_t, std::vector<float>>> kept;  // rows waiting for their open searches
    BlockSearch blocks;
    // The far runs of a group of rows, the same in each (far tiles and blocks span all its rows);
    // none for rows handed whole.
    std::vector<DistanceRun> runs, none;
};

// Appends the run j0 ... j1 − 1 at d, joined to the last where it goes on from it at the same d.
void AddRun(std::vector<DistanceRun>& runs, int32_t j0, int32_t j1, float d) {
    if (j0 >= j1) return;
    if (!runs.empty() && runs.back().j1 == j0 && runs.back().d == d) {
        runs.back().j1 = j1;
    } else {
        runs.push_back({j0, j1, d});
    }
}

// The runs written into the row, for a row kept whole.
void FillRuns(const std::vector<DistanceRun>& runs, float* row) {
    for (const DistanceRun& r : runs) std::fill(row + r.j0, row + r.j1, r.d);
}

// The sign, as ±spread, of each tile of row ty. Far tiles, where no owner lies within reach, hold
// no partly covered pixel and no full one beside an empty one (both would own a segment): each is
// all full or all empty, and its first pixel signs it. Reading the coverage at every sample point
// there streamed the whole image from memory again, 10 % of a 4096² glyph's time; this reads a
// line per tile.
void FarSigns(const RowPlan& p, int32_t ty, std::vector<float>& signs) {
    signs.resize(static_cast<std::size_t>(p.outline.tilesWide));
    for (int32_t tx = 0; tx < p.outline.tilesWide; ++tx) {
        const float c = CoverageAt(p.coverage, tx * kOutlineTile, ty * kOutlineTile);
        signs[static_cast<std::size_t>(tx)] = c >= 0.5f ? p.spread : -p.spread;
    }
}

// Fills the destination columns of far tile column tx.
void FarTile(const RowPlan& p, const std::vector<float>& signs, int32_t tx, float* row) {
    std::fill(row + p.tileColumns[static_cast<std::size_t>(tx)], row + p.tileColumns[static_cast<std::size_t>(tx) + 1],
              signs[static_cast<std::size_t>(tx)]);
}

// The columns of the tiles of row ty that the table searches: all the searches of the band start there.
void ScannedSpans(const RowPlan& p, int32_t ty, ColumnSpans& spans) {
    const uint8_t* scannedRow = p.scanned.data() + static_cast<std::size_t>(ty) * p.outline.tilesWide;
    spans.clear();
    for (int32_t tx = 0; tx < p.outline.tilesWide; ++tx) {
        if (!scannedRow[tx]) continue;
        const int32_t x0 = tx * kOutlineTile, x1 = std::min(p.sw, x0 + kOutlineTile);
        if (!spans.empty() && spans.back().second == x0) {
            spans.back().second = x1;
        } else {
            spans.emplace_back(x0, x1);
        }
    }
}

// The distances of one destination row from its nearest owners: each sample point scanned from its
// pixel's nearest owner, or far, or left open for the second pass.
void SearchRow(const RowPlan& p, Scratch& sc, int32_t ty, int32_t i, const int32_t* owners, float* row) {
    const Outline& outline = p.outline;
    const Sample sy = p.ys[static_cast<std::size_t>(i)];
    sc.envelope.Build(owners, sy.pixel, p.sw, sc.spans);
    const uint8_t* nearRow = p.near.data() + static_cast<std::size_t>(ty) * outline.tilesWide;
    const uint8_t* scannedRow = p.scanned.data() + static_cast<std::size_t>(ty) * outline.tilesWide;
    const EdgeLine* rowLines = outline.rowLines[static_cast<std::size_t>(sy.pixel)];
    const int32_t* entries = p.rowScanned[static_cast<std::size_t>(ty)] ? sc.window.At(0, sy.pixel) : nullptr;
    for (int32_t tx = 0; tx < outline.tilesWide; ++tx) {
        const int32_t j0 = p.tileColumns[static_cast<std::size_t>(tx)], j1 = p.tileColumns[static_cast<std::size_t>(tx) + 1];
        if (!nearRow[tx]) {
            FarTile(p, sc.signs, tx, row);
            continue;
        }
        const bool scan = scannedRow[tx] != 0;
        for (int32_t j = j0; j < j1; ++j) {
            const Sample sx = p.xs[static_cast<std::size_t>(j)];
            float d = p.spread, open = p.reach * p.reach;
            if (scan) {
                const int32_t ox = sc.envelope.Nearest(sx.pixel);
                d = ox >= 0 ? ScanDistance(outline, sc.window, *p.table, p.reach, sx.pixel, sy.pixel, sx.offset, sy.offset, ox,
                                           owners[ox], &open)
                            : p.capped ? -1.0f : p.spread;
            } else {
                d = -1.0f;
            }
            const bool later = d < 0.0f;
            if (d >= p.reach) d = p.spread;
            // Outline::Inside, with the row's lookups hoisted and the entry read from the window:
            // the tile lookup cost 3 % of a 4096² glyph's time.
            const float c = CoverageAt(p.coverage, sx.pixel, sy.pixel);
            const bool inside =
                c > 0.0f && c < 1.0f
                    ? rowLines[EntryFirst(scan ? entries[sx.pixel] : outline.Entry(sx.pixel, sy.pixel))].Inside(sx.offset, sy.offset)
                    : c >= 0.5f;
            if (later) sc.opens.push_back({static_cast<int32_t>(sc.kept.size()), j, open, inside});
            row[j] = inside ? d : -d;
        }
    }
}

// The destination rows of one task, into the sink as each is done, or kept where a search stays open.
void SearchTask(const RowPlan& p, Scratch& sc, int32_t task, const DistanceRowSink& sink) {
    sc.distances.resize(static_cast<std::size_t>(p.dw));
    float* row = sc.distances.data();
    const auto [i0, i1] = p.tasks[static_cast<std::size_t>(task)];
    const int32_t ty = p.rows[static_cast<std::size_t>(i0)] / kOutlineTile;
    FarSigns(p, ty, sc.signs);
    if (!p.rowNear[static_cast<std::size_t>(ty)]) {
        for (int32_t tx = 0; tx < p.outline.tilesWide; ++tx) FarTile(p, sc.signs, tx, row);
        for (int32_t i = i0; i < i1; ++i) sink(i, row, sc.none);
        return;
    }
    ScannedSpans(p, ty, sc.spans);
    const int32_t y0 = ty * kOutlineTile, y1 = std::min(p.sh, y0 + kOutlineTile);
    sc.nearest.resize(static_cast<std::size_t>(i1 - i0) * static_cast<std::size_t>(p.sw));
    if (p.rowScanned[static_cast<std::size_t>(ty)]) {
        sc.window.Fill(p.outline, y0, y1, p.pad, sc.spans);
        NearestOwnerRows(
            p.sw, p.sh, [&](int32_t y) { return sc.window.At(0, y); }, p.rows.data() + i0, i1 - i0, p.rowReach, sc.spans,
            sc.nearest.data(), sc.track);
    }
    for (int32_t i = i0; i < i1; ++i) {
        const std::size_t opensBefore = sc.opens.size();
        SearchRow(p, sc, ty, i, sc.nearest.data() + static_cast<std::size_t>(i - i0) * static_cast<std::size_t>(p.sw), row);
        if (sc.opens.size() == opensBefore) {
            sink(i, row, sc.none);
        } else {
            sc.kept.emplace_back(i, std::vector<float>(row, row + p.dw));
        }
    }
}

// Whether the sample point (sx, sy) is inside: Outline::Inside, with the row's lookups hoisted;
// levels are read as bytes, 0 and 255 the whole pixels, without the table's floats.
bool InsideAt(const RowPlan& p, Sample sx, Sample sy, const EdgeLine* rowLines) {
    const CoverageView& v = p.coverage;
    if (v.levels) {
        const uint8_t level = v.levels[static_cast<std::ptrdiff_t>(sy.pixel) * v.stride + static_cast<std::ptrdiff_t>(sx.pixel) * v.step];
        if (level == 0 || level == 255) return level == 255;
    } else {
        const float c = v.data[static_cast<std::ptrdiff_t>(sy.pixel) * v.stride + sx.pixel];
        if (!(c > 0.0f && c < 1.0f)) return c >= 0.5f;
    }
    return rowLines[EntryFirst(p.outline.Entry(sx.pixel, sy.pixel))].Inside(sx.offset, sy.offset);
}

// The sign bits (0 inside, 0x80000000 outside) of `count` (at most 32) sample points of row sy on
// consecutive pixels from xs[0]'s: InsideAt with the coverage row read in order, whole pixels by
// their value alone (point by point InsideAt took 20 instructions a point on the 4096² glyph), the
// partly covered ones marked without branches and their lines asked after.
void InsideSigns(const RowPlan& p, const Sample* xs, Sample sy, const EdgeLine* rowLines, int32_t count, uint32_t* signs) {
    const CoverageView& v = p.coverage;
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(sy.pixel) * v.stride;
    uint32_t partial = 0;
    if (v.levels) {
        const uint8_t* levels = v.levels + at + static_cast<std::ptrdiff_t>(xs[0].pixel) * v.step;
        for (int32_t l = 0; l < count; ++l) {
            const uint8_t level = levels[static_cast<std::ptrdiff_t>(l) * v.step];
            signs[l] = level == 255 ? 0u : 0x80000000u;
            partial |= static_cast<uint32_t>(level != 0 && level != 255) << l;
        }
    } else {
        const float* values = v.data + at + xs[0].pixel;
        for (int32_t l = 0; l < count; ++l) {
            const float c = values[l];
            signs[l] = c >= 0.5f ? 0u : 0x80000000u;
            partial |= static_cast<uint32_t>(c > 0.0f && c < 1.0f) << l;
        }
    }
    for (; partial != 0; partial &= partial - 1) {
        const int32_t l = __builtin_ctz(partial);
        signs[l] = rowLines[EntryFirst(p.outline.Entry(xs[l].pixel, sy.pixel))].Inside(xs[l].offset, sy.offset) ? 0u : 0x80000000u;
    }
}

// LeastSquaredDistancesAcross for one group of a block, its first `columns` lanes and `rows` rows
// being its points, over the block's segments in two steps: those whose owner's square lies within
// kFirstReach of the points' box, then, where some point's least distance so far is farther, those
// within that distance but not the first's. Every point's nearest segment lies within the
// farthest point's least distance so far, and min being exact, the floats are those of the whole
// list. On the 24² and 36² glyphs searched to 6 px, four rows and eight lanes a group, this tested
// 0.48 times the segments of the rows of the block's list within its bound.
void TestNearestFirst(BlockSearch& blocks, int32_t across, int32_t columns, int32_t rows, const int32_t* cx, const float* ex,
                      const int32_t* cy, const float* ey, float start, float* u2) {
    constexpr double kFirstReach = 2.0;
    const BlockBox box{cx[0] + static_cast<double>(ex[0]), cy[0] + static_cast<double>(ey[0]),
                       cx[columns - 1] + static_cast<double>(ex[columns - 1]), cy[rows - 1] + static_cast<double>(ey[rows - 1])};
    const int32_t near = blocks.Near(box, kFirstReach);
    LeastSquaredDistancesAcross(across, blocks.NearSpans(), near, cx, ex, cy, ey, start, u2);
    float most = 0.0f;
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t l = 0; l < columns; ++l) most = std::max(most, u2[across * r + l]);
    }
    // A hundredth in hand against rounding.
    const double farthest = std::sqrt(static_cast<double>(most)) + 0.01;
    if (farthest <= kFirstReach) return;
    const int32_t rest = blocks.Farther(farthest);
    if (rest == 0) return;
    float more[8 * kBlockWide];
    LeastSquaredDistancesAcross(across, blocks.NearSpans(), rest, cx, ex, cy, ey, start, more);
    for (int32_t k = 0; k < 4 * across; ++k) u2[k] = std::min(u2[k], more[k]);
}

// Rows of the block's list within this of a group's rows are tested first.
constexpr double kFirstRows = 1.0;

// LeastSquaredDistancesAcross for a group of four rows, `lanes` columns, over the rows of the block's
// list within its bound of them, in two steps: `near`, those within kFirstRows, then, where some
// point's least distance so far is farther, the further rows within that distance. Every point's
// nearest segment lies within the farthest point's least distance so far (lanes past the block
// repeat its points), and min being exact, the floats are those of testing all the rows at once.
// With four lanes the edges fit of the o, l and . glyphs of 16, 24 and 48 px took 0.97, 0.93 and
// 0.90 times the instructions of testing all the rows at once; the 1024² transform at coefficient
// 16, sixteen lanes wide, took 0.97 times the time.
void TestNearRowsFirst(const BlockSearch& blocks, int32_t lanes, double top, double bottom, CandidateSpan near, const int32_t* cx,
                       const float* ex, const int32_t* cy, const float* ey, float start, float* u2) {
    LeastSquaredDistancesAcross(lanes, near, cx, ex, cy, ey, start, u2);
    float most = 0.0f;
    for (int32_t k = 0; k < 4 * lanes; ++k) most = std::max(most, u2[k]);
    // A hundredth in hand against rounding; within kFirstRows, `near` holds all the rows.
    const double farthest = std::sqrt(static_cast<double>(most)) + 0.01;
    if (farthest <= kFirstRows) return;
    const CandidateSpan wide = blocks.Within(top, bottom, farthest);
    const CandidateSpan rest[2] = {{wide.begin(), near.begin()}, {near.end(), wide.end()}};
    if (rest[0].begin() == rest[0].end() && rest[1].begin() == rest[1].end()) return;
    float more[8 * kBlockWide];
    LeastSquaredDistancesAcross(lanes, rest, 2, cx, ex, cy, ey, start, more);
    for (int32_t k = 0; k < 4 * lanes; ++k) u2[k] = std::min(u2[k], more[k]);
}

// The columns of the call of LeastSquaredDistancesAcross for `left` columns, at most `across`:
// four or eight where they hold them. With four lanes (the WebAssembly build's), the edges fit of
// the o, l and . glyphs of 16 and 24 px, 9 to 21 columns wide, took 0.94 and 0.95 times the
// instructions of eight columns a call; with AVX's eight the counts are the same either way.
int32_t ColumnsOfCall(int32_t left, int32_t across) {
    return left <= kBlockWide / 2 ? kBlockWide / 2 : left <= kBlockWide ? kBlockWide : across;
}

// The distances of up to 16 × 16 sample points, destination rows g0 ... g0 + rowCount − 1 and columns
// j0 ... j0 + columnCount − 1 of one tile, into rows[r] (or left open, as r, for the second pass),
// from one candidate list; with no owner within reach of the block all are the spread, of one
// sign: the block's pixels hold no owner, so no full one borders an empty one.
void SearchBlock(const RowPlan& p, Scratch& sc, int32_t g0, int32_t rowCount, int32_t j0, int32_t columnCount,
                 float* const* rows) {
    const Sample* xs = p.xs.data() + j0;
    const Sample* ys = p.ys.data() + g0;
    const BlockBox box{xs[0].pixel + static_cast<double>(xs[0].offset), ys[0].pixel + static_cast<double>(ys[0].offset),
                       xs[columnCount - 1].pixel + static_cast<double>(xs[columnCount - 1].offset),
                       ys[rowCount - 1].pixel + static_cast<double>(ys[rowCount - 1].offset)};
    // Testing each group's nearest segments first pays where the tests are plain, a point at a
    // time: the edges fit of the 24² and 36² glyphs searched to 6 px took 0.64 and 0.68 times the
    // instructions of testing the rows within the block's bound. Four lanes wide it took 0.73
    // times the instructions but 1.00 to 1.07 times the time in WebAssembly; eight lanes wide
    // 1.02 times the instructions.
    static const bool plain = !HasBlockLanes(BlockLanes::kFour);
    const bool nearestFirst = p.search == SubpixelSearch::kBlocksNearestFirst || (p.search == SubpixelSearch::kBlocks && plain);
    const double bound = sc.blocks.Gather(p.outline, box, p.tableReach, nearestFirst);
    const float reach2 = p.reach * p.reach;
    if (sc.blocks.Candidates().empty() && !p.capped) {
        const float d = CoverageAt(p.coverage, xs[0].pixel, ys[0].pixel) >= 0.5f ? p.spread : -p.spread;
        AddRun(sc.runs, j0, j0 + columnCount, d);
        return;
    }
    // Beyond the table's reach the map holds too few owners: the second pass settles these.
    const bool open = std::min(bound, static_cast<double>(p.reach)) > p.tableReach;
    bool consecutive = true;
    for (int32_t l = 1; l < columnCount; ++l) consecutive = consecutive && xs[l].pixel == xs[0].pixel + l;
    // `across` columns of four rows a call, sixteen where AVX-512 has the lanes; rows and columns
    // past the block's repeat its last, their results unused.
    const int32_t across = BlockLanesAcross();
    int32_t cx[2 * kBlockWide], cy[4];
    float ex[2 * kBlockWide], ey[4], u2[8 * kBlockWide];
    for (int32_t g = 0; g < rowCount; g += 4) {
        for (int32_t r = 0; r < 4; ++r) {
            const Sample sy = ys[std::min(g + r, rowCount - 1)];
            cy[r] = sy.pixel, ey[r] = sy.offset;
        }
        // Open searches test all the block's segments, the second pass starting from their least;
        // the others those of the rows within the block's bound of these four, or the nearest first.
        const double top = cy[0] + static_cast<double>(ey[0]), bottom = cy[3] + static_cast<double>(ey[3]);
        const CandidateSpan tested = open ? CandidateSpan(sc.blocks.Candidates())
                                          : nearestFirst ? CandidateSpan() : sc.blocks.Within(top, bottom, kFirstRows);
        for (int32_t q = 0; q < columnCount; q += across) {
            // A block's last few columns take the narrowest call that holds them.
            const int32_t lanes = ColumnsOfCall(columnCount - q, across);
            for (int32_t l = 0; l < lanes; ++l) {
                const Sample sx = xs[std::min(q + l, columnCount - 1)];
                cx[l] = sx.pixel, ex[l] = sx.offset;
            }
            if (open) {
                LeastSquaredDistancesAcross(lanes, tested, cx, ex, cy, ey, reach2, u2);
            } else if (nearestFirst) {
                TestNearestFirst(sc.blocks, lanes, std::min(lanes, columnCount - q), std::min(4, rowCount - g), cx, ex, cy, ey,
                                 reach2, u2);
            } else {
                TestNearRowsFirst(sc.blocks, lanes, top, bottom, tested, cx, ex, cy, ey, reach2, u2);
            }
            for (int32_t r = 0; r < std::min(4, rowCount - g); ++r) {
                const Sample sy = ys[g + r];
                const EdgeLine* rowLines = p.outline.rowLines[static_cast<std::size_t>(sy.pixel)];
                const int32_t count = std::min(lanes, columnCount - q);
                if (!open) {
                    uint32_t signs[2 * kBlockWide];
                    if (consecutive) {
                        InsideSigns(p, xs + q, sy, rowLines, count, signs);
                    } else {
                        for (int32_t l = 0; l < count; ++l) signs[l] = InsideAt(p, xs[q + l], sy, rowLines) ? 0u : 0x80000000u;
                    }
                    SignedDistancesOf(u2 + lanes * r, signs, count, p.reach, p.spread, rows[g + r] + j0 + q);
                    continue;
                }
                for (int32_t l = 0; l < count; ++l) {
                    const bool inside = InsideAt(p, xs[q + l], sy, rowLines);
                    const float least = u2[lanes * r + l];
                    const float d = std::min(std::sqrt(least), p.reach);
                    sc.opens.push_back({g + r, j0 + q + l, least, inside});
                    rows[g + r][j0 + q + l] = inside ? d : -d;
                }
            }
        }
    }
}

// The destination rows of one task by blocks of 16 × 16 sample points, into the sink sixteen rows
// at a time, or kept where a search stays open. Each four rows test only the block's segments
// within reach of them: with the segment tests eight lanes wide, the transform of the 1024² glyph
// at coefficient 16 took 0.94 times the instructions of blocks of 16 × 8 points testing all theirs,
// the 128² glyph's 1.00 times and the 24² glyph's at coefficient 4 0.97 times (16 × 16 blocks
// testing all theirs took 1.02, 1.06 and 1.03 times): larger blocks gather less and test more.
void SearchTaskByBlocks(const RowPlan& p, Scratch& sc, int32_t task, const DistanceRowSink& sink) {
    const std::size_t dw = static_cast<std::size_t>(p.dw);
    sc.distances.resize(kBlockHigh * dw);
    float* rows[kBlockHigh];
    for (int32_t r = 0; r < kBlockHigh; ++r) rows[r] = sc.distances.data() + static_cast<std::size_t>(r) * dw;
    const auto [i0, i1] = p.tasks[static_cast<std::size_t>(task)];
    const int32_t ty = p.rows[static_cast<std::size_t>(i0)] / kOutlineTile;
    FarSigns(p, ty, sc.signs);
    sc.runs.clear();
    if (!p.rowNear[static_cast<std::size_t>(ty)]) {
        for (int32_t tx = 0; tx < p.outline.tilesWide; ++tx) {
            AddRun(sc.runs, p.tileColumns[static_cast<std::size_t>(tx)], p.tileColumns[static_cast<std::size_t>(tx) + 1],
                   sc.signs[static_cast<std::size_t>(tx)]);
        }
        for (int32_t i = i0; i < i1; ++i) sink(i, rows[0], sc.runs);
        return;
    }
    const Outline& outline = p.outline;
    // The live bands around the task's hold every owner within the table's reach + 2.5 px of its sample points.
    if (p.rowScanned[static_cast<std::size_t>(ty)]) sc.blocks.Map(outline, ty - outline.tilePad, ty + outline.tilePad + 1);
    const uint8_t* nearRow = p.near.data() + static_cast<std::size_t>(ty) * outline.tilesWide;
    const uint8_t* scannedRow = p.scanned.data() + static_cast<std::size_t>(ty) * outline.tilesWide;
    for (int32_t g0 = i0; g0 < i1; g0 += kBlockHigh) {
        const int32_t rowCount = std::min(kBlockHigh, i1 - g0);
        const std::size_t opensBefore = sc.opens.size();
        for (int32_t tx = 0; tx < outline.tilesWide; ++tx) {
            const int32_t j0 = p.tileColumns[static_cast<std::size_t>(tx)], j1 = p.tileColumns[static_cast<std::size_t>(tx) + 1];
            if (!nearRow[tx]) {
                AddRun(sc.runs, j0, j1, sc.signs[static_cast<std::size_t>(tx)]);
            } else if (scannedRow[tx]) {
                for (int32_t j = j0; j < j1; j += kBlockSpan) SearchBlock(p, sc, g0, rowCount, j, std::min(kBlockSpan, j1 - j), rows);
            } else {
                // Near a tile that owns but beyond the table's reach of every owner: the second pass's.
                for (int32_t r = 0; r < rowCount; ++r) {
                    const Sample sy = p.ys[static_cast<std::size_t>(g0 + r)];
                    const EdgeLine* rowLines = outline.rowLines[static_cast<std::size_t>(sy.pixel)];
                    for (int32_t j = j0; j < j1; ++j) {
                        const bool inside = InsideAt(p, p.xs[static_cast<std::size_t>(j)], sy, rowLines);
                        sc.opens.push_back({r, j, p.reach * p.reach, inside});
                    }
                }
            }
        }
        // The opens of this group name their row within it until the kept rows are known.
        int32_t keptAs[kBlockHigh];
        for (int32_t r = 0; r < rowCount; ++r) keptAs[r] = -1;
        for (std::size_t k = opensBefore; k < sc.opens.size(); ++k) keptAs[sc.opens[k].kept] = 0;
        for (int32_t r = 0; r < rowCount; ++r) {
            if (keptAs[r] < 0) {
                sink(g0 + r, rows[r], sc.runs);
            } else {
                FillRuns(sc.runs, rows[r]);
                keptAs[r] = static_cast<int32_t>(sc.kept.size());
                sc.kept.emplace_back(g0 + r, std::vector<float>(rows[r], rows[r] + p.dw));
            }
        }
        sc.runs.clear();
        for (std::size_t k = opensBefore; k < sc.opens.size(); ++k) sc.opens[k].kept = keptAs[sc.opens[k].kept];
    }
}

// The bands of outline alive at a time: a band is fitted once a search needs it, refined once its
// neighbours are fitted, and dropped once no later search reaches it. The windows and the owner
// transform read `tilePad` tiles up and down.
class LiveBands {
public:
    LiveBands(Outline& outline, unsigned threads)
        : outline_(outline), threads_(threads), state_(static_cast<std::size_t>(outline.tilesHigh), kNone) {}
    ~LiveBands() { DropAll(); }
    LiveBands(const LiveBands&) = delete;
    LiveBands& operator=(const LiveBands&) = delete;

    // Bands lo ... hi − 1 refined, those before lo − 1 dropped (lo − 1 stays for lo's refit).
    void Live(int32_t lo, int32_t hi) {
        const int32_t bands = outline_.tilesHigh;
        lo = std::max(0, lo), hi = std::min(bands, hi);
        for (; dropped_ < lo - 1; ++dropped_) Drop(dropped_);
        if (lo >= hi) return;
        std::vector<int32_t> fit;
        for (int32_t t = std::max(0, lo - 1); t < std::min(bands, hi + 1); ++t) {
            if (state_[static_cast<std::size_t>(t)] == kNone) fit.push_back(t);
        }
        std::atomic<std::size_t> next{0};
        RunSubpixelThreads(std::max(1u, std::min<unsigned>(threads_, static_cast<unsigned>(fit.size()))), [&](unsigned) {
            for (std::size_t k; (k = next.fetch_add(1)) < fit.size();) FitBand(outline_, fit[k]);
        });
        for (const int32_t t : fit) state_[static_cast<std::size_t>(t)] = kFitted;
        // In row order on one thread: a band's cuts regrow its arrays, which its neighbours' refits read.
        for (int32_t t = lo; t < hi; ++t) {
            if (state_[static_cast<std::size_t>(t)] == kRefined) continue;
            RefineBand(outline_, t);
            state_[static_cast<std::size_t>(t)] = kRefined;
        }
    }

    // Every band dropped, as before the first.
    void DropAll() {
        for (int32_t t = 0; t < outline_.tilesHigh; ++t) Drop(t);
        dropped_ = 0;
    }

private:
    enum : uint8_t { kNone, kFitted, kRefined };

    void Drop(int32_t t) {
        if (state_[static_cast<std::size_t>(t)] != kNone) DropBand(outline_, t);
        state_[static_cast<std::size_t>(t)] = kNone;
    }

    Outline& outline_;
    unsigned threads_;
    std::vector<uint8_t> state_;
    int32_t dropped_ = 0;  // bands before this are dropped or were never fitted
};

// The first pass: the tasks a group of tile rows at a time, each group's bands alive around it.
void SearchAll(RowPlan& p, std::vector<Scratch>& scratch, LiveBands& bands, int32_t group, const DistanceRowSink& sink) {
    const int32_t taskCount = static_cast<int32_t>(p.tasks.size()), reachBands = p.outline.tilePad;
    for (int32_t first = 0; first < taskCount;) {
        int32_t end = first;
        const int32_t groupEnd = p.TileRowOf(first) + group;
        while (end < taskCount && p.TileRowOf(end) < groupEnd) ++end;
        int32_t lo = p.outline.tilesHigh, hi = 0;
        for (int32_t task = first; task < end; ++task) {
            const int32_t ty = p.TileRowOf(task);
            if (!p.rowNear[static_cast<std::size_t>(ty)]) continue;
            lo = std::min(lo, ty - reachBands), hi = std::max(hi, ty + reachBands + 1);
        }
        if (lo < hi) bands.Live(lo, hi);
        std::atomic<int32_t> next{first};
        RunSubpixelThreads(std::max(1u, std::min<unsigned>(p.threads, static_cast<unsigned>(end - first))), [&](unsigned k) {
            for (int32_t task; (task = next.fetch_add(1)) < end;) {
                if (p.search != SubpixelSearch::kRows) {
                    SearchTaskByBlocks(p, scratch[k], task, sink);
                } else {
                    SearchTask(p, scratch[k], task, sink);
                }
            }
        });
        first = end;
    }
    bands.DropAll();
}

// The second pass: the open searches against every band in turn, a group at a time; groups beyond
// every open search's bound are never fitted. Then the kept rows, complete, into the sink.
void FinishOpenSearches(const RowPlan& p, std::vector<Scratch>& scratch, LiveBands& bands, int32_t group,
                        const DistanceRowSink& sink) {
    std::vector<std::pair<const Scratch*, Open*>> owned;
    for (Scratch& sc : scratch) {
        for (Open& o : sc.opens) owned.emplace_back(&sc, &o);
    }
    if (owned.empty()) return;
    const auto where = [&](const Scratch& sc, const Open& o) {
        return std::make_pair(p.xs[static_cast<std::size_t>(o.j)],
                              p.ys[static_cast<std::size_t>(sc.kept[static_cast<std::size_t>(o.kept)].first)]);
    };
    const int32_t bandsHigh = p.outline.tilesHigh;
    for (int32_t a = 0; a < bandsHigh; a += group) {
        const int32_t b = std::min(bandsHigh, a + group);
        bool wanted = false;
        for (std::size_t k = 0; k < owned.size() && !wanted; ++k) {
            const auto [sx, sy] = where(*owned[k].first, *owned[k].second);
            const double py = sy.pixel + static_cast<double>(sy.offset);
            const double gy = std::max(0.0, std::max(a * kOutlineTile - 0.5 - py, py - (b * kOutlineTile - 0.5)));
            const double d = std::min(std::sqrt(static_cast<double>(owned[k].second->u2)), static_cast<double>(p.reach));
            wanted = gy <= d + 0.01 + d * 1e-5;
        }
        if (!wanted) continue;
        bands.Live(a, b);
        std::atomic<std::size_t> next{0};
        RunSubpixelThreads(p.threads, [&](unsigned k) {
            std::vector<std::pair<double, int32_t>>& ring = scratch[k].ring;
            for (std::size_t n; (n = next.fetch_add(1)) < owned.size();) {
                Open& o = *owned[n].second;
                const auto [sx, sy] = where(*owned[n].first, o);
                o.u2 = OutlineDistanceSquared(p.outline, p.boxes, p.reach, sx.pixel, sy.pixel, sx.offset, sy.offset, o.u2, a, b,
                                              ring);
            }
        });
    }
    bands.DropAll();
    for (Scratch& sc : scratch) {
        for (const Open& o : sc.opens) {
            float d = std::min(std::sqrt(o.u2), p.reach);
            if (d >= p.reach) d = p.spread;
            sc.kept[static_cast<std::size_t>(o.kept)].second[static_cast<std::size_t>(o.j)] = o.inside ? d : -d;
        }
        for (const auto& [i, row] : sc.kept) sink(i, row.data(), sc.none);
    }
}

}  // namespace

void SubpixelRows(const CoverageView& given, int32_t dw, int32_t dh, float spread, unsigned threads,
                  const DistanceRowSink& sink, float cap, SubpixelSearch search, SubpixelFit fit) {
    if (dw <= 0 || dh <= 0) return;
    std::vector<uint8_t> packed;
    std::vector<float> settled;
    const CoverageView coverage = SettleFlatCoverage(PackedLevels(given, packed), settled, threads);
    RowPlan plan = MakeRowPlan(coverage, dw, dh, spread, threads, cap, search, fit);
    std::vector<Scratch> scratch(plan.threads);
    LiveBands bands(plan.outline, plan.threads);
    const int32_t group = std::max(4, 2 * static_cast<int32_t>(plan.threads));
    SearchAll(plan, scratch, bands, group, sink);
    FinishOpenSearches(plan, scratch, bands, group, sink);
}

}  // namespace sdfgen
