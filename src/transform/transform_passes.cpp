#include "transform_passes.h"

#include <algorithm>

namespace sdfgen::transform {

namespace {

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
// and stores them into out as told.
template <int Bytes, Store store>
void Sweep(const uint8_t* a, const uint8_t* b, uint32_t* r, uint32_t* out, std::size_t n, uint32_t cap) {
    for (std::size_t k = 0; k < n; ++k) {
        const uint32_t v = Step(r[k], Differs(a + k * Bytes, b + k * Bytes));
        r[k] = v;
        if (store == Store::kCapped) out[k] = std::min(v, cap);
        if (store == Store::kLower) out[k] = std::min(out[k], v);
    }
}

// ColumnPass for pixels of Bytes bytes. A capped distance needs no row more than cap away, so
// the sweeps start cap rows beyond the stored ones.
template <int Bytes>
void ColumnPassOf(const PictureView& source, const Plan& plan, const int32_t* slotOf, int32_t top, int32_t bottom,
                  uint32_t* column, std::size_t stride, int32_t x0, int32_t x1, std::vector<uint32_t>& run) {
    const int32_t w = plan.width, h = plan.height;
    const uint32_t cap = plan.cap;
    const std::size_t n = static_cast<std::size_t>(x1 - x0);
    const std::size_t offset = static_cast<std::size_t>(x0) * Bytes;
    auto target = [&](int32_t y) -> uint32_t* {
        if (y < top || y > bottom) return nullptr;
        const int32_t slot = slotOf[y - top];
        return slot >= 0 ? column + slot * stride + kReach + x0 : nullptr;
    };
    auto pixels = [&](int32_t y) { return source.Row(y) + offset; };
    run.assign(n, cap);
    uint32_t* r = run.data();
    const int32_t start = static_cast<int32_t>(std::max<int64_t>(0, int64_t{top} - cap));
    for (int32_t y = start; y <= bottom; ++y) {
        uint32_t* out = target(y);
        if (y == start) {
            if (out) std::fill(out, out + n, cap);
        } else if (out) {
            Sweep<Bytes, Store::kCapped>(pixels(y), pixels(y - 1), r, out, n, cap);
        } else {
            Sweep<Bytes, Store::kNothing>(pixels(y), pixels(y - 1), r, out, n, cap);
        }
    }
    const int32_t end = static_cast<int32_t>(std::min<int64_t>(h - 1, int64_t{bottom} + cap));
    std::fill(run.begin(), run.end(), cap);
    for (int32_t y = end; y >= top; --y) {
        uint32_t* out = target(y);
        if (y < end) {
            // out[] is at most cap already.
            if (out) {
                Sweep<Bytes, Store::kLower>(pixels(y), pixels(y + 1), r, out, n, cap);
            } else {
                Sweep<Bytes, Store::kNothing>(pixels(y), pixels(y + 1), r, out, n, cap);
            }
        }
        if (out) {
            if (x0 == 0) std::fill(out - kReach, out, cap);
            if (x1 == w) std::fill(out + n, out + n + kReach, cap);
        }
    }
}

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

// RowPass for pixels of Bytes bytes.
//
// With c the colour of pixel x and h its distance along the row to another colour, the exact
// squared distance is min(h², min over all columns u of (x - u)² + column[u]²): a column u whose
// pixel has another colour than c, or lies beyond that nearest pixel in the row, gives at least
// h², and every other column gives a pixel of another colour than c in column u.
template <int Bytes, typename Sink>
void RowPassOf(const PictureView& source, const Plan& plan, const uint32_t* column, const std::vector<int32_t>& xs,
               int32_t y, Scratch& scratch, const Sink& rowSink) {
    const Sink sink = rowSink;
    const int32_t w = plan.width;
    const uint32_t cap = plan.cap;
    const Square far = plan.far;
    const uint8_t* pixels = source.Row(y);
    uint32_t* colours = scratch.colours.data();
    uint32_t* along = scratch.along.data();
    const int32_t* sites = scratch.site.data();
    const int32_t* from = scratch.from.data();
    const Square* height = scratch.height.data();

    // Distance to the nearest pixel of another colour to the left, then to the right, from the
    // ends of the runs as conditional moves. Positions are offset by cap, which keeps them
    // unsigned: before the first change the distance comes out above cap.
    uint32_t first = 0, previous = ColourAt(pixels, 0, Bytes);
    colours[0] = previous;
    along[0] = cap;
    for (int32_t x = 1; x < w; ++x) {
        const uint32_t c = ColourAt(pixels, x, Bytes);
        const uint32_t at = static_cast<uint32_t>(x) + cap;
        first = Pick(c != previous, at, first);
        colours[x] = previous = c;
        along[x] = std::min(at - first + 1, cap);
    }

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

}  // namespace

Scratch::Scratch(int32_t width) {
    const std::size_t n = static_cast<std::size_t>(width);
    colours.resize(n);
    along.resize(n);
    site.resize(n);
    from.resize(n);
    height.resize(n);
}

void ColumnPass(const PictureView& source, const Plan& plan, const int32_t* slotOf, int32_t top, int32_t bottom,
                uint32_t* column, std::size_t stride, int32_t x0, int32_t x1, std::vector<uint32_t>& run) {
    if (source.bytesPerPixel == 4) {
        ColumnPassOf<4>(source, plan, slotOf, top, bottom, column, stride, x0, x1, run);
    } else {
        ColumnPassOf<3>(source, plan, slotOf, top, bottom, column, stride, x0, x1, run);
    }
}

template <typename Sink>
void RowPass(const PictureView& source, const Plan& plan, const uint32_t* column, const std::vector<int32_t>& xs,
             int32_t y, Scratch& scratch, const Sink& sink) {
    if (source.bytesPerPixel == 4) {
        RowPassOf<4>(source, plan, column, xs, y, scratch, sink);
    } else {
        RowPassOf<3>(source, plan, column, xs, y, scratch, sink);
    }
}

template void RowPass<LevelSink>(const PictureView&, const Plan&, const uint32_t*, const std::vector<int32_t>&, int32_t,
                                 Scratch&, const LevelSink&);
template void RowPass<DistanceSink>(const PictureView&, const Plan&, const uint32_t*, const std::vector<int32_t>&,
                                    int32_t, Scratch&, const DistanceSink&);

}  // namespace sdfgen::transform
