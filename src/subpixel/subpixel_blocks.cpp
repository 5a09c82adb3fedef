// The block search's cell map, its candidate lists, and the segment tests four and eight lanes wide.

#include "subpixel_blocks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>
#include <utility>

#include "platform/simd.h"

#if SDFGEN_SSE2
#include <emmintrin.h>
#endif

// x86 builds ask the processor at run time for AVX's eight lanes.
#if SDFGEN_SSE2 && (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(__EMSCRIPTEN__)
#define SDFGEN_BLOCKS_AVX 1
// GCC 12 warns of the AVX-512 intrinsics' own undefined starting values (its bug 105593).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif
#else
#define SDFGEN_BLOCKS_AVX 0
#endif

namespace sdfgen {

namespace {

// The tests a point at a time, for kWidth columns of four rows into out[kWidth r + l].
template <int kWidth>
void PlainLanes(const CandidateSpan* spans, int32_t count, const int32_t* cx, const float* ex, const int32_t* cy, const float* ey,
                float start, float* out) {
    for (int r = 0; r < 4; ++r) {
        for (int l = 0; l < kWidth; ++l) {
            float best = start;
            for (int32_t i = 0; i < count; ++i) {
                for (const BlockCandidate& k : spans[i]) {
                    best = std::min(best, SegmentDistanceSquared(OutlineSegment{k.ax, k.ay, k.bx, k.by},
                                                                 ex[l] - static_cast<float>(k.ox - cx[l]),
                                                                 ey[r] - static_cast<float>(k.oy - cy[r])));
                }
            }
            out[kWidth * r + l] = best;
        }
    }
}

#if SDFGEN_SSE2
// Lane r of v in every lane.
inline __m128 Spread(__m128 v, int r) {
    switch (r) {
        case 0: return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
        case 1: return _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
        case 2: return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
        default: return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3));
    }
}

// SegmentDistanceSquared's operations in its order, a point a lane: baseline x86-64 has no fused
// multiply-add and mulps rounds as mulss does, so every lane's floats are the scalar ones.
// max(t, 0) gives +0 where the scalar clamp keeps −0: t × ab is then ±0, and the squares do not
// tell them apart; a segment of one point has the inverse 0, so t is ±0 there too. Lanes across,
// kHalves halves of four (eight columns, or four for a block's last few); the rows' ay terms a row
// a lane, then spread to all lanes; each candidate's terms are loaded once for all columns and rows.
template <int kHalves>
void FourLanes(const CandidateSpan* spans, int32_t count, const int32_t* cx, const float* ex, const int32_t* cy, const float* ey,
               float start, float* out) {
    __m128i vcx[kHalves];
    __m128 vex[kHalves];
    for (int h = 0; h < kHalves; ++h) {
        vcx[h] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cx + 4 * h));
        vex[h] = _mm_loadu_ps(ex + 4 * h);
    }
    const __m128i vcy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cy));
    const __m128 vey = _mm_loadu_ps(ey), zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    __m128 best[4][kHalves];
    for (auto& row : best) {
        for (__m128& b : row) b = _mm_set1_ps(start);
    }
    for (int32_t i = 0; i < count; ++i) for (const BlockCandidate& k : spans[i]) {
        const __m128i ox = _mm_set1_epi32(k.ox);
        const __m128 py = _mm_sub_ps(vey, _mm_cvtepi32_ps(_mm_sub_epi32(_mm_set1_epi32(k.oy), vcy)));
        const __m128 abx = _mm_set1_ps(k.abx), aby = _mm_set1_ps(k.aby), inverse = _mm_set1_ps(k.inverse);
        const __m128 apys = _mm_sub_ps(py, _mm_set1_ps(k.ay));
        __m128 apx[kHalves], apxab[kHalves];
        for (int h = 0; h < kHalves; ++h) {
            apx[h] = _mm_sub_ps(_mm_sub_ps(vex[h], _mm_cvtepi32_ps(_mm_sub_epi32(ox, vcx[h]))), _mm_set1_ps(k.ax));
            apxab[h] = _mm_mul_ps(apx[h], abx);
        }
        for (int r = 0; r < 4; ++r) {
            const __m128 apy = Spread(apys, r), apyab = _mm_mul_ps(apy, aby);
            for (int h = 0; h < kHalves; ++h) {
                __m128 t = _mm_mul_ps(_mm_add_ps(apxab[h], apyab), inverse);
                t = _mm_min_ps(_mm_max_ps(t, zero), one);
                const __m128 dx = _mm_sub_ps(apx[h], _mm_mul_ps(t, abx)), dy = _mm_sub_ps(apy, _mm_mul_ps(t, aby));
                // minps(a, b) is a < b ? a : b, as std::min(best, d) is d < best ? d : best.
                best[r][h] = _mm_min_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), best[r][h]);
            }
        }
    }
    for (int r = 0; r < 4; ++r) {
        for (int h = 0; h < kHalves; ++h) _mm_storeu_ps(out + 4 * kHalves * r + 4 * h, best[r][h]);
    }
}
#endif

