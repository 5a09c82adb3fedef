// GenerateDistanceField: the ring search's results for every destination pixel at once, from an
// exact Euclidean distance transform (a column pass, then a lower envelope of parabolas along
// each sampled row) instead of one search per pixel.
//
// For a pixel p of colour c let D be the squared distance to the nearest pixel of another colour
// anywhere in the image. The ring search with rings 1 ... L (L the last ring its spread allows)
// sees the square window of half-side L around p and ends with
//   best = min(start, the smallest float(e) over pixels of another colour in the window),
// so with K = L + 1:
//   D < K²                  the nearest pixel is inside the window: best = min(start, float(D));
//   float(D) >= start       nothing in the window beats the start value: best = start;
//   otherwise (the rim)     D >= K² while a window pixel off the axes may still count; the few
//                           offsets with K² <= e and float(e) < start are tried one by one.

#include "distance_field.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Squared distances in source pixels, exact: images up to 2^31 pixels a side keep them below 2^63.
using Square = uint64_t;

Square Sq(int64_t v) {
    const Square a = static_cast<Square>(v < 0 ? -v : v);
    return a * a;
}

// The float the ring search makes of squared distance e.
float ToFloat(Square e) { return static_cast<float>(static_cast<int64_t>(e)); }

Square FloorSqrt(Square v) {
    Square r = static_cast<Square>(std::sqrt(static_cast<double>(v)));
    while (r > 0 && r * r > v) --r;
    while ((r + 1) * (r + 1) <= v) ++r;
    return r;
}

Square CeilSqrt(Square v) {
    const Square r = FloorSqrt(v);
    return r * r == v ? r : r + 1;
}

// A pixel offset of a rim candidate and its squared length.
struct Offset {
    int32_t dx;
    int32_t dy;
    Square square;
};

// Everything one call works out from the sizes and the spread before touching a pixel.
struct Plan {
    int32_t width = 0;
    int32_t height = 0;
    float spread = 0.0f;
    float start = 0.0f;
    int64_t lastRing = 0;
    // Squared distances below inWindow have their nearest pixel inside the search window; those
    // at or above far keep the start value. inWindow < far only when a rim exists.
    Square inWindow = 0;
    Square far = 0;
    // Column and row distances are stored as min(distance, cap), cap² >= far: a capped term
    // stays at or above far, where its exact value no longer matters.
    uint32_t cap = 0;
    std::vector<Offset> rim;  // ascending squared length
    // Levels of squared distances below levels[0].size(), for non-black [0] and black [1] pixels.
    std::vector<uint8_t> levels[2];
    uint8_t startLevel[2] = {0, 0};
};

uint8_t LevelOf(float best, bool black, float spread) {
    const float m = static_cast<float>(std::sqrt(static_cast<double>(best)));
    return DistanceToLevel(black ? -m : m, spread);
}

// The largest ring r in 0 ... limit such that every ring 1 ... r passes the test r < spread.
int64_t LastRing(float spread, int64_t limit) {
    if (!(1.0f < spread)) return 0;
    if (static_cast<float>(limit) < spread) return limit;
    int64_t lo = 1, hi = limit;
    while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        (static_cast<float>(mid) < spread ? lo : hi) = mid;
    }
    return lo;
}

void AddRim(Plan& plan) {
    const int64_t lx = std::min<int64_t>(plan.lastRing, plan.width - 1);
    const int64_t ly = std::min<int64_t>(plan.lastRing, plan.height - 1);
    const Square k2 = plan.inWindow;
    if (Sq(lx) + Sq(ly) < k2) return;
    const int64_t dyLow = std::max<int64_t>(1, static_cast<int64_t>(CeilSqrt(k2 - Sq(lx))));
    for (int64_t dy = dyLow; dy <= ly; ++dy) {
        const int64_t dxLow = static_cast<int64_t>(CeilSqrt(k2 - Sq(dy)));
        const int64_t dxHigh = std::min<int64_t>(lx, static_cast<int64_t>(FloorSqrt(plan.far - 1 - Sq(dy))));
        for (int64_t dx = dxLow; dx <= dxHigh; ++dx) {
            const Square e = Sq(dx) + Sq(dy);
            for (int sx : {-1, 1}) {
                for (int sy : {-1, 1}) {
                    plan.rim.push_back({static_cast<int32_t>(sx * dx), static_cast<int32_t>(sy * dy), e});
                }
            }
        }
    }
    std::stable_sort(plan.rim.begin(), plan.rim.end(),
                     [](const Offset& a, const Offset& b) { return a.square < b.square; });
}

