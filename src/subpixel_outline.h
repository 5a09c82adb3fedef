#pragma once

// The outline the sub-pixel mode measures to: one straight piece fitted in each partly covered
// pixel, and the shared side of each exactly full pixel beside an exactly empty one.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "sdfgen/subpixel.h"

namespace sdfgen {

// A piece of outline, in coordinates relative to its owner pixel's centre; both ends lie in the
// owner's closed unit square [-1/2, 1/2]².
struct OutlineSegment {
    float ax, ay, bx, by;
};

// The fitted line of a partly covered pixel, relative to its centre: inside where nx·x + ny·y ≤ offset.
struct EdgeLine {
    float nx, ny, offset;
};

// An allocator whose resize leaves ints unset: the outline writes every entry once, in parallel,
// where zeroing first would cost a serial pass over the whole picture.
template <typename T>
struct UnsetAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UnsetAllocator<U>;
    };
    UnsetAllocator() = default;
    template <typename U>
    UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// Side of the square tiles that record whether they hold an owner pixel.
constexpr int32_t kOutlineTile = 16;

// Segments grouped by owner pixel, with a margin of `pad` empty entries around the image so that
// searches near the border read no bounds.
struct Outline {
    int32_t width = 0;
    int32_t height = 0;
    int32_t pad = 0;
    std::ptrdiff_t stride = 0;  // entries from a row to the next: width + 2 × pad
    // Per pixel, margin included: −1 for a pixel without segments, else (index of its first segment
    // among its row's) × 8 + their count (1 ... 4).
    std::vector<int32_t, UnsetAllocator<int32_t>> entries;
    std::vector<int64_t> rowStart;  // the first segment of each image row
    std::vector<OutlineSegment> segments;
    // lines[k] is the line segment k lies on when its owner is partly covered; unused otherwise.
    std::vector<EdgeLine> lines;
    std::vector<uint8_t> tileOwns;  // per tile, rows of ceil(width / kOutlineTile): 1 when it holds an owner
    int32_t tilesWide = 0;
    int32_t tilesHigh = 0;
    CoverageView coverage;

    // The entry of pixel (x, y); x and y may reach `pad` outside the image.
    const int32_t* Entry(int32_t x, int32_t y) const {
        return entries.data() + (static_cast<std::ptrdiff_t>(y) + pad) * stride + (x + pad);
    }
    // The first segment of an owner pixel in row y with entry e ≥ 0.
    const OutlineSegment* SegmentsOf(int32_t y, int32_t e) const {
        return segments.data() + rowStart[static_cast<std::size_t>(y)] + (e >> 3);
    }
    // True when the sample point at offset (ex, ey) from pixel (x, y)'s centre, both within 1/2,
    // is inside: by the pixel's line when it is partly covered, else by coverage ≥ 1/2.
    bool Inside(int32_t x, int32_t y, float ex, float ey) const;
};

// Coverage clamped to 0 ... 1, NaN as 0.
inline float CleanCoverage(float c) { return c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f; }

// Area of the unit square centred on the origin where nx·x + ny·y ≤ offset, for a unit normal.
double CoveredArea(double nx, double ny, double offset);

// The offset at which CoveredArea(nx, ny, offset) equals `area`, for 0 < area < 1.
double OffsetForArea(double nx, double ny, double area);

// Squared distance from (px, py) to segment s, in the same coordinates.
inline float SegmentDistanceSquared(const OutlineSegment& s, float px, float py) {
    const float abx = s.bx - s.ax, aby = s.by - s.ay;
    const float apx = px - s.ax, apy = py - s.ay;
    const float len2 = abx * abx + aby * aby;
    float t = len2 > 0.0f ? (apx * abx + apy * aby) / len2 : 0.0f;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const float dx = apx - t * abx, dy = apy - t * aby;
    return dx * dx + dy * dy;
}

// Fits the outline of a coverage image, with a margin of `pad`, on up to `threads` threads; the
// same for any count. The view must outlive the result.
Outline BuildOutline(const CoverageView& coverage, int32_t pad, unsigned threads);

}  // namespace sdfgen
