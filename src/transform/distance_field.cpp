/*
 * Maps destination pixels to source samples and signed distances to byte levels, with the spread
 * as the distance that moves a level by 127.5 from the outline's.
 */
#include <cmath>

#include "sampling.h"
#include "sdfgen/distance_field.h"

namespace sdfgen {

float OutlineLevel(float cutoff) { return static_cast<float>(255.0 * (1.0 - static_cast<double>(cutoff))); }

float ComputeSpread(int32_t sourceWidth, int32_t sourceHeight, float coefficient, int32_t destWidth,
                    int32_t destHeight) {
    if (sourceWidth > sourceHeight) {
        return static_cast<float>(sourceWidth) * coefficient / static_cast<float>(destWidth);
    }
    // Equal source sides also land here, so destHeight decides.
    return static_cast<float>(sourceHeight) * coefficient / static_cast<float>(destHeight);
}

float StartBest(float spread) {
    // A squared distance just above spread²: spread 4 gives 16.25, whose root 4.03 already
    // saturates the level at the default outline.
    return static_cast<float>(static_cast<double>(spread * spread) + 1.0 / static_cast<double>(spread));
}

namespace {

float Level(float distance, float spread, float outline = 127.5f) { return (127.5f * distance) / spread + outline; }

}  // namespace

bool SpreadGivesFiniteLevels(float spread) {
    if (!std::isfinite(spread) || !(spread > 0.0f)) return false;
    const float best = StartBest(spread);
    if (!std::isfinite(best)) return false;
    // Distances found by the search never exceed the start value, so its level is the extreme.
    const float farthest = static_cast<float>(std::sqrt(static_cast<double>(best)));
    return std::isfinite(Level(farthest, spread)) && std::isfinite(Level(-farthest, spread));
}

int32_t SampleCoordinate(int32_t index, int32_t sourceSize, int32_t destSize) {
    // A single sample takes the middle; the division below would be by zero.
    if (destSize == 1) return (sourceSize - 1) / 2;
    return static_cast<int32_t>(static_cast<int64_t>(sourceSize - 1) * index / (destSize - 1));
}

int32_t SampleRow(int32_t row, int32_t sourceHeight, int32_t destHeight) {
    // Counting from the bottom rounds the other way: 8 source rows onto 4 give 0, 3, 5, 7, where
    // SampleCoordinate gives 0, 2, 4, 7.
    return sourceHeight - 1 - SampleCoordinate(destHeight - 1 - row, sourceHeight, destHeight);
}

uint8_t DistanceToLevel(float distance, float spread, float outline) {
    const float v = Level(distance, spread, outline);
    // A NaN level compares false both ways; it maps to 0 rather than to an undefined conversion.
    if (!(v >= 0.0f)) return 0;
    // The cast truncates, so 127.5 becomes 127.
    return static_cast<uint8_t>(Clamp(v, 0.0f, 255.0f));
}

}  // namespace sdfgen
