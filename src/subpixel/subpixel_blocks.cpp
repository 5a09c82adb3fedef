// The block search's cell map, its candidate lists, and the four-lane segment tests.

#include "subpixel_blocks.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/simd.h"

#if SDFGEN_SSE2
#include <emmintrin.h>
#endif

namespace sdfgen {

void BlockCandidates::Clear() {
    ox.clear(), oy.clear(), ax.clear(), ay.clear(), abx.clear(), aby.clear(), len2.clear(), segments.clear();
}

void BlockCandidates::Add(const OutlineSegment& s, int32_t x, int32_t y) {
    const float dx = s.bx - s.ax, dy = s.by - s.ay;
    ox.push_back(x), oy.push_back(y), ax.push_back(s.ax), ay.push_back(s.ay);
    abx.push_back(dx), aby.push_back(dy), len2.push_back(dx * dx + dy * dy);
    segments.push_back(s);
}

void LeastSquaredDistancesPlain(const BlockCandidates& c, const int32_t* cx, const float* ex, int32_t cy, float ey,
                                float start, float* out) {
    for (int l = 0; l < 4; ++l) {
        float best = start;
        for (std::size_t k = 0; k < c.Size(); ++k) {
            best = std::min(best, SegmentDistanceSquared(c.segments[k], ex[l] - static_cast<float>(c.ox[k] - cx[l]),
                                                         ey - static_cast<float>(c.oy[k] - cy)));
        }
        out[l] = best;
    }
}

void LeastSquaredDistances(const BlockCandidates& c, const int32_t* cx, const float* ex, int32_t cy, float ey, float start,
                           float* out) {
#if SDFGEN_SSE2
    // SegmentDistanceSquared's operations in its order, four points a lane each: baseline x86-64
    // has no fused multiply-add and divps rounds as divss does, so every lane's floats are the
    // scalar ones. max(t, 0) gives +0 where the scalar clamp keeps −0: t × ab is then ±0, and
    // the squares do not tell them apart.
    const __m128i vcx = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cx));
    const __m128 vex = _mm_loadu_ps(ex), zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    __m128 best = _mm_set1_ps(start);
    for (std::size_t k = 0, n = c.Size(); k < n; ++k) {
        const __m128 px = _mm_sub_ps(vex, _mm_cvtepi32_ps(_mm_sub_epi32(_mm_set1_epi32(c.ox[k]), vcx)));
        const float py = ey - static_cast<float>(c.oy[k] - cy);
        const __m128 abx = _mm_set1_ps(c.abx[k]), aby = _mm_set1_ps(c.aby[k]), len2 = _mm_set1_ps(c.len2[k]);
        const __m128 apx = _mm_sub_ps(px, _mm_set1_ps(c.ax[k])), apy = _mm_set1_ps(py - c.ay[k]);
        const __m128 dot = _mm_add_ps(_mm_mul_ps(apx, abx), _mm_mul_ps(apy, aby));
        __m128 t = _mm_and_ps(_mm_cmpgt_ps(len2, zero), _mm_div_ps(dot, len2));
        t = _mm_min_ps(_mm_max_ps(t, zero), one);
        const __m128 dx = _mm_sub_ps(apx, _mm_mul_ps(t, abx)), dy = _mm_sub_ps(apy, _mm_mul_ps(t, aby));
        // minps(a, b) is a < b ? a : b, as std::min(best, d) is d < best ? d : best.
        best = _mm_min_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), best);
    }
    _mm_storeu_ps(out, best);
#else
    LeastSquaredDistancesPlain(c, cx, ex, cy, ey, start, out);
#endif
}

void BlockSearch::Map(const Outline& o, int32_t ty0, int32_t ty1) {
    const int32_t pad = o.tilePad;
    ty0 = std::max(ty0, -pad), ty1 = std::min(ty1, o.tilesHigh + pad);
    shift_ = pad * kOutlineTile;
    words_ = (o.gridWide * (kOutlineTile / 4) + 63) / 64;
    firstRow_ = (ty0 + pad) * (kOutlineTile / 4);
    rows_ = std::max(0, ty1 - ty0) * (kOutlineTile / 4);
    bits_.assign(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(words_), 0);
    for (int32_t ty = ty0; ty < ty1; ++ty) {
        for (int32_t g = 0; g < o.gridWide; ++g) {
            if (o.tileBlock[static_cast<std::size_t>(ty + pad) * o.gridWide + g] == 0) continue;
            const int32_t* block = o.Block((g - pad) * kOutlineTile, ty * kOutlineTile);
            for (int32_t y = 0; y < kOutlineTile; ++y) {
                uint64_t* row = bits_.data() + static_cast<std::size_t>((ty + pad) * (kOutlineTile / 4) + y / 4 - firstRow_) * words_;
                for (int32_t x = 0; x < kOutlineTile; x += 4) {
                    const int32_t* e = block + y * kOutlineTile + x;
                    // An owner's entry is not negative: the AND of four keeps the sign bit only when none owns.
                    if ((e[0] & e[1] & e[2] & e[3]) >= 0) {
                        const int32_t c = g * (kOutlineTile / 4) + x / 4;
                        row[c / 64] |= uint64_t{1} << (c % 64);
                    }
                }
            }
        }
    }
}