Plan MakePlan(int32_t width, int32_t height, float spread, int64_t destPixels) {
    Plan plan;
    plan.width = width;
    plan.height = height;
    plan.spread = spread;
    plan.start = StartBest(spread);
    for (int black = 0; black < 2; ++black) plan.startLevel[black] = LevelOf(plan.start, black != 0, spread);
    const int64_t longer = std::max(width, height);
    plan.lastRing = LastRing(spread, longer);
    if (plan.lastRing == 0) return plan;

    const Square farthest = Sq(width - 1) + Sq(height - 1);
    // far: the first squared distance whose float is not below start; farthest + 1 stands for
    // "beyond every distance in the image" and for a missing pixel of another colour.
    Square lo = 0, hi = farthest + 1;
    if (ToFloat(hi) >= plan.start) {
        while (hi - lo > 1) {
            const Square mid = lo + (hi - lo) / 2;
            (ToFloat(mid) >= plan.start ? hi : lo) = mid;
        }
    }
    plan.far = hi;
    plan.inWindow = plan.lastRing >= longer - 1 ? farthest + 1 : Sq(plan.lastRing + 1);
    plan.cap = static_cast<uint32_t>(CeilSqrt(plan.far));
    if (plan.inWindow < plan.far) AddRim(plan);

    // 65536 levels cost about 1 ms to tabulate; a small destination computes its few levels directly.
    const Square tableSize = std::min<Square>({plan.inWindow, plan.far, 65536, static_cast<Square>(destPixels)});
    for (int black = 0; black < 2; ++black) {
        plan.levels[black].resize(tableSize);
        for (Square e = 1; e < tableSize; ++e) plan.levels[black][e] = LevelOf(ToFloat(e), black != 0, spread);
    }
    return plan;
}

// Packed colour of pixel x of a row of 3- or 4-byte pixels; a fourth byte is not part of it.
template <int Bytes>
uint32_t ColourAt(const uint8_t* row, int32_t x) {
    const uint8_t* p = row + static_cast<std::size_t>(x) * Bytes;
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
}

// Distances down each column of [x0, x1) to the nearest pixel of another colour than the
// pixel's own, capped, stored for the sampled rows (slotOfRow[y] >= 0) into column.
template <int Bytes>
void ColumnPass(const BmpImage& source, const Plan& plan, const std::vector<int32_t>& slotOfRow, uint32_t* column,
                int32_t x0, int32_t x1, std::vector<uint32_t>& run) {
    const int32_t w = plan.width, h = plan.height;
    const uint32_t cap = plan.cap;
    const std::size_t n = static_cast<std::size_t>(x1 - x0);
    run.assign(n, cap);
    for (int32_t y = 0; y < h; ++y) {
        if (y > 0) {
            const uint8_t* row = source.RowData(y);
            const uint8_t* prev = source.RowData(y - 1);
            for (int32_t x = x0; x < x1; ++x) {
                uint32_t& r = run[static_cast<std::size_t>(x - x0)];
                r = ColourAt<Bytes>(row, x) != ColourAt<Bytes>(prev, x) ? 1 : std::min(r + 1, cap);
            }
        }
        const int32_t slot = slotOfRow[static_cast<std::size_t>(y)];
        if (slot >= 0) std::memcpy(column + static_cast<std::size_t>(slot) * w + x0, run.data(), n * sizeof(uint32_t));
    }
    run.assign(n, cap);
    for (int32_t y = h - 1; y >= 0; --y) {
        if (y < h - 1) {
            const uint8_t* row = source.RowData(y);
            const uint8_t* next = source.RowData(y + 1);
            for (int32_t x = x0; x < x1; ++x) {
                uint32_t& r = run[static_cast<std::size_t>(x - x0)];
                r = ColourAt<Bytes>(row, x) != ColourAt<Bytes>(next, x) ? 1 : std::min(r + 1, cap);
            }
        }
        const int32_t slot = slotOfRow[static_cast<std::size_t>(y)];
        if (slot >= 0) {
            uint32_t* out = column + static_cast<std::size_t>(slot) * w + x0;
            for (std::size_t k = 0; k < n; ++k) out[k] = std::min(out[k], run[k]);
        }
    }
}