#if SDFGEN_BLOCKS_AVX
// FourLanes's operations eight lanes wide: AVX without FMA, so no product is fused into a sum and
// the floats stay the scalar ones. AVX has no 256-bit integer subtraction: the columns' pixel
// differences are made in two halves.
__attribute__((target("avx"))) void EightLanes(const CandidateSpan* spans, int32_t count, const int32_t* cx, const float* ex,
                                              const int32_t* cy, const float* ey, float start, float* out) {
    const __m128i cx0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cx));
    const __m128i cx1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cx + 4));
    const __m128i vcy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cy));
    const __m256 vex = _mm256_loadu_ps(ex), zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    const __m128 vey = _mm_loadu_ps(ey);
    __m256 best[4];
    for (__m256& b : best) b = _mm256_set1_ps(start);
    for (int32_t i = 0; i < count; ++i) for (const BlockCandidate& k : spans[i]) {
        const __m128i ox = _mm_set1_epi32(k.ox);
        const __m256i gx = _mm256_insertf128_si256(_mm256_castsi128_si256(_mm_sub_epi32(ox, cx0)), _mm_sub_epi32(ox, cx1), 1);
        const __m128 py = _mm_sub_ps(vey, _mm_cvtepi32_ps(_mm_sub_epi32(_mm_set1_epi32(k.oy), vcy)));
        const __m128 apys = _mm_sub_ps(py, _mm_set1_ps(k.ay));
        const __m256 abx = _mm256_set1_ps(k.abx), aby = _mm256_set1_ps(k.aby), inverse = _mm256_set1_ps(k.inverse);
        const __m256 apx = _mm256_sub_ps(_mm256_sub_ps(vex, _mm256_cvtepi32_ps(gx)), _mm256_set1_ps(k.ax));
        const __m256 apxab = _mm256_mul_ps(apx, abx);
        for (int r = 0; r < 4; ++r) {
            const __m128 row = Spread(apys, r);
            const __m256 apy = _mm256_insertf128_ps(_mm256_castps128_ps256(row), row, 1);
            __m256 t = _mm256_mul_ps(_mm256_add_ps(apxab, _mm256_mul_ps(apy, aby)), inverse);
            t = _mm256_min_ps(_mm256_max_ps(t, zero), one);
            const __m256 dx = _mm256_sub_ps(apx, _mm256_mul_ps(t, abx)), dy = _mm256_sub_ps(apy, _mm256_mul_ps(t, aby));
            best[r] = _mm256_min_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy)), best[r]);
        }
    }
    for (int r = 0; r < 4; ++r) _mm256_storeu_ps(out + kBlockWide * r, best[r]);
}
#endif

#if SDFGEN_BLOCKS_AVX
// EightLanes's operations sixteen lanes wide, for sixteen columns: AVX-512 without fused
// multiply-adds.
__attribute__((target("avx512f"))) void SixteenLanes(const CandidateSpan* spans, int32_t count, const int32_t* cx, const float* ex,
                                                    const int32_t* cy, const float* ey, float start, float* out) {
    const __m512i vcx = _mm512_loadu_si512(cx);
    const __m128i vcy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cy));
    const __m512 vex = _mm512_loadu_ps(ex), zero = _mm512_setzero_ps(), one = _mm512_set1_ps(1.0f);
    const __m128 vey = _mm_loadu_ps(ey);
    __m512 best[4];
    for (__m512& b : best) b = _mm512_set1_ps(start);
    for (int32_t i = 0; i < count; ++i) for (const BlockCandidate& k : spans[i]) {
        const __m512i gx = _mm512_sub_epi32(_mm512_set1_epi32(k.ox), vcx);
        const __m128 py = _mm_sub_ps(vey, _mm_cvtepi32_ps(_mm_sub_epi32(_mm_set1_epi32(k.oy), vcy)));
        const __m128 apys = _mm_sub_ps(py, _mm_set1_ps(k.ay));
        const __m512 abx = _mm512_set1_ps(k.abx), aby = _mm512_set1_ps(k.aby), inverse = _mm512_set1_ps(k.inverse);
        const __m512 apx = _mm512_sub_ps(_mm512_sub_ps(vex, _mm512_cvtepi32_ps(gx)), _mm512_set1_ps(k.ax));
        const __m512 apxab = _mm512_mul_ps(apx, abx);
        for (int r = 0; r < 4; ++r) {
            const __m512 apy = _mm512_broadcastss_ps(Spread(apys, r));
            __m512 t = _mm512_mul_ps(_mm512_add_ps(apxab, _mm512_mul_ps(apy, aby)), inverse);
            t = _mm512_min_ps(_mm512_max_ps(t, zero), one);
            const __m512 dx = _mm512_sub_ps(apx, _mm512_mul_ps(t, abx)), dy = _mm512_sub_ps(apy, _mm512_mul_ps(t, aby));
            best[r] = _mm512_min_ps(_mm512_add_ps(_mm512_mul_ps(dx, dx), _mm512_mul_ps(dy, dy)), best[r]);
        }
    }
    for (int r = 0; r < 4; ++r) _mm512_storeu_ps(out + 2 * kBlockWide * r, best[r]);
}
#endif

}  // namespace