double BlockSearch::Gather(const Outline& o, const BlockBox& box, double limit) {
    candidates_.Clear();
    cells_.clear();
    owners_.clear();
    constexpr double kInHand = 0.01;
    constexpr double kHalfDiagonal = 0.7072;  // above √2 / 2: a segment's points from its owner's centre
    const double none = std::numeric_limits<double>::infinity();
    const double out = limit + kInHand;
    // Owner pixels whose square may come within `out` of the box.
    const int32_t x0 = std::max(0, static_cast<int32_t>(std::ceil(box.x0 - out - 0.5)));
    const int32_t x1 = std::min(o.width - 1, static_cast<int32_t>(std::floor(box.x1 + out + 0.5)));
    const int32_t y0 = std::max(0, static_cast<int32_t>(std::ceil(box.y0 - out - 0.5)));
    const int32_t y1 = std::min(o.height - 1, static_cast<int32_t>(std::floor(box.y1 + out + 0.5)));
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
        if (gy > out) continue;
        for (int32_t w = c0 / 64; w <= c1 / 64; ++w) {
            uint64_t word = row[w];
            if (w == c0 / 64) word &= ~uint64_t{0} << (c0 % 64);
            if (w == c1 / 64 && c1 % 64 != 63) word &= (uint64_t{1} << (c1 % 64 + 1)) - 1;
            for (; word != 0; word &= word - 1) {
                const int32_t c = w * 64 + __builtin_ctzll(word);
                const int32_t cx = c * 4 - shift_;
                const double gx = gap(box.x0, box.x1, std::max(cx, x0), std::min(cx + 3, x1));
                if (gx * gx + gy * gy <= out * out) cells_.emplace_back(gx * gx + gy * gy, r * words_ * 64 + c);
            }
        }
    }
    if (cells_.empty()) return none;
    std::sort(cells_.begin(), cells_.end());
    double bound = none;  // on every point's distance: the farthest point from an owner's centre, plus the half diagonal
    double keep = out;    // owners beyond this cannot be nearest to a point within limit
    for (const auto& [cellGap2, cell] : cells_) {
        if (cellGap2 > keep * keep) break;
        const int32_t r = cell / (words_ * 64), c = cell % (words_ * 64);
        const int32_t cx = c * 4 - shift_, cy = (r + firstRow_) * 4 - shift_;
        const int32_t* block = o.Block(cx, cy);
        for (int32_t y = std::max(cy, y0); y <= std::min(cy + 3, y1); ++y) {
            const int32_t* entries = block + ((y + shift_) % kOutlineTile) * kOutlineTile;
            const double gy = gap(box.y0, box.y1, y, y), fy = std::max(std::abs(box.y0 - y), std::abs(box.y1 - y));
            for (int32_t x = std::max(cx, x0); x <= std::min(cx + 3, x1); ++x) {
                const int32_t e = entries[(x + shift_) % kOutlineTile];
                if (e < 0) continue;
                const double gx = gap(box.x0, box.x1, x, x), g2 = gx * gx + gy * gy;
                if (g2 > keep * keep) continue;
                const double fx = std::max(std::abs(box.x0 - x), std::abs(box.x1 - x));
                const double far = std::sqrt(fx * fx + fy * fy) + kHalfDiagonal;
                if (far < bound) bound = far, keep = std::min(bound, limit) + kInHand;
                owners_.push_back({x, y, e, g2});
            }
        }
    }
    for (const Owner& w : owners_) {
        if (w.gap2 > keep * keep) continue;
        const OutlineSegment* s = o.SegmentsOf(w.y, w.entry);
        for (int32_t k = 0; k < EntryCount(w.entry); ++k) candidates_.Add(s[k], w.x, w.y);
    }
    return candidates_.Size() == 0 ? none : bound;
}

}  // namespace sdfgen