// Per-thread buffers of the row pass, one source row wide.
struct RowScratch {
    std::vector<uint32_t> colours;
    std::vector<int32_t> site;   // columns whose parabolas make up the lower envelope
    std::vector<int32_t> from;   // first column where each of them is the lowest
    std::vector<Square> height;  // their squared column distances
    std::vector<uint32_t> run;   // column pass counters
};

// The ring search's final best for pixel (x, y) of colour c, from its capped squared distance d.
float BestOf(const Plan& plan, const BmpImage& source, Square d, int32_t x, int32_t y, uint32_t c) {
    if (d >= plan.far) return plan.start;
    if (d < plan.inWindow) return ToFloat(d);
    for (const Offset& o : plan.rim) {
        const int64_t px = int64_t{x} + o.dx, py = int64_t{y} + o.dy;
        if (px < 0 || py < 0 || px >= plan.width || py >= plan.height) continue;
        if (static_cast<uint32_t>(source.GetPixel(static_cast<int32_t>(px), static_cast<int32_t>(py))) != c) {
            return ToFloat(o.square);
        }
    }
    return plan.start;
}

// Writes grey levels into one destination row.
struct LevelSink {
    const Plan& plan;
    const BmpImage& source;
    uint8_t* row;
    int32_t bytes;
    void operator()(int32_t j, Square d, int32_t x, int32_t y, uint32_t c) const {
        const bool black = c == 0;
        uint8_t level;
        if (d >= plan.far) {
            level = plan.startLevel[black];
        } else if (d < plan.levels[black].size()) {
            level = plan.levels[black][d];
        } else {
            level = LevelOf(BestOf(plan, source, d, x, y, c), black, plan.spread);
        }
        uint8_t* p = row + static_cast<std::size_t>(j) * bytes;
        p[0] = level;
        p[1] = level;
        p[2] = level;
    }
};

// Writes signed distances into one row of the result.
struct DistanceSink {
    const Plan& plan;
    const BmpImage& source;
    float* row;
    void operator()(int32_t j, Square d, int32_t x, int32_t y, uint32_t c) const {
        const float m = static_cast<float>(std::sqrt(static_cast<double>(BestOf(plan, source, d, x, y, c))));
        row[j] = c == 0 ? -m : m;
    }
};

// Runs of at most this many pixels try every column of the run for each pixel; longer runs
// build the lower envelope.
constexpr int32_t kShortRun = 8;

// Levels of the sampled columns xs[j0 .. j1) of source row y, all inside the run [s, e] of one
// colour. Columns outside the run lie at least as far as the run's ends, which already count.
template <typename Sink>
void ProcessRun(const Plan& plan, int32_t y, const uint32_t* column, const int32_t* xs, int32_t j0, int32_t j1,
                int32_t s, int32_t e, uint32_t c, RowScratch& scratch, const Sink& sink) {
    const Square far = plan.far;
    const bool hasLeft = s > 0, hasRight = e < plan.width - 1;
    auto write = [&](int32_t j, Square d) { sink(j, d, xs[j], y, c); };
    auto rowBound = [&](int32_t x) {
        Square m = far;
        if (hasLeft) m = std::min(m, Sq(x - s + 1));
        if (hasRight) m = std::min(m, Sq(e + 1 - x));
        return m;
    };
    if (e - s < kShortRun) {
        for (int32_t j = j0; j < j1; ++j) {
            const int32_t x = xs[j];
            Square m = rowBound(x);
            for (int32_t u = s; u <= e; ++u) m = std::min(m, Sq(x - u) + Sq(column[u]));
            write(j, m);
        }
        return;
    }
    int32_t* site = scratch.site.data();
    int32_t* from = scratch.from.data();
    Square* height = scratch.height.data();
    int32_t k = -1;
    for (int32_t u = s; u <= e; ++u) {
        if (column[u] >= plan.cap) continue;
        const Square fu = Sq(column[u]);
        while (k >= 0 && Sq(from[k] - site[k]) + height[k] > Sq(from[k] - u) + fu) --k;
        if (k < 0) {
            k = 0;
            site[0] = u;
            from[0] = s;
            height[0] = fu;
            continue;
        }
        // u is strictly lower than site[k] from column floor(num / den) + 1 on; num >= 0 because
        // site[k] is not above u at from[k] >= 0.
        const int64_t v = site[k];
        const int64_t num = (u - v) * (u + v) + static_cast<int64_t>(fu) - static_cast<int64_t>(height[k]);
        const int64_t first = 1 + num / (2 * (u - v));
        if (first <= e) {
            ++k;
            site[k] = u;
            from[k] = static_cast<int32_t>(first);
            height[k] = fu;
        }
    }
    int32_t q = 0;
    for (int32_t j = j0; j < j1; ++j) {
        const int32_t x = xs[j];
        Square m = rowBound(x);
        if (k >= 0) {
            while (q < k && from[q + 1] <= x) ++q;
            m = std::min(m, Sq(x - site[q]) + height[q]);
        }
        write(j, m);
    }
}

