#pragma once

#include <cstdint>
#include <vector>

#include "sdfgen/bmp_image.h"

using sdfgen::BITMAPINFOHEADER;
using sdfgen::BmpImage;

// low if value < low, else high if high < value, else value.
template <typename T>
T Clamp(T value, T low, T high) {
    return value < low ? low : (high < value ? high : value);
}

// The spread in source pixels: the coefficient in destination pixels along the source's longer
// side (its height when both are equal), converted into source pixels.
float ComputeSpread(int32_t sourceWidth, int32_t sourceHeight, float coefficient, int32_t destWidth,
                    int32_t destHeight);

// True when every level the transform can produce for this spread is a finite number.
bool SpreadGivesFiniteLevels(float spread);

// Source column or row sampled by destination column or row `index`; a destination side of 1
// samples the middle of the source.
int32_t SampleCoordinate(int32_t index, int32_t sourceSize, int32_t destSize);

// Squared distance the ring search starts from: R² in single precision plus 1/R in double.
float StartBest(float spread);

// Grey level of signed distance `distance`: 127.5 on the boundary, truncated and clamped to 0..255.
uint8_t DistanceToLevel(float distance, float spread);

// Signed distance from source pixel (x, y) to the nearest pixel of another colour, found by a
// ring search limited by the spread: positive for a non-black pixel, negative for a black one.
float FindSignedDistance(const BmpImage& source, int32_t x, int32_t y, float spread);

// Fills the 24-bit destination with GenerateDistanceFieldReference's bytes on up to `threads` threads (0: all cores).
void GenerateDistanceField(const BmpImage& source, float coefficient, BmpImage& destination, unsigned threads = 0);

// FindSignedDistance for the source pixel each pixel of a destWidth x destHeight destination samples, row 0 first.
std::vector<float> FindSignedDistances(const BmpImage& source, float spread, int32_t destWidth, int32_t destHeight,
                                       unsigned threads = 0);

// One ring search per pixel of destination rows firstRow, firstRow + rowStep, ...; other rows are left as they are.
void GenerateDistanceFieldReference(const BmpImage& source, float coefficient, BmpImage& destination,
                                    int32_t firstRow = 0, int32_t rowStep = 1);
