/*
 * Computes each destination pixel directly from the source: its position is mapped to a source
 * pixel, square rings around that are searched for the nearest pixel of another colour, and the
 * signed distance becomes a grey level. The same spread limits the search and scales the level, so
 * both steps must be given the same value. The source is only read and no result depends on
 * another.
 */
#include "distance_field.h"

#include <cmath>

// The longer side decides, and a square uses its height: 1024 x 512 with coefficient 1 and a
// destination width of 64 gives 16.
float ComputeSpread(int32_t sourceWidth, int32_t sourceHeight, float coefficient, int32_t destWidth,
                    int32_t destHeight) {
    if (sourceWidth > sourceHeight) {
        return static_cast<float>(sourceWidth) * coefficient / static_cast<float>(destWidth);
    }
    return static_cast<float>(sourceHeight) * coefficient / static_cast<float>(destHeight);
}

// The squared distance a search starts from, slightly above the square of spread: 4 gives 16.25.
float StartBest(float spread) {
    return static_cast<float>(static_cast<double>(spread * spread) + 1.0 / static_cast<double>(spread));
}

namespace {

// Distance 0 lands on 127.5, and -spread and +spread on 0 and 255.
float Level(float distance, float spread) { return (127.5f * distance) / spread + 127.5f; }

}  // namespace

bool SpreadGivesFiniteLevels(float spread) {
    if (!std::isfinite(spread) || !(spread > 0.0f)) return false;
    const float best = StartBest(spread);
    // A finite spread can still fail here: a huge one overflows when squared, a tiny one through 1
    // / spread.
    if (!std::isfinite(best)) return false;
    // Distances found by the search never exceed the start value, so its level is the extreme.
    const float farthest = static_cast<float>(std::sqrt(static_cast<double>(best)));
    return std::isfinite(Level(farthest, spread)) && std::isfinite(Level(-farthest, spread));
}

// Maps the first and last index onto the first and last source pixel: 100 pixels sampled at 4
// places give 0, 33, 66 and 99. A single sample takes the middle, which also avoids dividing by
// zero.
int32_t SampleCoordinate(int32_t index, int32_t sourceSize, int32_t destSize) {
    if (destSize == 1) return (sourceSize - 1) / 2;
    return static_cast<int32_t>(static_cast<int64_t>(sourceSize - 1) * index / (destSize - 1));
}

uint8_t DistanceToLevel(float distance, float spread) {
    const float v = Level(distance, spread);
    // A NaN level compares false both ways; it maps to 0 rather than to an undefined conversion.
    if (!(v >= 0.0f)) return 0;
    // The conversion drops the fraction, so distance 0 gives 127.
    return static_cast<uint8_t>(Clamp(v, 0.0f, 255.0f));
}

// Ring r holds nothing nearer than r, so the search ends once r * r reaches the best square. The
// first hit need not be the nearest: a corner of ring 3 has square 18, so ring 4, starting at 16,
// is still searched if spread allows. With no hit, the start value decides the result.
float FindSignedDistance(const BmpImage& source, int32_t x, int32_t y, float spread) {
    const int32_t w = source.GetInfoHeader().biWidth;
    const int32_t h = source.GetInfoHeader().biHeight;
    const int32_t c = source.GetPixel(x, y);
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
        // Clamping shortens sides that stick out of the image. A side wholly outside would land on
        // the border instead, which the four flags keep from being examined.
        const int32_t left = static_cast<int32_t>(Clamp<int64_t>(x - r, 0, w - 1));
        const int32_t right = static_cast<int32_t>(Clamp<int64_t>(x + r, 0, w - 1));
        const int32_t top = static_cast<int32_t>(Clamp<int64_t>(y - r, 0, h - 1));
        const int32_t bottom = static_cast<int32_t>(Clamp<int64_t>(y + r, 0, h - 1));
        auto examine = [&](int32_t p, int32_t q) {
            if (source.GetPixel(p, q) == c) return;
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
    const float m = static_cast<float>(std::sqrt(static_cast<double>(best)));
    // Black pixels get negative distances, all others positive ones.
    return c == 0 ? -m : m;
}

void GenerateDistanceFieldReference(const BmpImage& source, float coefficient, BmpImage& destination,
                                    int32_t firstRow, int32_t rowStep) {
    const BITMAPINFOHEADER& s = source.GetInfoHeader();
    const BITMAPINFOHEADER& d = destination.GetInfoHeader();
    const float spread = ComputeSpread(s.biWidth, s.biHeight, coefficient, d.biWidth, d.biHeight);
    // A step below 1 would never end the loop, and 64-bit rows cannot overflow when it is added.
    // Start 1 with step 4 fills rows 1, 5, 9 and so on, so several calls can share an image.
    const int64_t step = rowStep < 1 ? 1 : rowStep;
    for (int64_t row = firstRow < 0 ? 0 : firstRow; row < d.biHeight; row += step) {
        const int32_t i = static_cast<int32_t>(row);
        const int32_t sy = SampleCoordinate(i, s.biHeight, d.biHeight);
        for (int32_t j = 0; j < d.biWidth; ++j) {
            const int32_t sx = SampleCoordinate(j, s.biWidth, d.biWidth);
            const uint8_t level = DistanceToLevel(FindSignedDistance(source, sx, sy, spread), spread);
            destination.SetPixel(j, i, level, level, level);
        }
    }
}
