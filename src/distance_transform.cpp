// GenerateDistanceField: the ring search's results for every destination pixel at once, from an
// exact Euclidean distance transform (a column pass, then a lower envelope of parabolas along
// each sampled row) instead of one search per pixel. When the cap on column distances (Plan)
// is small enough for 16-bit squares, a search of the columns within the cap replaces the
// envelope.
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

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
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

    // Both tables of 65536 levels take about 0.3 ms to fill; a small destination computes its few
    // levels directly.
    const Square tableSize = std::min<Square>({plan.inWindow, plan.far, 65536, static_cast<Square>(destPixels)});
    for (int black = 0; black < 2; ++black) {
        plan.levels[black].resize(tableSize);
        for (Square e = 1; e < tableSize; ++e) plan.levels[black][e] = LevelOf(ToFloat(e), black != 0, spread);
    }
    return plan;
}

// Colours of one row of 3- or 4-byte pixels; a fourth byte is not part of the colour. Pixels
// are read as 4 bytes at a time, the last one of a 3-byte row excepted, which may end the array.
template <int Bytes>
struct RowColours {
    const uint8_t* row;
    uint32_t operator()(int32_t x) const {
        uint32_t v;
        std::memcpy(&v, row + static_cast<std::size_t>(x) * Bytes, 4);
        return v & 0xFFFFFFu;
    }
    uint32_t Last(int32_t x) const {
        const uint8_t* p = row + static_cast<std::size_t>(x) * Bytes;
        return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
    }
};

// The brute-force search along a row reaches at most this many columns to either side, so
// column distance rows carry this many capped cells beyond each end.
constexpr int32_t kReach = 7;

// One step of a run counter: 1 where the colour changes, else one more, as a multiply rather
// than a branch, which noise makes unpredictable. Counters start at the cap and are capped when
// stored; cap + height stays below 2^32 for any image an array of at most 2^31 bytes holds.
inline uint32_t Step(uint32_t counter, bool changes) { return counter * static_cast<uint32_t>(!changes) + 1; }

// changes ? to : from, through a mask: left to itself the compiler branches, which noise makes
// unpredictable.
inline uint32_t Pick(bool changes, uint32_t to, uint32_t from) {
    const uint32_t mask = 0u - static_cast<uint32_t>(changes);
    return (to & mask) | (from & ~mask);
}

// True when the 3 colour bytes at a and b differ; reads 4 bytes at each.
inline bool Differs(const uint8_t* a, const uint8_t* b) {
    uint32_t u, v;
    std::memcpy(&u, a, 4);
    std::memcpy(&v, b, 4);
    return ((u ^ v) & 0xFFFFFFu) != 0;
}

enum class Store { kNothing, kCapped, kLower };

// Steps the counters r of pixels a[0 .. n) against the pixels b beside them in the next row
// and stores them into out as told; the last pixel is read 3 bytes at a time when tail is set.
template <int Bytes, Store store>
void Sweep(const uint8_t* a, const uint8_t* b, uint32_t* r, uint32_t* out, std::size_t n, bool tail, uint32_t cap) {
    const std::size_t m = tail ? n - 1 : n;
    auto put = [&](std::size_t k, bool changes) {
        const uint32_t v = Step(r[k], changes);
        r[k] = v;
        if (store == Store::kCapped) out[k] = std::min(v, cap);
        if (store == Store::kLower) out[k] = std::min(out[k], v);
    };
    for (std::size_t k = 0; k < m; ++k) put(k, Differs(a + k * Bytes, b + k * Bytes));
    if (tail) put(m, RowColours<Bytes>{a}.Last(static_cast<int32_t>(m)) != RowColours<Bytes>{b}.Last(static_cast<int32_t>(m)));
}

// Distances down each column of [x0, x1) to the nearest pixel of another colour than the
// pixel's own, capped, for the source rows top ... bottom that have a slot (slotOf[y - top]
// >= 0), stored into the padded rows of column, stride cells apart. A capped distance needs
// no row more than cap away, so the sweeps start cap rows beyond the stored ones.
template <int Bytes>
void ColumnPass(const BmpImage& source, const Plan& plan, const int32_t* slotOf, int32_t top, int32_t bottom,
                uint32_t* column, std::size_t stride, int32_t x0, int32_t x1, std::vector<uint32_t>& run) {
    const int32_t w = plan.width, h = plan.height;
    const uint32_t cap = plan.cap;
    const std::size_t n = static_cast<std::size_t>(x1 - x0);
    // The 4-byte read of the last pixel of a 3-byte row could pass the end of the array.
    const bool tail = Bytes == 3 && x1 == w;
    const std::size_t offset = static_cast<std::size_t>(x0) * Bytes;
    auto target = [&](int32_t y) -> uint32_t* {
        if (y < top || y > bottom) return nullptr;
        const int32_t slot = slotOf[y - top];
        return slot >= 0 ? column + slot * stride + kReach + x0 : nullptr;
    };
    run.assign(n, cap);
    uint32_t* r = run.data();
    const int32_t start = static_cast<int32_t>(std::max<int64_t>(0, int64_t{top} - cap));
    for (int32_t y = start; y <= bottom; ++y) {
        uint32_t* out = target(y);
        if (y == start) {
            if (out) std::fill(out, out + n, cap);
        } else if (out) {
            Sweep<Bytes, Store::kCapped>(source.RowData(y) + offset, source.RowData(y - 1) + offset, r, out, n, tail, cap);
        } else {
            Sweep<Bytes, Store::kNothing>(source.RowData(y) + offset, source.RowData(y - 1) + offset, r, out, n, tail, cap);
        }
    }
    const int32_t end = static_cast<int32_t>(std::min<int64_t>(h - 1, int64_t{bottom} + cap));
    std::fill(run.begin(), run.end(), cap);
    for (int32_t y = end; y >= top; --y) {
        uint32_t* out = target(y);
        if (y < end) {
            // out[] is at most cap already.
            if (out) {
                Sweep<Bytes, Store::kLower>(source.RowData(y) + offset, source.RowData(y + 1) + offset, r, out, n, tail, cap);
            } else {
                Sweep<Bytes, Store::kNothing>(source.RowData(y) + offset, source.RowData(y + 1) + offset, r, out, n, tail,
                                              cap);
            }
        }
        if (out) {
            if (x0 == 0) std::fill(out - kReach, out, cap);
            if (x1 == w) std::fill(out + n, out + n + kReach, cap);
        }
    }
}