int32_t BlockLanesAcross() {
#if SDFGEN_BLOCKS_AVX
    // Asked once; on the 1024² and 4096² glyphs at coefficient 16 the transform took 0.88 times
    // the time at eight lanes, on the 128² 0.90 times (medians of 41, 7 and 201 alternated calls).
    static const bool kWide = __builtin_cpu_supports("avx512f");
    return kWide ? 2 * kBlockWide : kBlockWide;
#else
    return kBlockWide;
#endif
}

void LeastSquaredDistancesAcross(int32_t across, const CandidateSpan* spans, int32_t count, const int32_t* cx,
                                 const float* ex, const int32_t* cy, const float* ey, float start, float* out) {
#if SDFGEN_BLOCKS_AVX
    if (across == 2 * kBlockWide) return SixteenLanes(spans, count, cx, ex, cy, ey, start, out);
#endif
    if (across == kBlockWide / 2) {
#if SDFGEN_SSE2
        return FourLanes<1>(spans, count, cx, ex, cy, ey, start, out);
#else
        return PlainLanes<kBlockWide / 2>(spans, count, cx, ex, cy, ey, start, out);
#endif
    }
    float half[4 * kBlockWide];
    for (int32_t q = 0; q < across; q += kBlockWide) {
        LeastSquaredDistances(spans, count, cx + q, ex + q, cy, ey, start, half);
        for (int32_t r = 0; r < 4; ++r) std::copy(half + kBlockWide * r, half + kBlockWide * (r + 1), out + across * r + q);
    }
}

void LeastSquaredDistancesAcross(int32_t across, CandidateSpan c, const int32_t* cx, const float* ex,
                                 const int32_t* cy, const float* ey, float start, float* out) {
    LeastSquaredDistancesAcross(across, &c, 1, cx, ex, cy, ey, start, out);
}

void SignedDistancesOf(const float* least, const uint32_t* signs, int32_t count, float reach, float spread, float* out) {
    int32_t l = 0;
#if SDFGEN_SSE2
    // sqrtps rounds as sqrtss does; minps(s, reach) is reach where they are equal, as std::min is.
    const __m128 reaches = _mm_set1_ps(reach), spreads = _mm_set1_ps(spread);
    for (; l + 4 <= count; l += 4) {
        const __m128 d = _mm_min_ps(_mm_sqrt_ps(_mm_loadu_ps(least + l)), reaches);
        const __m128 far = _mm_cmpge_ps(d, reaches);
        const __m128 capped = _mm_or_ps(_mm_and_ps(far, spreads), _mm_andnot_ps(far, d));
        const __m128 sign = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(signs + l)));
        _mm_storeu_ps(out + l, _mm_xor_ps(capped, sign));
    }
#endif
    for (; l < count; ++l) {
        float d = std::min(std::sqrt(least[l]), reach);
        if (d >= reach) d = spread;
        out[l] = signs[l] != 0 ? -d : d;
    }
}

bool HasBlockLanes(BlockLanes lanes) {
    switch (lanes) {
        case BlockLanes::kFour: return SDFGEN_SSE2 != 0;
        case BlockLanes::kEight:
#if SDFGEN_BLOCKS_AVX
        {
            // Asked once, of the running processor and its system.
            static const bool kAvx = __builtin_cpu_supports("avx");
            return kAvx;
        }
#else
            return false;
#endif
        default: return true;
    }
}

void LeastSquaredDistancesBy(BlockLanes lanes, const CandidateSpan* spans, int32_t count, const int32_t* cx,
                             const float* ex, const int32_t* cy, const float* ey, float start, float* out) {
#if SDFGEN_BLOCKS_AVX
    if (lanes == BlockLanes::kEight) return EightLanes(spans, count, cx, ex, cy, ey, start, out);
#endif
#if SDFGEN_SSE2
    if (lanes != BlockLanes::kPlain) return FourLanes<2>(spans, count, cx, ex, cy, ey, start, out);
#else
    static_cast<void>(lanes);  // only the plain loop here
#endif
    PlainLanes<kBlockWide>(spans, count, cx, ex, cy, ey, start, out);
}

void LeastSquaredDistancesBy(BlockLanes lanes, CandidateSpan c, const int32_t* cx, const float* ex,
                             const int32_t* cy, const float* ey, float start, float* out) {
    LeastSquaredDistancesBy(lanes, &c, 1, cx, ex, cy, ey, start, out);
}