template <int Bytes, typename Sink>
void RowPass(const BmpImage& source, const Plan& plan, const uint32_t* column, const std::vector<int32_t>& xs,
             int32_t y, RowScratch& scratch, const Sink& sink) {
    const int32_t w = plan.width;
    const int32_t dw = static_cast<int32_t>(xs.size());
    const uint8_t* row = source.RowData(y);
    uint32_t* colours = scratch.colours.data();
    for (int32_t x = 0; x < w; ++x) colours[x] = ColourAt<Bytes>(row, x);
    for (int32_t j = 0; j < dw;) {
        const int32_t x = xs[static_cast<std::size_t>(j)];
        const uint32_t c = colours[x];
        int32_t s = x, e = x;
        while (s > 0 && colours[s - 1] == c) --s;
        while (e < w - 1 && colours[e + 1] == c) ++e;
        int32_t j1 = j + 1;
        while (j1 < dw && xs[static_cast<std::size_t>(j1)] <= e) ++j1;
        ProcessRun(plan, y, column, xs.data(), j, j1, s, e, c, scratch, sink);
        j = j1;
    }
}

// Runs work(t) on threads t = 0 ... count - 1, the caller being thread 0; when the system
// refuses a thread, fewer run, and work that hands out its items through a shared counter
// still covers them all.
template <typename Work>
void RunOnThreads(unsigned count, const Work& work) {
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < count; ++t) {
        try {
            pool.emplace_back([&work, t] { work(t); });
        } catch (const std::system_error&) {
            break;
        }
    }
    work(0);
    for (std::thread& thread : pool) thread.join();
}

// Fewest pixels of source plus destination worth a thread of their own.
constexpr int64_t kPixelsPerThread = 32768;