// Per-thread buffers, one source row wide.
struct Scratch {
    std::vector<uint32_t> colours;
    std::vector<uint32_t> along;  // distance along the row to the nearest pixel of another colour, capped
    std::vector<int32_t> site;    // columns whose parabolas make up the lower envelope
    std::vector<int32_t> from;    // first column where each of them is the lowest
    std::vector<Square> height;   // their squared column distances
    std::vector<uint32_t> run;    // column pass counters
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

// Writes the grey levels of one destination row from the capped squared distances of its
// samples. Holds copies of the plan's figures: kept in a local, they stay in registers while
// bytes are stored.
struct LevelSink {
    const Plan* plan;
    const BmpImage* source;
    uint8_t* row;
    int32_t bytes;
    Square far;
    Square tabulated;
    const uint8_t* table[2];
    uint8_t start[2];

    LevelSink(const Plan& p, const BmpImage& s, uint8_t* r, int32_t b)
        : plan(&p), source(&s), row(r), bytes(b), far(p.far), tabulated(p.levels[0].size()),
          table{p.levels[0].data(), p.levels[1].data()}, start{p.startLevel[0], p.startLevel[1]} {}

    void Put(int32_t j, Square d, int32_t x, int32_t y, uint32_t c) const {
        const bool black = c == 0;
        uint8_t level;
        if (d >= far) {
            level = start[black];
        } else if (d < tabulated) {
            level = table[black][d];
        } else {
            level = LevelOf(BestOf(*plan, *source, d, x, y, c), black, plan->spread);
        }
        uint8_t* p = row + static_cast<std::size_t>(j) * bytes;
        p[0] = level;
        p[1] = level;
        p[2] = level;
    }
};

// Writes the signed distances of one row of the result.
struct DistanceSink {
    const Plan* plan;
    const BmpImage* source;
    float* row;
    void Put(int32_t j, Square d, int32_t x, int32_t y, uint32_t c) const {
        const float m = static_cast<float>(std::sqrt(static_cast<double>(BestOf(*plan, *source, d, x, y, c))));
        row[j] = c == 0 ? -m : m;
    }
};

// Lower envelope of the parabolas (x - u)² + column[u]² over the columns u whose distance is
// below the cap; returns the index of its last piece, -1 when there is none.
int32_t BuildEnvelope(const Plan& plan, const uint32_t* column, Scratch& scratch) {
    int32_t* site = scratch.site.data();
    int32_t* from = scratch.from.data();
    Square* height = scratch.height.data();
    const int32_t w = plan.width;
    int32_t k = -1;
    for (int32_t u = 0; u < w; ++u) {
        if (column[u] >= plan.cap) continue;
        const Square fu = Sq(column[u]);
        while (k >= 0 && Sq(from[k] - site[k]) + height[k] > Sq(from[k] - u) + fu) --k;
        if (k < 0) {
            k = 0;
            site[0] = u;
            from[0] = 0;
            height[0] = fu;
            continue;
        }
        // u is strictly lower than site[k] from column floor(num / den) + 1 on; num >= 0 because
        // site[k] is not above u at from[k] >= 0.
        const int64_t v = site[k];
        const int64_t num = (u - v) * (u + v) + static_cast<int64_t>(fu) - static_cast<int64_t>(height[k]);
        const int64_t first = 1 + num / (2 * (u - v));
        if (first < w) {
            ++k;
            site[k] = u;
            from[k] = static_cast<int32_t>(first);
            height[k] = fu;
        }
    }
    return k;
}

Square SqU(uint32_t v) { return Square{v} * v; }

// Near a boundary a few neighbouring columns settle the distance; the envelope, built only
// for rows that need it, serves pixels farther away.
constexpr Square kNear = Square{kReach + 1} * (kReach + 1);

// The capped squared distance of pixel x, from its capped distance along the row and the
// capped column distances around it.
inline Square Near(const uint32_t* column, int32_t x, uint32_t along, Square far) {
    Square m = std::min(far, SqU(std::min(along, column[x])));
    for (int32_t d = 1; Sq(d) < m; ++d) m = std::min(m, Sq(d) + SqU(std::min(column[x - d], column[x + d])));
    return m;
}

// Hands sink the squared distances, capped at far, of the sampled columns xs of source row y,
// given the capped column distances of that row (with kReach capped cells beyond each end).
//
// With c the colour of pixel x and h its distance along the row to another colour, the exact
// squared distance is min(h², min over all columns u of (x - u)² + column[u]²): a column u whose
// pixel has another colour than c, or lies beyond that nearest pixel in the row, gives at least
// h², and every other column gives a pixel of another colour than c in column u.
template <int Bytes, typename Sink>
void RowPass(const BmpImage& source, const Plan& plan, const uint32_t* column, const std::vector<int32_t>& xs,
             int32_t y, Scratch& scratch, const Sink& rowSink) {
    const Sink sink = rowSink;
    const int32_t w = plan.width;
    const uint32_t cap = plan.cap;
    const Square far = plan.far;
    const RowColours<Bytes> read{source.RowData(y)};
    uint32_t* colours = scratch.colours.data();
    uint32_t* along = scratch.along.data();
    const int32_t* sites = scratch.site.data();
    const int32_t* from = scratch.from.data();
    const Square* height = scratch.height.data();

    // Distance to the nearest pixel of another colour to the left, then to the right, from the
    // ends of the runs as conditional moves. Positions are offset by cap, which keeps them
    // unsigned: before the first change the distance comes out above cap.
    const int32_t fast = Bytes == 3 ? w - 1 : w;
    uint32_t first = 0, previous = fast > 0 ? read(0) : read.Last(0);
    colours[0] = previous;
    along[0] = cap;
    auto left = [&](int32_t x, uint32_t c) {
        const uint32_t at = static_cast<uint32_t>(x) + cap;
        first = Pick(c != previous, at, first);
        colours[x] = previous = c;
        along[x] = std::min(at - first + 1, cap);
    };
    for (int32_t x = 1; x < fast; ++x) left(x, read(x));
    for (int32_t x = std::max(fast, 1); x < w; ++x) left(x, read.Last(x));

    int32_t last = -2;
    const int32_t dw = static_cast<int32_t>(xs.size());
    uint32_t end = static_cast<uint32_t>(w - 1) + 2 * cap;
    if (dw == w) {
        // Every column is sampled: one pass from the right settles each pixel as it goes.
        int32_t piece = -1;
        uint32_t next = colours[w - 1];
        for (int32_t x = w - 1; x >= 0; --x) {
            const uint32_t at = static_cast<uint32_t>(x) + cap;
            end = Pick(colours[x] != next, at, end);
            next = colours[x];
            const uint32_t a = std::min(along[x], std::min(end + 1 - at, cap));
            Square m = std::min(far, SqU(std::min(a, column[x])));
            if (m <= kNear) {
                m = Near(column, x, a, far);
            } else {
                if (last == -2) piece = last = BuildEnvelope(plan, column, scratch);
                if (last >= 0) {
                    while (from[piece] > x) --piece;
                    m = std::min(m, Sq(x - sites[piece]) + height[piece]);
                }
            }
            sink.Put(x, m, x, y, colours[x]);
        }
        return;
    }
    for (int32_t x = w - 2; x >= 0; --x) {
        const uint32_t at = static_cast<uint32_t>(x) + cap;
        end = Pick(colours[x] != colours[x + 1], at, end);
        along[x] = std::min(along[x], std::min(end + 1 - at, cap));
    }
    int32_t piece = 0;
    for (int32_t j = 0; j < dw; ++j) {
        const int32_t x = xs[static_cast<std::size_t>(j)];
        Square m = std::min(far, SqU(std::min(along[x], column[x])));
        if (m <= kNear) {
            m = Near(column, x, along[x], far);
        } else {
            if (last == -2) last = BuildEnvelope(plan, column, scratch);
            if (last >= 0) {
                while (piece < last && from[piece + 1] <= x) ++piece;
                m = std::min(m, Sq(x - sites[piece]) + height[piece]);
            }
        }
        sink.Put(j, m, x, y, colours[x]);
    }
}

// Allocates without initialising, for buffers that are written before they are read.
template <typename T>
struct UninitialisedAllocator {
    using value_type = T;
    UninitialisedAllocator() = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) {}
    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, std::size_t n) { std::allocator<T>().deallocate(p, n); }
    template <typename U>
    void construct(U*) {}
    template <typename U>
    bool operator==(const UninitialisedAllocator<U>&) const { return true; }
    template <typename U>
    bool operator!=(const UninitialisedAllocator<U>&) const { return false; }
};