void LeastSquaredDistances(const CandidateSpan* spans, int32_t count, const int32_t* cx, const float* ex,
                           const int32_t* cy, const float* ey, float start, float* out) {
    static const BlockLanes kWidest = HasBlockLanes(BlockLanes::kEight) ? BlockLanes::kEight
                                      : HasBlockLanes(BlockLanes::kFour)  ? BlockLanes::kFour
                                                                          : BlockLanes::kPlain;
    LeastSquaredDistancesBy(kWidest, spans, count, cx, ex, cy, ey, start, out);
}

void LeastSquaredDistances(CandidateSpan c, const int32_t* cx, const float* ex, const int32_t* cy,
                           const float* ey, float start, float* out) {
    LeastSquaredDistances(&c, 1, cx, ex, cy, ey, start, out);
}

namespace {

// Squared distance from (px, py) to segment s, in double, both relative to its owner's centre.
double SegmentDistanceSquared(const OutlineSegment& s, double px, double py) {
    const double abx = double{s.bx} - s.ax, aby = double{s.by} - s.ay, apx = px - s.ax, apy = py - s.ay;
    const double len2 = abx * abx + aby * aby;
    const double t = len2 > 0.0 ? std::max(0.0, std::min(1.0, (apx * abx + apy * aby) / len2)) : 0.0;
    const double dx = apx - t * abx, dy = apy - t * aby;
    return dx * dx + dy * dy;
}

static_assert(kOutlineTile == 16, "a tile row's entries are four times four lanes");

// Bit x set where entry x of a tile row's 16 is an owner's (0 or more). Taken four lanes at a time
// rather than an entry at a time, the edges fit of the o, l and . glyphs of 24 px took 0.985 times
// the instructions.
uint32_t OwnerBits(const int32_t* entries) {
#if SDFGEN_SSE2
    const __m128i none = _mm_set1_epi32(-1);
    const auto owning = [&](int k) {
        return _mm_cmpgt_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(entries + 4 * k)), none);
    };
    const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(owning(0), owning(1)), _mm_packs_epi32(owning(2), owning(3)));
    return static_cast<uint32_t>(_mm_movemask_epi8(bytes));
#else
    uint32_t bits = 0;
    for (int32_t x = 0; x < kOutlineTile; ++x) bits |= static_cast<uint32_t>(entries[x] >= 0) << x;
    return bits;
#endif
}

}  // namespace

void BlockSearch::Map(const Outline& o, int32_t ty0, int32_t ty1) {
    const int32_t pad = o.tilePad, across = kOutlineTile / 4;
    ty0 = std::max(ty0, -pad), ty1 = std::min(ty1, o.tilesHigh + pad);
    ty1 = std::max(ty1, ty0);
    shift_ = pad * kOutlineTile;
    seeded_ = false;
    cellsWide_ = o.gridWide * across;
    words_ = (cellsWide_ + 63) / 64;
    // The rows the last map of this outline holds too move to the front, mapped already: each
    // task's map reads 2 × tilePad + 1 rows of tiles, and remapping them all took 3.8 M
    // instructions of the 1024² glyph's run at coefficient 16, one thread, where this takes 1.4 M.
    int32_t from = ty0;
    if (&o == mapped_ && ty0 >= mappedTy0_ && ty0 < mappedTy1_ && ty1 >= mappedTy1_) {
        const std::size_t skip = static_cast<std::size_t>(ty0 - mappedTy0_) * across;
        const std::size_t kept = static_cast<std::size_t>(mappedTy1_ - ty0) * across;
        std::copy(bits_.begin() + static_cast<std::ptrdiff_t>(skip * words_),
                  bits_.begin() + static_cast<std::ptrdiff_t>((skip + kept) * words_), bits_.begin());
        std::copy(owns_.begin() + static_cast<std::ptrdiff_t>(skip * cellsWide_),
                  owns_.begin() + static_cast<std::ptrdiff_t>((skip + kept) * cellsWide_), owns_.begin());
        from = mappedTy1_;
    }
    mapped_ = &o, mappedTy0_ = ty0, mappedTy1_ = ty1;
    firstRow_ = (ty0 + pad) * across;
    rows_ = (ty1 - ty0) * across;
    const std::size_t keptRows = static_cast<std::size_t>(from - ty0) * across;
    bits_.resize(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(words_));
    owns_.resize(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cellsWide_));
    std::fill(bits_.begin() + static_cast<std::ptrdiff_t>(keptRows * words_), bits_.end(), 0);
    std::fill(owns_.begin() + static_cast<std::ptrdiff_t>(keptRows * cellsWide_), owns_.end(), 0);
    for (int32_t ty = from; ty < ty1; ++ty) {
        for (int32_t g = 0; g < o.gridWide; ++g) {
            if (o.tileBlock[static_cast<std::size_t>(ty + pad) * o.gridWide + g] == 0) continue;
            const int32_t* block = o.Block((g - pad) * kOutlineTile, ty * kOutlineTile);
            const std::size_t row0 = static_cast<std::size_t>((ty + pad) * across - firstRow_);
            for (int32_t y = 0; y < kOutlineTile; ++y) {
                uint16_t* cells = owns_.data() + (row0 + static_cast<std::size_t>(y / 4)) * cellsWide_ + g * across;
                const uint32_t owners = OwnerBits(block + y * kOutlineTile);
                for (int32_t c = 0; c < across; ++c) {
                    cells[c] = static_cast<uint16_t>(cells[c] | ((owners >> (4 * c)) & 0xfu) << (y % 4 * 4));
                }
            }
            for (int32_t r = 0; r < across; ++r) {
                const uint16_t* cells = owns_.data() + (row0 + static_cast<std::size_t>(r)) * cellsWide_;
                uint64_t* bits = bits_.data() + (row0 + static_cast<std::size_t>(r)) * words_;
                for (int32_t c = g * across; c < (g + 1) * across; ++c) {
                    if (cells[c] != 0) bits[c / 64] |= uint64_t{1} << (c % 64);
                }
            }
        }
    }
}

