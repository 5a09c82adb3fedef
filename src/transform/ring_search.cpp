// The plain per-pixel ring search: the definition of the result, which the transform matches byte
// for byte.

#include <cmath>

#include "image/field_checks.h"
#include "sampling.h"
#include "sdfgen/distance_field.h"

namespace sdfgen {

namespace {

// Packed colour (red << 16) | (green << 8) | blue of pixel (x, y), in any layout.
int32_t ColourAt(const PictureView& source, int32_t x, int32_t y) {
    uint8_t r, g, b;
    ColourOf(source, source.Row(y), x, r, g, b);
    return (r << 16) | (g << 8) | b;
}

}  // namespace

// Walks square rings of growing radius r around (x, y), keeping in best the smallest squared
// distance to a pixel of another colour than c. The result is negative where the pixel's own
// packed colour is 0, and NAN for a view that fails its check or a position outside the image.
float FindSignedDistance(const PictureView& source, int32_t x, int32_t y, float spread) {
    if (CheckView(source) != Status::kOk || x < 0 || y < 0 || x >= source.width || y >= source.height) return NAN;
    const int32_t w = source.width;
    const int32_t h = source.height;
    const int32_t c = ColourAt(source, x, y);
    // A hit does not end the search, since ring r holds squared distances from r * r at its side
    // centres to 2 * r * r at its corners. After a corner hit at (3, 3), best is 18, so ring 4 is
    // still searched and may give 16; ring 5 starts at 25 and is not.
    float best = StartBest(spread);
    // 64-bit ring numbers and squares give the 32-bit results wherever those are defined and
    // stay exact beyond them.
    for (int64_t r = 1; static_cast<float>(r) < spread && static_cast<float>(r * r) < best; ++r) {
        const bool hasBottom = y + r <= h - 1;
        const bool hasTop = y - r >= 0;
        const bool hasRight = x + r <= w - 1;
        const bool hasLeft = x - r >= 0;
        // Once every side lies outside the image no later ring examines anything.
        if (!hasBottom && !hasTop && !hasRight && !hasLeft) break;
        // Clamping trims each side to the image; the has flags skip a side that lies wholly
        // outside, so a clamped edge never stands in for it. Corners are examined twice, which a
        // minimum tolerates.
        const int32_t left = static_cast<int32_t>(Clamp<int64_t>(x - r, 0, w - 1));
        const int32_t right = static_cast<int32_t>(Clamp<int64_t>(x + r, 0, w - 1));
        const int32_t top = static_cast<int32_t>(Clamp<int64_t>(y - r, 0, h - 1));
        const int32_t bottom = static_cast<int32_t>(Clamp<int64_t>(y + r, 0, h - 1));
        auto examine = [&](int32_t p, int32_t q) {
            if (ColourAt(source, p, q) == c) return;
            const int64_t dx = p - x;
            const int64_t dy = q - y;
            const float e = static_cast<float>(dx * dx + dy * dy);
            if (e < best) best = e;
        };
        if (hasBottom) {
            for (int32_t s = left; s <= right; ++s) examine(s, bottom);
        }
        if (hasTop) {
            for (int32_t s = left; s <= right; ++s) examine(s, top);
        }
        if (hasRight) {
            for (int32_t t = top; t <= bottom; ++t) examine(right, t);
        }
        if (hasLeft) {
            for (int32_t t = top; t <= bottom; ++t) examine(left, t);
        }
    }
    // If no ring met another colour, best is still the start value and its root is returned.
    const float m = static_cast<float>(std::sqrt(static_cast<double>(best)));
    return c == 0 ? -m : m;
}

Status GenerateDistanceFieldReference(const PictureView& source, float coefficient, GreyImage& destination,
                                      int32_t firstRow, int32_t rowStep, float cutoff) {
    if (const Status checked = CheckFieldRequest(source, destination.View()); checked != Status::kOk) return checked;
    if (!UsableCutoff(cutoff)) return Status::kInvalidArgument;
    const float outline = OutlineLevel(cutoff);
    const int32_t dw = destination.Width(), dh = destination.Height();
    const float spread = ComputeSpread(source.width, source.height, coefficient, dw, dh);
    if (!SpreadGivesFiniteLevels(spread)) return Status::kInvalidArgument;
    const int64_t step = rowStep < 1 ? 1 : rowStep;
    // Rows between steps keep their old contents: firstRow 3 and rowStep 4 with 10 rows write rows
    // 3 and 7. The 64-bit counter cannot overflow when a large step passes the last row.
    for (int64_t row = firstRow < 0 ? 0 : firstRow; row < dh; row += step) {
        const int32_t t = static_cast<int32_t>(row);
        const int32_t sy = SampleRow(t, source.height, dh);
        uint8_t* out = destination.Row(t);
        for (int32_t j = 0; j < dw; ++j) {
            const int32_t sx = SampleCoordinate(j, source.width, dw);
            out[j] = DistanceToLevel(FindSignedDistance(source, sx, sy, spread), spread, outline);
        }
    }
    return Status::kOk;
}

}  // namespace sdfgen