// The path for caps up to kSmallCap, for destinations that take levels: column distances are
// kept squared in 16 bits and the passes work on 8 pixels at a time with SSE2.
//
// Squares up to kSmallCap² = 32761 and their saturating sums stay within signed 16-bit lanes.
constexpr uint32_t kSmallCap = 181;

// Pixels per vector of 16-bit lanes.
constexpr int32_t kLanes = 8;

// Per-thread buffers of the 16-bit path.
struct SmallScratch {
    std::vector<uint8_t> changes;   // per band row, a bit per pixel: differs from the row above
    std::vector<uint16_t> run;      // column pass counters
    std::vector<uint32_t> colours;  // one row's colours, the first and last repeated as padding
    std::vector<int32_t> active;    // running count of chunks that need the near search
};

// The 16-bit lane masks of bit k of `bits` in lane k.
inline __m128i ExpandBits(uint32_t bits) {
    const __m128i select = _mm_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128);
    return _mm_cmpeq_epi16(_mm_and_si128(_mm_set1_epi16(static_cast<int16_t>(bits)), select), select);
}

// For 12 flags of equal bytes, bit k set where bytes 3k ... 3k + 2 are not all equal.
struct PixelChanges {
    uint8_t bits[4096];
};

// Fills the table for kPixelChanges.
constexpr PixelChanges MakePixelChanges() {
    PixelChanges t{};
    for (int i = 0; i < 4096; ++i) {
        int b = 0;
        for (int k = 0; k < 4; ++k) b |= (((i >> (3 * k)) & 7) != 7) << k;
        t.bits[i] = static_cast<uint8_t>(b);
    }
    return t;
}