double BlockSearch::Gather(const Outline& o, const BlockBox& box, double limit, bool byPixelRows) {
    candidates_.clear();
    cells_.clear();
    // Room for a small picture's list from the first block: grown by doubling from none, the list
    // of a 4 × 4 glyph's block was allocated five times.
    if (candidates_.capacity() == 0) candidates_.reserve(256);
    constexpr double kInHand = 0.01;
    constexpr double kHalfDiagonal = 0.7072;  // above √2 / 2: a segment's points from its owner's centre
    const double none = std::numeric_limits<double>::infinity();
    const double corners[4][2] = {{box.x0, box.y0}, {box.x1, box.y0}, {box.x0, box.y1}, {box.x1, box.y1}};
    // A segment's distance from the box's farthest corner (distance to a segment is convex), its
    // owner at (x, y): a bound on every point's distance.
    const auto farthest = [&corners](const OutlineSegment& s, int32_t x, int32_t y) {
        double most = 0.0;
        for (const auto& p : corners) most = std::max(most, SegmentDistanceSquared(s, p[0] - x, p[1] - y));
        return std::sqrt(most) + 1e-4;
    };
    // The segment that bounded the last block bounds this one from the start, most often closely:
    // only the cells within that bound are listed and sorted.
    double bound = seeded_ ? farthest(seed_, seedX_, seedY_) : none;
    double keep = std::min(bound, limit) + kInHand;  // owners beyond this cannot be nearest to a point within limit
    // Owner pixels whose square may come within `keep` of the box.
    const int32_t x0 = std::max(0, static_cast<int32_t>(std::ceil(box.x0 - keep - 0.5)));
    const int32_t x1 = std::min(o.width - 1, static_cast<int32_t>(std::floor(box.x1 + keep + 0.5)));
    const int32_t y0 = std::max(0, static_cast<int32_t>(std::ceil(box.y0 - keep - 0.5)));
    const int32_t y1 = std::min(o.height - 1, static_cast<int32_t>(std::floor(box.y1 + keep + 0.5)));
    if (x0 > x1 || y0 > y1) return none;
    const auto gap = [](double lo, double hi, int32_t p0, int32_t p1) {
        return std::max(0.0, std::max(p0 - 0.5 - hi, lo - (p1 + 0.5)));
    };
    const int32_t c0 = (x0 + shift_) >> 2, c1 = (x1 + shift_) >> 2;
    const int32_t r0 = std::max(0, ((y0 + shift_) >> 2) - firstRow_), r1 = std::min(rows_ - 1, ((y1 + shift_) >> 2) - firstRow_);
    for (int32_t r = r0; r <= r1; ++r) {
        const uint64_t* row = bits_.data() + static_cast<std::size_t>(r) * words_;
        const int32_t cy = (r + firstRow_) * 4 - shift_;
        const double gy = gap(box.y0, box.y1, std::max(cy, y0), std::min(cy + 3, y1));
        if (gy > keep) continue;
        for (int32_t w = c0 / 64; w <= c1 / 64; ++w) {
            uint64_t word = row[w];
            if (w == c0 / 64) word &= ~uint64_t{0} << (c0 % 64);
            if (w == c1 / 64 && c1 % 64 != 63) word &= (uint64_t{1} << (c1 % 64 + 1)) - 1;
            for (; word != 0; word &= word - 1) {
                const int32_t c = w * 64 + __builtin_ctzll(word);
                const int32_t cx = c * 4 - shift_;
                const double gx = gap(box.x0, box.x1, std::max(cx, x0), std::min(cx + 3, x1));
                const double g2 = gx * gx + gy * gy;
                if (g2 > keep * keep) continue;
                // Sorted as one integer: the squared gap as a float rounded down (positive floats
                // order as their bits), the cell below it. As pairs of double and int the sort
                // took 4 % of the gathering's instructions.
                float low = static_cast<float>(g2);
                if (static_cast<double>(low) > g2) low = std::nextafter(low, 0.0f);
                uint32_t lowBits;
                std::memcpy(&lowBits, &low, sizeof lowBits);
                cells_.push_back(uint64_t{lowBits} << 32 | static_cast<uint32_t>(r * cellsWide_ + c));
            }
        }
    }
    if (cells_.empty()) return none;
    const auto gapOf = [](uint64_t key) {
        const uint32_t lowBits = static_cast<uint32_t>(key >> 32);
        float low;
        std::memcpy(&low, &lowBits, sizeof low);
        return static_cast<double>(low);  // at most the cell's squared gap
    };
    const auto cellOf = [](uint64_t key) { return static_cast<int32_t>(key & 0xffffffffu); };
    // The cell's owner bits within x0 ... x1 and y0 ... y1.
    const auto ownersOf = [&](int32_t cell, int32_t cx, int32_t cy) {
        const uint32_t columns = (0xfu >> (3 - std::min(3, x1 - cx))) & (0xfu << std::max(0, x0 - cx)) & 0xfu;
        const uint32_t rows = (0xffffu >> (4 * (3 - std::min(3, y1 - cy)))) & (0xffffu << (4 * std::max(0, y0 - cy)));
        return owns_[static_cast<std::size_t>(cell)] & columns * 0x1111u & rows;
    };
    const auto entriesOf = [&](int32_t cx, int32_t cy) {
        return o.Block(cx, cy) + ((cy + shift_) % kOutlineTile) * kOutlineTile + (cx + shift_) % kOutlineTile;
    };
    // First the bound, the cells nearest the box first: lowered by the segments of owners whose
    // farthest corner from their centre, less the half diagonal, could lower it, while it could
    // still fall to the limit (above it, the bound changes neither the owners kept nor the
    // caller's test of it against the limit).
    // Every point's farthest corner of the box is at least half its diagonal away, and every
    // segment lies within half a pixel's diagonal of its owner's centre: where the difference is
    // beyond the limit, no segment brings the bound to it, the owners kept are those within the
    // limit, and the bound is not sought. Blocks of a small glyph searched to 6 px are mostly so: the edges fit of the
    // o, l and . glyphs of 24 and 48 px took 0.987 and 0.977 times the instructions.
    const double lowest = 0.5 * std::hypot(box.x1 - box.x0, box.y1 - box.y0) - kHalfDiagonal;
    if (lowest <= limit + kInHand) {
        sorted_.assign(cells_.begin(), cells_.end());
        std::sort(sorted_.begin(), sorted_.end());
    } else {
        sorted_.clear();
    }
    for (const uint64_t key : sorted_) {
        // No owner of a cell at least `bound` from the box can lower it, nor bring it within the
        // limit from beyond.
        const double cellGap2 = gapOf(key);
        if (cellGap2 >= bound * bound || cellGap2 > limit * limit) break;
        const int32_t cell = cellOf(key);
        const int32_t cx = cell % cellsWide_ * 4 - shift_, cy = (cell / cellsWide_ + firstRow_) * 4 - shift_;
        // Nor can one whose centre's farthest corner, less the half diagonal, is beyond either:
        // all are at least as far as the cell's point nearest to the box's centre (a millionth in
        // hand against rounding).
        const double nx = std::max<double>(cx, std::min<double>(cx + 3, 0.5 * (box.x0 + box.x1)));
        const double ny = std::max<double>(cy, std::min<double>(cy + 3, 0.5 * (box.y0 + box.y1)));
        const double nfx = std::max(std::abs(box.x0 - nx), std::abs(box.x1 - nx));
        const double nfy = std::max(std::abs(box.y0 - ny), std::abs(box.y1 - ny));
        const double nearest2 = (nfx * nfx + nfy * nfy) * (1.0 - 1e-6), least = std::min(bound, limit) + kHalfDiagonal;
        if (nearest2 >= least * least) continue;
        const int32_t* entries = entriesOf(cx, cy);
        for (uint32_t mask = ownersOf(cell, cx, cy); mask != 0; mask &= mask - 1) {
            const int32_t bit = __builtin_ctz(mask), x = cx + (bit & 3), y = cy + (bit >> 2);
            const double gx = gap(box.x0, box.x1, x, x), gy = gap(box.y0, box.y1, y, y);
            if (gx * gx + gy * gy > keep * keep) continue;
            const double fx = std::max(std::abs(box.x0 - x), std::abs(box.x1 - x));
            const double fy = std::max(std::abs(box.y0 - y), std::abs(box.y1 - y));
            // Squared first: an owner whose centre's farthest corner, less the half diagonal, is
            // beyond the bound (or beyond the limit) cannot lower it (to the limit), and its square
            // root's latency was a tenth of the gathering's time.
            const double lowers = bound + kHalfDiagonal, reaches = limit + kHalfDiagonal, f2 = fx * fx + fy * fy;
            if (f2 >= lowers * lowers || f2 > reaches * reaches) continue;
            const int32_t e = entries[(bit >> 2) * kOutlineTile + (bit & 3)];
            const OutlineSegment* s = o.SegmentsOf(y, e);
            double far = std::sqrt(f2) + kHalfDiagonal;
            const OutlineSegment* by = nullptr;
            // The corner farthest from the owner's centre first: a segment it puts beyond the
            // bound or the centre's (by a millionth, against rounding) is not measured further.
            const int32_t most = (box.x1 - x > x - box.x0 ? 1 : 0) + (box.y1 - y > y - box.y0 ? 2 : 0);
            for (int32_t k = 0; k < EntryCount(e); ++k) {
                const double beyond = std::min(far, bound) + 1e-6;
                if (SegmentDistanceSquared(s[k], corners[most][0] - x, corners[most][1] - y) > beyond * beyond) continue;
                const double f = farthest(s[k], x, y);
                if (f < far) far = f, by = s + k;
            }
            if (far < bound) {
                bound = far, keep = std::min(bound, limit) + kInHand;
                if (by != nullptr) seeded_ = true, seed_ = *by, seedX_ = x, seedY_ = y;
            }
        }
    }
    // Then the owners within the final reach, row of cells by row as listed; by pixel rows, each
    // row of cells' then put in order of its pixel rows, stably (the cells of a row of cells are
    // listed left to right, a cell's owners row by row). Each row's first candidate is noted for
    // Within and Near. Put in order, the 1024² glyph's gathering at coefficient 16 took 3.2 M
    // more instructions, 4 % of its transform.
    const double keep2 = keep * keep;
    const int32_t perRow = byPixelRows ? 4 : 1;
    keep_ = keep, rowY0_ = (r0 + firstRow_) * 4 - shift_, byPixelRows_ = byPixelRows;
    rowFirst_.assign(static_cast<std::size_t>(perRow * (r1 - r0 + 1) + 1), 0);
    int32_t noted = 0;  // rows before this, from the first, have their first candidate noted
    for (std::size_t a = 0; a < cells_.size();) {
        const int32_t r = cellOf(cells_[a]) / cellsWide_, cy = (r + firstRow_) * 4 - shift_;
        for (; noted < perRow * (r - r0); ++noted) rowFirst_[static_cast<std::size_t>(noted)] = static_cast<uint32_t>(candidates_.size());
        const std::size_t chunk = candidates_.size();
        int32_t perLine[4] = {0, 0, 0, 0};
        for (; a < cells_.size() && cellOf(cells_[a]) / cellsWide_ == r; ++a) {
            if (gapOf(cells_[a]) > keep2) continue;
            const int32_t cell = cellOf(cells_[a]);
            const int32_t cx = cell % cellsWide_ * 4 - shift_;
            const int32_t* entries = entriesOf(cx, cy);
            for (uint32_t mask = ownersOf(cell, cx, cy); mask != 0; mask &= mask - 1) {
                const int32_t bit = __builtin_ctz(mask), x = cx + (bit & 3), y = cy + (bit >> 2);
                const double gx = gap(box.x0, box.x1, x, x), gy = gap(box.y0, box.y1, y, y);
                if (gx * gx + gy * gy > keep2) continue;
                const int32_t e = entries[(bit >> 2) * kOutlineTile + (bit & 3)];
                const OutlineSegment* s = o.SegmentsOf(y, e);
                perLine[bit >> 2] += EntryCount(e);
                for (int32_t k = 0; k < EntryCount(e); ++k) {
                    // Written in place, field by field: a braced temporary was stored in pieces and
                    // read back whole, a store-forwarding stall that took a tenth of the gathering's time.
                    const float abx = s[k].bx - s[k].ax, aby = s[k].by - s[k].ay;
                    BlockCandidate& c = candidates_.emplace_back();
                    c.ox = x, c.oy = y, c.ax = s[k].ax, c.ay = s[k].ay, c.bx = s[k].bx, c.by = s[k].by;
                    c.abx = abx, c.aby = aby, c.inverse = InverseLengthSquared(abx, aby);
                }
            }
        }
        if (!byPixelRows) {
            rowFirst_[static_cast<std::size_t>(noted++)] = static_cast<uint32_t>(chunk);
            continue;
        }
        std::size_t at[4];
        at[0] = chunk;
        for (int32_t line = 0; line < 4; ++line) {
            rowFirst_[static_cast<std::size_t>(noted++)] = static_cast<uint32_t>(at[line]);
            if (line < 3) at[line + 1] = at[line] + static_cast<std::size_t>(perLine[line]);
        }
        ordered_.assign(candidates_.begin() + static_cast<std::ptrdiff_t>(chunk), candidates_.end());
        for (const BlockCandidate& c : ordered_) candidates_[at[c.oy - cy]++] = c;
    }
    for (; noted < static_cast<int32_t>(rowFirst_.size()); ++noted) {
        rowFirst_[static_cast<std::size_t>(noted)] = static_cast<uint32_t>(candidates_.size());
    }
    return candidates_.empty() ? none : bound;
}