// Hands each destination row i, with the row of source samples it needs, to
// sinkForRow(i)(j, capped squared distance, x, y, colour) for every column j.
template <typename SinkForRow>
void Transform(const BmpImage& source, const Plan& plan, int32_t dw, int32_t dh, unsigned threads,
               const SinkForRow& sinkForRow) {
    const int32_t sw = plan.width, sh = plan.height;
    if (threads == 0) threads = std::thread::hardware_concurrency();
    // Starting a thread costs 65 to 200 us here, about the time of 30000 pixels.
    const int64_t work = int64_t{sw} * sh + int64_t{dw} * dh;
    threads = static_cast<unsigned>(std::max<int64_t>(1, std::min<int64_t>({threads, dh, work / kPixelsPerThread})));

    std::vector<int32_t> xs(static_cast<std::size_t>(dw));
    for (int32_t j = 0; j < dw; ++j) xs[static_cast<std::size_t>(j)] = SampleCoordinate(j, sw, dw);

    if (plan.lastRing == 0) {
        // No ring is searched: every pixel keeps the start value.
        for (int32_t i = 0; i < dh; ++i) {
            const int32_t y = SampleCoordinate(i, sh, dh);
            const auto sink = sinkForRow(i);
            for (int32_t j = 0; j < dw; ++j) {
                const int32_t x = xs[static_cast<std::size_t>(j)];
                sink(j, plan.far, x, y, static_cast<uint32_t>(source.GetPixel(x, y)));
            }
        }
        return;
    }

    std::vector<int32_t> slotOfRow(static_cast<std::size_t>(sh), -1);
    int32_t slots = 0;
    for (int32_t i = 0; i < dh; ++i) {
        int32_t& slot = slotOfRow[static_cast<std::size_t>(SampleCoordinate(i, sh, dh))];
        if (slot < 0) slot = slots++;
    }
    const bool fourBytes = source.GetInfoHeader().biBitCount == 32;

    std::vector<RowScratch> scratch(threads);
    for (RowScratch& r : scratch) {
        r.colours.resize(static_cast<std::size_t>(sw));
        r.site.resize(static_cast<std::size_t>(sw));
        r.from.resize(static_cast<std::size_t>(sw));
        r.height.resize(static_cast<std::size_t>(sw));
    }
    std::vector<uint32_t> column(static_cast<std::size_t>(slots) * static_cast<std::size_t>(sw));

    // Strips of columns, a few per thread so that uneven strips even out.
    const int32_t stripWidth =
        std::max<int32_t>(16, static_cast<int32_t>((int64_t{sw} + 4 * threads - 1) / (4 * threads)));
    const int32_t strips = static_cast<int32_t>((int64_t{sw} + stripWidth - 1) / stripWidth);
    std::atomic<int32_t> nextStrip{0};
    RunOnThreads(threads, [&](unsigned t) {
        for (int32_t k; (k = nextStrip.fetch_add(1)) < strips;) {
            const int32_t x0 = k * stripWidth, x1 = std::min(sw, x0 + stripWidth);
            if (fourBytes) {
                ColumnPass<4>(source, plan, slotOfRow, column.data(), x0, x1, scratch[t].run);
            } else {
                ColumnPass<3>(source, plan, slotOfRow, column.data(), x0, x1, scratch[t].run);
            }
        }
    });

    std::atomic<int32_t> nextRow{0};
    RunOnThreads(threads, [&](unsigned t) {
        for (int32_t i; (i = nextRow.fetch_add(1)) < dh;) {
            const int32_t y = SampleCoordinate(i, sh, dh);
            const uint32_t* rowColumn =
                column.data() + static_cast<std::size_t>(slotOfRow[static_cast<std::size_t>(y)]) * sw;
            if (fourBytes) {
                RowPass<4>(source, plan, rowColumn, xs, y, scratch[t], sinkForRow(i));
            } else {
                RowPass<3>(source, plan, rowColumn, xs, y, scratch[t], sinkForRow(i));
            }
        }
    });
}

}  // namespace

void GenerateDistanceField(const BmpImage& source, float coefficient, BmpImage& destination, unsigned threads) {
    const BITMAPINFOHEADER& s = source.GetInfoHeader();
    const BITMAPINFOHEADER& d = destination.GetInfoHeader();
    if (d.biWidth <= 0 || d.biHeight <= 0 || !source.HasPixels() || !destination.HasPixels()) return;
    const float spread = ComputeSpread(s.biWidth, s.biHeight, coefficient, d.biWidth, d.biHeight);
    const Plan plan = MakePlan(s.biWidth, s.biHeight, spread, int64_t{d.biWidth} * d.biHeight);
    const int32_t bytes = d.biBitCount / 8;
    Transform(source, plan, d.biWidth, d.biHeight, threads,
              [&](int32_t i) { return LevelSink{plan, source, destination.RowData(i), bytes}; });
}

std::vector<float> FindSignedDistances(const BmpImage& source, float spread, int32_t destWidth, int32_t destHeight,
                                       unsigned threads) {
    std::vector<float> distances;
    if (destWidth <= 0 || destHeight <= 0 || !source.HasPixels()) return distances;
    distances.resize(static_cast<std::size_t>(destWidth) * static_cast<std::size_t>(destHeight));
    const BITMAPINFOHEADER& s = source.GetInfoHeader();
    const Plan plan = MakePlan(s.biWidth, s.biHeight, spread, 0);
    Transform(source, plan, destWidth, destHeight, threads, [&](int32_t i) {
        return DistanceSink{plan, source, distances.data() + static_cast<std::size_t>(i) * destWidth};
    });
    return distances;
}