// The pixel change bits of every 12 byte flags, built by the compiler.
constexpr PixelChanges kPixelChanges = MakePixelChanges();

// Writes into out one bit per pixel of [0, w), set where the 3 colour bytes of row a differ from
// those of row b; bits up to the next multiple of 8 are cleared.
template <int Bytes>
void ChangeBits(const uint8_t* a, const uint8_t* b, int32_t w, uint8_t* out) {
    std::memset(out, 0, static_cast<std::size_t>((w + kLanes - 1) / kLanes));
    int32_t x = 0;
    if (Bytes == 3) {
        // 16 pixels are 48 bytes; runs of equal pixels cost 3 byte compares.
        for (; x + 16 <= w; x += 16) {
            const uint8_t* p = a + static_cast<std::size_t>(x) * 3;
            const uint8_t* q = b + static_cast<std::size_t>(x) * 3;
            uint64_t equal = 0;
            for (int k = 0; k < 3; ++k) {
                const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * k));
                equal |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(u, v)))) << (16 * k);
            }
            if (equal == 0xFFFFFFFFFFFFull) continue;
            uint32_t bits = 0;
            for (int k = 0; k < 4; ++k) bits |= uint32_t{kPixelChanges.bits[(equal >> (12 * k)) & 0xFFF]} << (4 * k);
            out[x / 8] = static_cast<uint8_t>(bits);
            out[x / 8 + 1] = static_cast<uint8_t>(bits >> 8);
        }
    } else {
        const __m128i colour = _mm_set1_epi32(0xFFFFFF);
        for (; x + 8 <= w; x += 8) {
            const uint8_t* p = a + static_cast<std::size_t>(x) * 4;
            const uint8_t* q = b + static_cast<std::size_t>(x) * 4;
            uint32_t equal = 0;
            for (int k = 0; k < 2; ++k) {
                const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * k));
                const __m128i e = _mm_cmpeq_epi32(_mm_and_si128(_mm_xor_si128(u, v), colour), _mm_setzero_si128());
                equal |= static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(e))) << (4 * k);
            }
            out[x / 8] = static_cast<uint8_t>(~equal);
        }
    }
    const RowColours<Bytes> u{a}, v{b};
    for (; x < w; ++x) {
        const bool differs = Bytes == 3 && x == w - 1 ? u.Last(x) != v.Last(x) : u(x) != v(x);
        out[x / 8] = static_cast<uint8_t>(out[x / 8] | static_cast<unsigned>(differs) << (x % 8));
    }
}

// ColumnPass for whole rows, storing the squares of the capped distances into the rows of
// column, whose stride cells include pad cells of cap² before and after each row.
template <int Bytes>
void SmallColumnPass(const BmpImage& source, const Plan& plan, const int32_t* slotOf, int32_t top, int32_t bottom,
                     uint16_t* column, std::size_t stride, int32_t pad, SmallScratch& scratch) {
    const int32_t w = plan.width, h = plan.height;
    const int32_t cap = static_cast<int32_t>(plan.cap);
    const int32_t chunks = (w + kLanes - 1) / kLanes;
    const std::size_t bitRow = static_cast<std::size_t>(chunks);
    const int32_t start = static_cast<int32_t>(std::max<int64_t>(0, int64_t{top} - cap));
    const int32_t end = static_cast<int32_t>(std::min<int64_t>(h - 1, int64_t{bottom} + cap));
    uint8_t* bits = scratch.changes.data();
    for (int32_t y = start + 1; y <= end; ++y) {
        ChangeBits<Bytes>(source.RowData(y), source.RowData(y - 1), w, bits + static_cast<std::size_t>(y - start) * bitRow);
    }
    auto target = [&](int32_t y) -> uint16_t* {
        if (y < top || y > bottom) return nullptr;
        const int32_t slot = slotOf[y - top];
        return slot >= 0 ? column + slot * stride + pad : nullptr;
    };
    const __m128i one = _mm_set1_epi16(1), capped = _mm_set1_epi16(static_cast<int16_t>(cap));
    __m128i* r = reinterpret_cast<__m128i*>(scratch.run.data());
    // Counters are kept capped: min(min(r, cap) + 1, cap) = min(r + 1, cap).
    auto step = [&](int32_t i, int32_t y) {
        const __m128i changes = ExpandBits(bits[static_cast<std::size_t>(y - start) * bitRow + static_cast<std::size_t>(i)]);
        const __m128i next = _mm_min_epi16(_mm_add_epi16(_mm_loadu_si128(r + i), one), capped);
        const __m128i v = _mm_or_si128(_mm_and_si128(changes, one), _mm_andnot_si128(changes, next));
        _mm_storeu_si128(r + i, v);
        return v;
    };
    for (int32_t i = 0; i < chunks; ++i) _mm_storeu_si128(r + i, capped);
    for (int32_t y = start; y <= bottom; ++y) {
        uint16_t* out = target(y);
        for (int32_t i = 0; i < chunks; ++i) {
            const __m128i v = y == start ? capped : step(i, y);
            if (out) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * kLanes), v);
        }
    }
    for (int32_t i = 0; i < chunks; ++i) _mm_storeu_si128(r + i, capped);
    for (int32_t y = end; y >= top; --y) {
        uint16_t* out = target(y);
        for (int32_t i = 0; i < chunks; ++i) {
            const __m128i v = y == end ? capped : step(i, y + 1);
            if (out) {
                __m128i* o = reinterpret_cast<__m128i*>(out + i * kLanes);
                const __m128i d = _mm_min_epi16(_mm_loadu_si128(o), v);
                _mm_storeu_si128(o, _mm_mullo_epi16(d, d));
            }
        }
        if (out) {
            const uint16_t square = static_cast<uint16_t>(cap * cap);
            std::fill(out - pad, out, square);
            std::fill(out + w, out + w + pad, square);
        }
    }
}

