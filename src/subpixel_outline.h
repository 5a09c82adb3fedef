#pragma once

// The outline the sub-pixel mode measures to: one straight piece fitted in each partly covered
// pixel, and the shared side of each exactly full pixel beside an exactly empty one.

#include <cstdint>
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

// Segments grouped by owner pixel, rows top-down.
struct Outline {
    int32_t width = 0;
    int32_t height = 0;
    // Pixel i (= y × width + x) owns segments first[i] ... first[i + 1] − 1; width × height + 1 entries.
    std::vector<int32_t> first;
    std::vector<OutlineSegment> segments;
    // lines[k] is the line segment k lies on when its owner is partly covered; unused otherwise.
    std::vector<EdgeLine> lines;
    // The coverages clamped to 0 ... 1 (NaN as 0), packed rows.
    std::vector<float> coverage;

    // True when pixel i owns a segment.
    bool Owns(int64_t i) const { return first[i + 1] > first[i]; }
    // True when the sample point at offset (ex, ey) from pixel (x, y)'s centre, both within 1/2,
    // is inside: by the pixel's line when it is partly covered, else by coverage ≥ 1/2.
    bool Inside(int32_t x, int32_t y, float ex, float ey) const;
};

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

// Fits the outline of a coverage image on up to `threads` threads; the same for any count.
Outline BuildOutline(const CoverageView& coverage, unsigned threads);

}  // namespace sdfgen
