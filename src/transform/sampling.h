#pragma once

// The steps every way of making the default field shares: which source pixel each destination
// pixel samples, where the ring search starts, and the level of a distance.

#include <cstdint>

namespace sdfgen {

// Source column or row sampled by destination column or row `index`, both counted from the same
// end; a destination side of 1 samples the middle of the source.
int32_t SampleCoordinate(int32_t index, int32_t sourceSize, int32_t destSize);

// Source row, counted from the top, sampled by destination row `row` counted from the top:
// SampleCoordinate counted from the bottom, as for pictures stored bottom-up.
int32_t SampleRow(int32_t row, int32_t sourceHeight, int32_t destHeight);

// Squared distance the ring search starts from: R² in single precision plus 1/R in double.
float StartBest(float spread);

// The level of the boundary for a cutoff: 255 × (1 − cutoff), 127.5 for 0.5.
float OutlineLevel(float cutoff);

// Grey level of signed distance `distance`: `outline` (127.5 unless a cutoff moves it) on the
// boundary, 127.5 levels a spread, truncated and clamped to 0..255.
uint8_t DistanceToLevel(float distance, float spread, float outline = 127.5f);

}  // namespace sdfgen