// RowPass for the sampled columns xs of source row y, from the squared capped column distances
// of that row with pad cells of cap² beyond each end; writes the levels into row.
//
// Each pixel takes the smallest of its own column square, d² + the squares d columns to either
// side, and d² where a pixel d columns away has another colour (the distance along the row);
// d runs up while the pixel, or with every column sampled some lane of 8, may still improve. A
// chunk of 8 pixels with no column below the cap and no colour change within cap columns keeps
// far for every pixel, with no search.
template <int Bytes>
void SmallRowPass(const BmpImage& source, const Plan& plan, const uint16_t* column, const std::vector<int32_t>& xs,
                  int32_t y, int32_t pad, const uint8_t* levels, SmallScratch& scratch, uint8_t* row, int32_t bytes) {
    const int32_t w = plan.width;
    const int32_t cap = static_cast<int32_t>(plan.cap);
    const int32_t chunks = (w + kLanes - 1) / kLanes;
    const RowColours<Bytes> read{source.RowData(y)};
    uint32_t* colours = scratch.colours.data() + pad;
    int32_t x0 = 0;
    if (Bytes == 3) {
        // Pixel k of 4 starts at byte 3k, which a shift of the 16 bytes left by k bytes puts at
        // the start of lane k; 16-byte reads stop 6 pixels short of the end of the row.
        const uint8_t* bytesOf = source.RowData(y);
        auto lane = [](int k) {
            alignas(16) uint32_t m[4] = {0, 0, 0, 0};
            m[k] = 0xFFFFFF;
            return _mm_load_si128(reinterpret_cast<const __m128i*>(m));
        };
        const __m128i m0 = lane(0), m1 = lane(1), m2 = lane(2), m3 = lane(3);
        for (; x0 + 6 <= w; x0 += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytesOf + static_cast<std::size_t>(x0) * 3));
            const __m128i c = _mm_or_si128(
                _mm_or_si128(_mm_and_si128(v, m0), _mm_and_si128(_mm_slli_si128(v, 1), m1)),
                _mm_or_si128(_mm_and_si128(_mm_slli_si128(v, 2), m2), _mm_and_si128(_mm_slli_si128(v, 3), m3)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(colours + x0), c);
        }
    }
    const int32_t fast = Bytes == 3 ? w - 1 : w;
    for (int32_t x = x0; x < fast; ++x) colours[x] = read(x);
    for (int32_t x = std::max(fast, x0); x < w; ++x) colours[x] = read.Last(x);
    std::fill(colours - pad, colours, colours[0]);
    std::fill(colours + w, colours + w + pad, colours[w - 1]);

    // active[i + 1] - active[j] counts the chunks i ... j - 1 with a column below the cap or a
    // pixel of another colour than its left neighbour; entries beyond the row count none.
    const int32_t reach = (cap - 1 + kLanes - 1) / kLanes;
    int32_t* active = scratch.active.data() + reach + 1;
    const __m128i square = _mm_set1_epi16(static_cast<int16_t>(cap * cap));
    for (int32_t i = -reach - 1; i < 0; ++i) active[i] = 0;
    for (int32_t i = 0; i < chunks; ++i) {
        const int32_t x = i * kLanes;
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + x));
        int flag = _mm_movemask_epi8(_mm_cmplt_epi16(s, square));
        for (int k = 0; k < 2; ++k) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colours + x + 4 * k));
            const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colours + x + 4 * k - 1));
            flag |= _mm_movemask_epi8(_mm_cmpeq_epi32(c, l)) ^ 0xFFFF;
        }
        active[i] = active[i - 1] + (flag != 0);
    }
    for (int32_t i = chunks; i < chunks + reach; ++i) active[i] = active[i - 1];

    const int32_t far = static_cast<int32_t>(plan.far);
    const __m128i farV = _mm_set1_epi16(static_cast<int16_t>(far));
    const std::size_t blackLevels = static_cast<std::size_t>(far) + 1;
    const Square tabulated = std::min(plan.inWindow, plan.far);
    alignas(16) uint16_t found[kLanes];
    const __m128i lastTabulated = _mm_set1_epi16(static_cast<int16_t>(tabulated - 1));
    const __m128i blackOffset = _mm_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(blackLevels)));
    const int32_t dw = static_cast<int32_t>(xs.size());
    auto put = [&](int32_t j, int32_t x, Square m) {
        const uint32_t c = colours[x];
        const bool black = c == 0;
        uint8_t level;
        if (m < tabulated || m >= plan.far) {
            level = levels[static_cast<std::size_t>(m) + (black ? blackLevels : 0)];
        } else {
            level = LevelOf(BestOf(plan, source, m, x, y, c), black, plan.spread);
        }
        uint8_t* p = row + static_cast<std::size_t>(j) * bytes;
        if (bytes == 3 && j + 1 < dw) {
            // The fourth byte is the next pixel's first, written after this one.
            const uint32_t v = level * 0x01010101u;
            std::memcpy(p, &v, 4);
        } else {
            p[0] = level;
            p[1] = level;
            p[2] = level;
        }
    };
    if (dw != w) {
        for (int32_t j = 0; j < dw; ++j) {
            const int32_t x = xs[static_cast<std::size_t>(j)];
            const int32_t i = x / kLanes;
            int32_t m = far;
            if (active[i + reach] != active[i - reach - 1]) {
                const uint32_t c = colours[x];
                m = std::min<int32_t>(m, column[x]);
                for (int32_t d = 1; d < cap && d * d < m; ++d) {
                    const int32_t s = colours[x - d] != c || colours[x + d] != c ? 0 : std::min(column[x - d], column[x + d]);
                    m = std::min(m, d * d + s);
                }
            }
            put(j, x, static_cast<Square>(m));
        }
        return;
    }
    for (int32_t i = 0; i < chunks; ++i) {
        const int32_t x = i * kLanes;
        const int32_t n = std::min(kLanes, w - x);
        if (active[i + reach] == active[i - reach - 1]) {
            // No colour changes within the chunk: one level for all 8 pixels.
            if (bytes == 3 && n == kLanes) {
                const uint8_t level = levels[static_cast<std::size_t>(plan.far) + (colours[x] == 0 ? blackLevels : 0)];
                std::memset(row + static_cast<std::size_t>(x) * 3, level, 3 * kLanes);
            } else {
                for (int32_t k = 0; k < n; ++k) put(x + k, x + k, plan.far);
            }
            continue;
        }
        __m128i m = _mm_min_epi16(farV, _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + x)));
        const __m128i own0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colours + x));
        const __m128i own1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colours + x + 4));
        for (int32_t d = 1; d < cap; ++d) {
            const __m128i dd = _mm_set1_epi16(static_cast<int16_t>(d * d));
            if (_mm_movemask_epi8(_mm_cmpgt_epi16(m, dd)) == 0) break;
            const __m128i s = _mm_min_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(column + x - d)),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + x + d)));
            auto same = [&](int32_t at, __m128i own) {
                const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colours + at - d));
                const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colours + at + d));
                return _mm_and_si128(_mm_cmpeq_epi32(l, own), _mm_cmpeq_epi32(r, own));
            };
            const __m128i alike = _mm_packs_epi32(same(x, own0), same(x + 4, own1));
            const __m128i t = _mm_or_si128(_mm_and_si128(alike, _mm_adds_epi16(s, dd)), _mm_andnot_si128(alike, dd));
            m = _mm_min_epi16(m, t);
        }
        const __m128i rim = _mm_and_si128(_mm_cmpgt_epi16(m, lastTabulated), _mm_cmplt_epi16(m, farV));
        if (bytes == 3 && x + kLanes < w && _mm_movemask_epi8(rim) == 0) {
            // Table indices with black pixels' levels after the others', as unsigned 16 bits.
            const __m128i zero = _mm_setzero_si128();
            const __m128i black = _mm_packs_epi32(_mm_cmpeq_epi32(own0, zero), _mm_cmpeq_epi32(own1, zero));
            _mm_store_si128(reinterpret_cast<__m128i*>(found), _mm_add_epi16(m, _mm_and_si128(black, blackOffset)));
            uint8_t* p = row + static_cast<std::size_t>(x) * 3;
            // Each fourth byte is the next pixel's first, written after it; pixel x + 8 exists.
            for (int32_t k = 0; k < kLanes; ++k) {
                const uint32_t v = levels[found[k]] * 0x01010101u;
                std::memcpy(p + 3 * k, &v, 4);
            }
            continue;
        }
        _mm_store_si128(reinterpret_cast<__m128i*>(found), m);
        for (int32_t k = 0; k < n; ++k) put(x + k, x + k, found[k]);
    }
}

