#include "transform_sse2.h"

#include "platform/simd.h"

#if SDFGEN_SSE2

#include <emmintrin.h>

#include <algorithm>

namespace sdfgen::transform {

namespace {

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
    for (; x < w; ++x) {
        const bool differs = ColourAt(a, x, Bytes) != ColourAt(b, x, Bytes);
        out[x / 8] = static_cast<uint8_t>(out[x / 8] | static_cast<unsigned>(differs) << (x % 8));
    }
}

template <int Bytes>
void ColumnPass16Of(const PictureView& source, const Plan& plan, const Layout16& layout, const int32_t* slotOf,
                    int32_t top, int32_t bottom, uint16_t* column, Scratch16& scratch) {
    const int32_t w = plan.width, h = plan.height;
    const int32_t cap = static_cast<int32_t>(plan.cap);
    // Chunk indices are of pointer width, which saves a sign extension in every inner loop.
    const std::size_t chunks = layout.chunks;
    const std::size_t bitRow = layout.chunks;
    const int32_t pad = layout.pad;
    const int32_t start = static_cast<int32_t>(std::max<int64_t>(0, int64_t{top} - cap));
    const int32_t end = static_cast<int32_t>(std::min<int64_t>(h - 1, int64_t{bottom} + cap));
    uint8_t* bits = scratch.changes.data();
    // Rows in the order they lie in memory: against it, with the rows of a BmpImage, the glyph
    // of 4096 x 4096 took 10 to 20% longer.
    const bool upwards = source.stride < 0;
    for (int32_t k = start + 1; k <= end; ++k) {
        const int32_t y = upwards ? start + 1 + end - k : k;
        ChangeBits<Bytes>(source.Row(y), source.Row(y - 1), w, bits + static_cast<std::size_t>(y - start) * bitRow);
    }
    auto target = [&](int32_t y) -> uint16_t* {
        if (y < top || y > bottom) return nullptr;
        const int32_t slot = slotOf[y - top];
        return slot >= 0 ? column + slot * layout.stride + pad : nullptr;
    };
    const __m128i one = _mm_set1_epi16(1), capped = _mm_set1_epi16(static_cast<int16_t>(cap));
    __m128i* r = reinterpret_cast<__m128i*>(scratch.run.data());
    // Counters are kept capped: min(min(r, cap) + 1, cap) = min(r + 1, cap).
    auto step = [&](std::size_t i, int32_t y) {
        const __m128i changes = ExpandBits(bits[static_cast<std::size_t>(y - start) * bitRow + i]);
        const __m128i next = _mm_min_epi16(_mm_add_epi16(_mm_loadu_si128(r + i), one), capped);
        const __m128i v = _mm_or_si128(_mm_and_si128(changes, one), _mm_andnot_si128(changes, next));
        _mm_storeu_si128(r + i, v);
        return v;
    };
    for (std::size_t i = 0; i < chunks; ++i) _mm_storeu_si128(r + i, capped);
    for (int32_t y = start; y <= bottom; ++y) {
        uint16_t* out = target(y);
        for (std::size_t i = 0; i < chunks; ++i) {
            const __m128i v = y == start ? capped : step(i, y);
            if (out) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * kLanes), v);
        }
    }
    for (std::size_t i = 0; i < chunks; ++i) _mm_storeu_si128(r + i, capped);
    for (int32_t y = end; y >= top; --y) {
        uint16_t* out = target(y);
        for (std::size_t i = 0; i < chunks; ++i) {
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

// Colours of the w pixels of a row into colours[0 .. w), with pad copies of the first and of the
// last beyond each end.
template <int Bytes>
void UnpackColours(const uint8_t* pixels, int32_t w, int32_t pad, uint32_t* colours) {
    int32_t x0 = 0;
    if (Bytes == 3) {
        // Pixel k of 4 starts at byte 3k, which a shift of the 16 bytes left by k bytes puts at
        // the start of lane k; the row slack covers the 16-byte read of the last 4 pixels.
        auto lane = [](int k) {
            alignas(16) uint32_t m[4] = {0, 0, 0, 0};
            m[k] = 0xFFFFFF;
            return _mm_load_si128(reinterpret_cast<const __m128i*>(m));
        };
        const __m128i m0 = lane(0), m1 = lane(1), m2 = lane(2), m3 = lane(3);
        for (; x0 + 4 <= w; x0 += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + static_cast<std::size_t>(x0) * 3));
            const __m128i c = _mm_or_si128(
                _mm_or_si128(_mm_and_si128(v, m0), _mm_and_si128(_mm_slli_si128(v, 1), m1)),
                _mm_or_si128(_mm_and_si128(_mm_slli_si128(v, 2), m2), _mm_and_si128(_mm_slli_si128(v, 3), m3)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(colours + x0), c);
        }
    }
    for (int32_t x = x0; x < w; ++x) colours[x] = ColourAt(pixels, x, Bytes);
    std::fill(colours - pad, colours, colours[0]);
    std::fill(colours + w, colours + w + pad, colours[w - 1]);
}

// Fills active so that active[i + 1] - active[j] counts the chunks i ... j - 1 with a column
// below the cap or a pixel of another colour than its left neighbour; entries up to reach + 1
// chunks beyond either end of the row count none. Returns active shifted to chunk 0.
int32_t* CountActiveChunks(const Plan& plan, const Layout16& layout, const uint16_t* column, const uint32_t* colours,
                           Scratch16& scratch) {
    const int32_t cap = static_cast<int32_t>(plan.cap);
    const int32_t chunks = static_cast<int32_t>(layout.chunks);
    const int32_t reach = static_cast<int32_t>(layout.reach);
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
    return active;
}

// Everything the level loops of one row read.
struct Row16 {
    const PictureView* source;
    const Plan* plan;
    const uint16_t* column;   // squared capped column distances, pad cells beyond each end
    const uint32_t* colours;  // the row's colours, pad cells beyond each end
    const int32_t* active;    // from CountActiveChunks
    int32_t y;
    int32_t reach;
    uint8_t* out;

    // True when chunk i or a chunk within reach of it needs the search.
    bool Active(int32_t i) const { return active[i + reach] != active[i - reach - 1]; }

    // Writes the level of destination pixel j, sampling pixel x, from its capped square m <= far.
    void Put(int32_t j, int32_t x, Square m) const {
        const uint32_t c = colours[x];
        const bool black = c == 0;
        out[j] = m < plan->tabulated || m >= plan->far
                     ? plan->Levels(black)[m]
                     : LevelOf(BestOf(*plan, *source, m, x, y, c), black, plan->spread, plan->outline);
    }
};

// The levels of the sampled columns xs, one pixel at a time.
void LevelsOfSampledColumns(const Row16& row, const std::vector<int32_t>& xs) {
    const int32_t cap = static_cast<int32_t>(row.plan->cap);
    const int32_t far = static_cast<int32_t>(row.plan->far);
    const uint16_t* column = row.column;
    const uint32_t* colours = row.colours;
    const int32_t dw = static_cast<int32_t>(xs.size());
    for (int32_t j = 0; j < dw; ++j) {
        const int32_t x = xs[static_cast<std::size_t>(j)];
        int32_t m = far;
        if (row.Active(x / kLanes)) {
            const uint32_t c = colours[x];
            m = std::min<int32_t>(m, column[x]);
            for (int32_t d = 1; d < cap && d * d < m; ++d) {
                const int32_t s = colours[x - d] != c || colours[x + d] != c ? 0 : std::min(column[x - d], column[x + d]);
                m = std::min(m, d * d + s);
            }
        }
        row.Put(j, x, static_cast<Square>(m));
    }
}

// The levels of every column of the row, 8 pixels at a time: d runs up while some lane may
// still improve.
void LevelsOfAllColumns(const Row16& row, int32_t w) {
    const Plan& plan = *row.plan;
    const int32_t cap = static_cast<int32_t>(plan.cap);
    const int32_t chunks = (w + kLanes - 1) / kLanes;
    const uint16_t* column = row.column;
    const uint32_t* colours = row.colours;
    const __m128i farV = _mm_set1_epi16(static_cast<int16_t>(plan.far));
    const __m128i lastTabulated = _mm_set1_epi16(static_cast<int16_t>(plan.tabulated - 1));
    const __m128i blackOffset = _mm_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(plan.levelCount)));
    const uint8_t* levels = plan.Levels(false);
    alignas(16) uint16_t found[kLanes];
    for (int32_t i = 0; i < chunks; ++i) {
        const int32_t x = i * kLanes;
        const int32_t n = std::min(kLanes, w - x);
        if (!row.Active(i)) {
            // No colour changes within reach of the chunk: one level for all its pixels.
            std::memset(row.out + x, plan.Levels(colours[x] == 0)[plan.far], static_cast<std::size_t>(n));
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
        if (_mm_movemask_epi8(rim) == 0) {
            // Table indices with black pixels' levels after the others', as unsigned 16 bits.
            const __m128i zero = _mm_setzero_si128();
            const __m128i black = _mm_packs_epi32(_mm_cmpeq_epi32(own0, zero), _mm_cmpeq_epi32(own1, zero));
            _mm_store_si128(reinterpret_cast<__m128i*>(found), _mm_add_epi16(m, _mm_and_si128(black, blackOffset)));
            for (int32_t k = 0; k < n; ++k) row.out[x + k] = levels[found[k]];
            continue;
        }
        _mm_store_si128(reinterpret_cast<__m128i*>(found), m);
        for (int32_t k = 0; k < n; ++k) row.Put(x + k, x + k, found[k]);
    }
}

}  // namespace