CandidateSpan BlockSearch::Within(double y0, double y1, double reach) const {
    const BlockCandidate* first = candidates_.data();
    if (candidates_.empty()) return {first, first};
    // An owner whose row is beyond reach of y0 ... y1 is beyond reach of every point between.
    reach = std::min(reach, keep_);
    const int32_t rows = static_cast<int32_t>(rowFirst_.size()) - 1, per = byPixelRows_ ? 1 : 4;
    const int32_t lo = std::max(0, static_cast<int32_t>(std::ceil(y0 - reach - 0.5)) - rowY0_);
    const int32_t hi = std::min(rows * per - 1, static_cast<int32_t>(std::floor(y1 + reach + 0.5)) - rowY0_);
    if (lo > hi) return {first, first};
    return {first + rowFirst_[static_cast<std::size_t>(lo / per)], first + rowFirst_[static_cast<std::size_t>(hi / per) + 1]};
}

int32_t BlockSearch::Near(const BlockBox& box, double reach) { return Runs(box, reach, false); }

int32_t BlockSearch::Farther(double reach) { return Runs(nearBox_, reach, true); }

int32_t BlockSearch::Runs(const BlockBox& box, double reach, bool farther) {
    const int32_t rows = static_cast<int32_t>(rowFirst_.size()) - 1;
    if (!farther) nearBox_ = box, nearLo_ = 0, nearHi_ = -1;
    if (candidates_.empty() || rows <= 0 || !byPixelRows_) return 0;
    // Beyond the last Gather's reach, whole rows as Within gives them.
    const bool whole = reach >= keep_;
    reach = std::min(reach, keep_);
    // Coordinates here are pixels of the picture and its pads: well within int32_t.
    const auto floorOf = [](double v) {
        const int32_t t = static_cast<int32_t>(v);
        return t - (v < t ? 1 : 0);
    };
    const int32_t lo = std::max(0, -floorOf(-(box.y0 - reach - 0.5)) - rowY0_);
    const int32_t hi = std::min(rows - 1, floorOf(box.y1 + reach + 0.5) - rowY0_);
    if (lo > hi) return 0;
    const std::size_t most = 2 * static_cast<std::size_t>(hi - lo + 1);
    if (near_.size() < most) near_.resize(most);
    if (!farther) {
        nearLo_ = lo, nearHi_ = hi;
        if (nearRuns_.size() < static_cast<std::size_t>(hi - lo + 1)) nearRuns_.resize(static_cast<std::size_t>(hi - lo + 1));
    }
    const BlockCandidate* first = candidates_.data();
    CandidateSpan* out = near_.data();
    int32_t count = 0;
    const auto add = [&](uint32_t from, uint32_t to) {
        if (from == to) return;
        if (count > 0 && out[count - 1].end() == first + from) {
            out[count - 1] = CandidateSpan(out[count - 1].begin(), first + to);
        } else {
            out[count++] = CandidateSpan(first + from, first + to);
        }
    };
    constexpr uint32_t kNone = 0xffffffffu;  // no run of Near in a row
    for (int32_t r = lo; r <= hi; ++r) {
        const uint32_t begin = rowFirst_[static_cast<std::size_t>(r)], end = rowFirst_[static_cast<std::size_t>(r) + 1];
        std::pair<uint32_t, uint32_t>* kept = farther ? nullptr : &nearRuns_[static_cast<std::size_t>(r - lo)];
        if (kept != nullptr) *kept = {kNone, kNone};
        if (begin == end) continue;
        const double y = rowY0_ + r, gy = std::max(0.0, std::max(y - 0.5 - box.y1, box.y0 - (y + 0.5)));
        if (!whole && gy > reach) continue;
        // Near's run in the row, where it found one (perhaps empty, at the place of its columns),
        // is left out, and the row's run for the farther reach, which holds it, found outwards from it.
        uint32_t inFrom = begin, inTo = begin;
        const bool inner = farther && r >= nearLo_ && r <= nearHi_ && nearRuns_[static_cast<std::size_t>(r - nearLo_)].first != kNone;
        if (inner) std::tie(inFrom, inTo) = nearRuns_[static_cast<std::size_t>(r - nearLo_)];
        uint32_t from = inFrom, to = inTo;
        if (whole) {
            from = begin, to = end;
        } else {
            // The row's owner squares within reach of the box: a run of its columns, the row's
            // candidates being in column order.
            const double across = gy > 0.0 ? std::sqrt(reach * reach - gy * gy) : reach;
            const int32_t x0 = -floorOf(-(box.x0 - across - 0.5)), x1 = floorOf(box.x1 + across + 0.5);
            while (from != begin && first[from - 1].ox >= x0) --from;
            while (from != end && first[from].ox < x0) ++from;
            to = std::max(to, from);
            while (to != end && first[to].ox <= x1) ++to;
        }
        if (kept != nullptr) *kept = {from, to};
        if (inner) {
            add(from, inFrom);
            add(inTo, to);
        } else {
            add(from, to);
        }
    }
    return count;
}

}  // namespace sdfgen