// Fills levels for SmallRowPass: the level of each squared distance below both
// inWindow and far, and the start level at far.
void SmallLevels(const Plan& plan, std::vector<uint8_t>& levels) {
    const std::size_t n = static_cast<std::size_t>(plan.far) + 1;
    levels.assign(2 * n, 0);
    const Square tabulated = std::min(plan.inWindow, plan.far);
    for (int black = 0; black < 2; ++black) {
        uint8_t* l = levels.data() + black * n;
        for (Square e = 1; e < tabulated; ++e) l[e] = LevelOf(ToFloat(e), black != 0, plan.spread);
        l[plan.far] = plan.startLevel[black];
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

// Hands each destination row i to sinkForRow(i).Put(j, capped squared distance, x, y, colour)
// for every destination column j, sampling source pixel (x, y); given the destination those
// sinks write levels into, it may write some cases itself.
template <typename SinkForRow>
void Transform(const BmpImage& source, const Plan& plan, int32_t dw, int32_t dh, unsigned threads,
               const SinkForRow& sinkForRow, BmpImage* destination = nullptr) {
    const int32_t sw = plan.width, sh = plan.height;
    if (threads == 0) threads = std::thread::hardware_concurrency();
    // Starting a thread costs 65 to 200 us here, about the time of 30000 pixels.
    const int64_t work = int64_t{sw} * sh + int64_t{dw} * dh;
    threads = static_cast<unsigned>(std::max<int64_t>(1, std::min<int64_t>({threads, dh, work / kPixelsPerThread})));

    std::vector<int32_t> xs(static_cast<std::size_t>(dw));
    for (int32_t j = 0; j < dw; ++j) xs[static_cast<std::size_t>(j)] = SampleCoordinate(j, sw, dw);

    const bool fourBytes = source.GetInfoHeader().biBitCount == 32;

    if (plan.lastRing == 0) {
        // No ring is searched: every pixel keeps the start value.
        for (int32_t i = 0; i < dh; ++i) {
            const int32_t y = SampleCoordinate(i, sh, dh);
            const auto sink = sinkForRow(i);
            for (int32_t j = 0; j < dw; ++j) {
                const int32_t x = xs[static_cast<std::size_t>(j)];
                sink.Put(j, plan.far, x, y, static_cast<uint32_t>(source.GetPixel(x, y)));
            }
        }
        return;
    }

    // Rows of column distances carry kReach capped cells beyond each end.
    const std::size_t stride = static_cast<std::size_t>(sw) + 2 * kReach;
    auto sampled = [&](int32_t i) { return SampleCoordinate(i, sh, dh); };
    auto rowPass = [&](const uint32_t* rowColumn, int32_t i, Scratch& r) {
        if (fourBytes) {
            RowPass<4>(source, plan, rowColumn, xs, sampled(i), r, sinkForRow(i));
        } else {
            RowPass<3>(source, plan, rowColumn, xs, sampled(i), r, sinkForRow(i));
        }
    };
    auto columnPass = [&](const int32_t* slotOf, int32_t top, int32_t bottom, uint32_t* column, int32_t x0, int32_t x1,
                          Scratch& r) {
        if (fourBytes) {
            ColumnPass<4>(source, plan, slotOf, top, bottom, column, stride, x0, x1, r.run);
        } else {
            ColumnPass<3>(source, plan, slotOf, top, bottom, column, stride, x0, x1, r.run);
        }
    };

    // Bands of destination rows whose samples span at most `span` source rows, each done by one
    // thread from the column pass to the levels while its column distances are in the cache;
    // the sweeps' extra 2 cap rows per band cost at most a quarter more.
    const int64_t span = std::max<int64_t>(8 * int64_t{plan.cap}, 32);
    struct Band {
        int32_t first, end;
    };
    std::vector<Band> bands;
    std::size_t mostSlots = 0, longest = 0;
    for (int32_t i = 0; i < dh;) {
        const int32_t top = sampled(i);
        int32_t end = i + 1, slots = 1;
        for (; end < dh && sampled(end) - top < span; ++end) slots += sampled(end) != sampled(end - 1);
        bands.push_back({i, end});
        mostSlots = std::max(mostSlots, static_cast<std::size_t>(slots));
        longest = std::max(longest, static_cast<std::size_t>(sampled(end - 1) - top + 1));
        i = end;
    }
    // Numbers the distinct source rows a band samples, in slotOf[y - top], -1 for the others.
    auto assignSlots = [&](const Band& band, std::vector<int32_t>& slotOf) {
        const int32_t top = sampled(band.first);
        std::fill(slotOf.begin(), slotOf.begin() + (sampled(band.end - 1) - top + 1), -1);
        int32_t slots = 0;
        for (int32_t i = band.first; i < band.end; ++i) {
            int32_t& slot = slotOf[static_cast<std::size_t>(sampled(i) - top)];
            if (slot < 0) slot = slots++;
        }
    };

    const bool small =
        destination && plan.cap <= kSmallCap && int64_t{dw} * dh >= static_cast<int64_t>(plan.far);
    // The 16-bit path on fewer threads, two bands each, beats the column strips on all of them:
    // 1.1 ms against 2.4 ms for the 1024 x 1024 glyph on 15 cores.
    if (small) threads = std::max<unsigned>(1, std::min<std::size_t>(threads, bands.size() / 2));
    const bool banded = threads == 1 || bands.size() >= 2 * threads;
    if (small) {
        const int32_t cap = static_cast<int32_t>(plan.cap);
        // Reads reach cap - 1 cells beyond a chunk of 8 that may itself end 7 cells past the row.
        const int32_t pad = (cap + 2 * kLanes - 1) / kLanes * kLanes;
        const std::size_t smallStride = static_cast<std::size_t>(sw) + 2 * static_cast<std::size_t>(pad);
        const std::size_t chunks = static_cast<std::size_t>((sw + kLanes - 1) / kLanes);
        const std::size_t reach = static_cast<std::size_t>((cap - 1 + kLanes - 1) / kLanes);
        std::vector<uint8_t> levels;
        SmallLevels(plan, levels);
        const int32_t bytes = destination->GetInfoHeader().biBitCount / 8;
        std::vector<std::vector<uint16_t, UninitialisedAllocator<uint16_t>>> columns(threads);
        std::vector<std::vector<int32_t>> slotOfs(threads);
        std::vector<SmallScratch> small(threads);
        for (unsigned t = 0; t < threads; ++t) {
            columns[t].resize(mostSlots * smallStride);
            slotOfs[t].resize(longest);
            small[t].changes.resize((longest + 2 * plan.cap + 1) * chunks);
            small[t].run.resize(chunks * kLanes);
            small[t].colours.resize(smallStride);
            small[t].active.resize(chunks + 2 * reach + 1);
        }
        std::atomic<std::size_t> nextBand{0};
        RunOnThreads(threads, [&](unsigned t) {
            for (std::size_t b; (b = nextBand.fetch_add(1)) < bands.size();) {
                const int32_t top = sampled(bands[b].first), bottom = sampled(bands[b].end - 1);
                std::vector<int32_t>& slotOf = slotOfs[t];
                assignSlots(bands[b], slotOf);
                uint16_t* column = columns[t].data();
                if (fourBytes) {
                    SmallColumnPass<4>(source, plan, slotOf.data(), top, bottom, column, smallStride, pad, small[t]);
                } else {
                    SmallColumnPass<3>(source, plan, slotOf.data(), top, bottom, column, smallStride, pad, small[t]);
                }
                for (int32_t i = bands[b].first; i < bands[b].end; ++i) {
                    const std::size_t slot = static_cast<std::size_t>(slotOf[static_cast<std::size_t>(sampled(i) - top)]);
                    const uint16_t* row = column + slot * smallStride + pad;
                    if (fourBytes) {
                        SmallRowPass<4>(source, plan, row, xs, sampled(i), pad, levels.data(), small[t],
                                        destination->RowData(i), bytes);
                    } else {
                        SmallRowPass<3>(source, plan, row, xs, sampled(i), pad, levels.data(), small[t],
                                        destination->RowData(i), bytes);
                    }
                }
            }
        });
        return;
    }

    std::vector<Scratch> scratch(threads);
    for (Scratch& r : scratch) {
        for (auto* v : {&r.colours, &r.along}) v->resize(static_cast<std::size_t>(sw));
        r.site.resize(static_cast<std::size_t>(sw));
        r.from.resize(static_cast<std::size_t>(sw));
        r.height.resize(static_cast<std::size_t>(sw));
    }

    if (banded) {
        std::vector<std::vector<uint32_t, UninitialisedAllocator<uint32_t>>> columns(threads);
        std::vector<std::vector<int32_t>> slotOfs(threads);
        for (unsigned t = 0; t < threads; ++t) {
            columns[t].resize(mostSlots * stride);
            slotOfs[t].resize(longest);
        }
        std::atomic<std::size_t> nextBand{0};
        RunOnThreads(threads, [&](unsigned t) {
            for (std::size_t b; (b = nextBand.fetch_add(1)) < bands.size();) {
                const int32_t top = sampled(bands[b].first), bottom = sampled(bands[b].end - 1);
                std::vector<int32_t>& slotOf = slotOfs[t];
                assignSlots(bands[b], slotOf);
                columnPass(slotOf.data(), top, bottom, columns[t].data(), 0, sw, scratch[t]);
                for (int32_t i = bands[b].first; i < bands[b].end; ++i) {
                    const std::size_t slot = static_cast<std::size_t>(slotOf[static_cast<std::size_t>(sampled(i) - top)]);
                    rowPass(columns[t].data() + slot * stride + kReach, i, scratch[t]);
                }
            }
        });
        return;
    }

    // Too few bands for the threads: the whole image at once, the column pass in strips.
    std::vector<int32_t> slotOf(static_cast<std::size_t>(sh), -1);
    int32_t slots = 0;
    for (int32_t i = 0; i < dh; ++i) {
        int32_t& slot = slotOf[static_cast<std::size_t>(sampled(i))];
        if (slot < 0) slot = slots++;
    }
    std::vector<uint32_t, UninitialisedAllocator<uint32_t>> column(static_cast<std::size_t>(slots) * stride);
    // Strips of columns, a few per thread so that uneven strips even out.
    const int32_t stripWidth =
        std::max<int32_t>(16, static_cast<int32_t>((int64_t{sw} + 4 * threads - 1) / (4 * threads)));
    const int32_t strips = static_cast<int32_t>((int64_t{sw} + stripWidth - 1) / stripWidth);
    std::atomic<int32_t> nextStrip{0};
    RunOnThreads(threads, [&](unsigned t) {
        for (int32_t k; (k = nextStrip.fetch_add(1)) < strips;) {
            columnPass(slotOf.data(), 0, sh - 1, column.data(), k * stripWidth, std::min(sw, (k + 1) * stripWidth),
                       scratch[t]);
        }
    });
    std::atomic<int32_t> nextRow{0};
    RunOnThreads(threads, [&](unsigned t) {
        for (int32_t i; (i = nextRow.fetch_add(1)) < dh;) {
            rowPass(column.data() + static_cast<std::size_t>(slotOf[static_cast<std::size_t>(sampled(i))]) * stride + kReach,
                    i, scratch[t]);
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
              [&](int32_t i) { return LevelSink(plan, source, destination.RowData(i), bytes); }, &destination);
}

std::vector<float> FindSignedDistances(const BmpImage& source, float spread, int32_t destWidth, int32_t destHeight,
                                       unsigned threads) {
    std::vector<float> distances;
    if (destWidth <= 0 || destHeight <= 0 || !source.HasPixels()) return distances;
    distances.resize(static_cast<std::size_t>(destWidth) * static_cast<std::size_t>(destHeight));
    const BITMAPINFOHEADER& s = source.GetInfoHeader();
    const Plan plan = MakePlan(s.biWidth, s.biHeight, spread, 0);
    Transform(source, plan, destWidth, destHeight, threads, [&](int32_t i) {
        return DistanceSink{&plan, &source, distances.data() + static_cast<std::size_t>(i) * destWidth};
    });
    return distances;
}