Layout16::Layout16(const Plan& plan) {
    const int32_t cap = static_cast<int32_t>(plan.cap);
    // Reads reach cap - 1 cells beyond a chunk of 8 that may itself end 7 cells past the row.
    pad = (cap + 2 * kLanes - 1) / kLanes * kLanes;
    stride = static_cast<std::size_t>(plan.width) + 2 * static_cast<std::size_t>(pad);
    chunks = static_cast<std::size_t>((plan.width + kLanes - 1) / kLanes);
    reach = static_cast<std::size_t>((cap - 1 + kLanes - 1) / kLanes);
}

Scratch16::Scratch16(const Plan& plan, const Layout16& layout, std::size_t longest)
    : changes((longest + 2 * plan.cap + 1) * layout.chunks),
      run(layout.chunks * kLanes),
      colours(layout.stride),
      active(layout.chunks + 2 * layout.reach + 1) {}

void ColumnPass16(const PictureView& source, const Plan& plan, const Layout16& layout, const int32_t* slotOf,
                  int32_t top, int32_t bottom, uint16_t* column, Scratch16& scratch) {
    if (source.bytesPerPixel == 4) {
        ColumnPass16Of<4>(source, plan, layout, slotOf, top, bottom, column, scratch);
    } else {
        ColumnPass16Of<3>(source, plan, layout, slotOf, top, bottom, column, scratch);
    }
}

// Each pixel takes the smallest of its own column square, d² + the squares d columns to either
// side, and d² where a pixel d columns away has another colour (the distance along the row). A
// chunk of 8 pixels with no column below the cap and no colour change within cap columns keeps
// far for every pixel, with no search.
void RowPass16(const PictureView& source, const Plan& plan, const Layout16& layout, const uint16_t* column,
               const std::vector<int32_t>& xs, int32_t y, Scratch16& scratch, uint8_t* row) {
    const int32_t w = plan.width;
    uint32_t* colours = scratch.colours.data() + layout.pad;
    if (source.bytesPerPixel == 4) {
        UnpackColours<4>(source.Row(y), w, layout.pad, colours);
    } else {
        UnpackColours<3>(source.Row(y), w, layout.pad, colours);
    }
    const int32_t* active = CountActiveChunks(plan, layout, column, colours, scratch);
    const Row16 levels{&source, &plan, column, colours, active, y, static_cast<int32_t>(layout.reach), row};
    if (static_cast<int32_t>(xs.size()) == w) {
        LevelsOfAllColumns(levels, w);
    } else {
        LevelsOfSampledColumns(levels, xs);
    }
}

}  // namespace sdfgen::transform

#endif
