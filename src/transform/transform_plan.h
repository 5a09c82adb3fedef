#pragma once

// What one call of the transform works out from the sizes and the spread before touching a pixel:
// the search window, its rim and the table of levels, shared by the general and the 16-bit path.
//
// For a pixel p of colour c let D be the squared distance to the nearest pixel of another colour
// anywhere in the image. The ring search with rings 1 ... L (L the last ring its spread allows)
// sees the square window of half-side L around p and ends with
//   best = min(start, the smallest float(e) over pixels of another colour in the window),
// so with K = L + 1:
//   D < K²                  the nearest pixel is inside the window: best = min(start, float(D));
//   float(D) >= start       nothing in the window beats the start value: best = start;
//   otherwise (the rim)     D >= K² while a window pixel off the axes may still count; the few
//                           offsets with K² <= e and float(e) < start are tried one by one.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sampling.h"
#include "sdfgen/distance_field.h"

namespace sdfgen::transform {

// Squared distances in source pixels, exact: images up to 2^31 pixels a side keep them below 2^63.
using Square = uint64_t;

inline Square Sq(int64_t v) {
    const Square a = static_cast<Square>(v < 0 ? -v : v);
    return a * a;
}

inline Square SqU(uint32_t v) { return Square{v} * v; }

// The float the ring search makes of squared distance e.
inline float ToFloat(Square e) { return static_cast<float>(static_cast<int64_t>(e)); }

// The colour of pixel x of a row of 3- or 4-byte pixels; a fourth byte is not part of it. Reads 4
// bytes, which the row slack of every view allows for the last pixel too.
inline uint32_t ColourAt(const uint8_t* row, int32_t x, int32_t bytes) {
    uint32_t v;
    std::memcpy(&v, row + static_cast<std::ptrdiff_t>(x) * bytes, 4);
    return v & 0xFFFFFFu;
}

// A pixel offset of a rim candidate and its squared length.
struct Offset {
    int32_t dx;
    int32_t dy;
    Square square;
};

// Everything one call works out before touching a pixel.
struct Plan {
    int32_t width = 0;
    int32_t height = 0;
    float outline = 127.5f;  // the level of the boundary
    float spread = 0.0f;
    float start = 0.0f;
    int64_t lastRing = 0;
    // Squared distances below inWindow have their nearest pixel inside the search window; those
    // at or above far keep the start value. inWindow < far only when a rim exists.
    Square inWindow = 0;
    Square far = 0;
    // Column and row distances are stored as min(distance, cap), cap² >= far: a capped term
    // stays at or above far, where its exact value no longer matters.
    uint32_t cap = 0;
    std::vector<Offset> rim;  // ascending squared length
    // Two tables of levelCount levels, for non-black pixels and then for black ones: the level
    // of each squared distance below tabulated, and the start level at far when far < levelCount.
    std::vector<uint8_t> levels;
    std::size_t levelCount = 0;
    Square tabulated = 0;
    uint8_t startLevel[2] = {0, 0};

    // The table of levels of non-black (false) or black (true) pixels.
    const uint8_t* Levels(bool black) const { return levels.data() + (black ? levelCount : 0); }
};

// The grey level of a ring search's final best for a pixel of the given colour.
inline uint8_t LevelOf(float best, bool black, float spread, float outline) {
    const float m = static_cast<float>(std::sqrt(static_cast<double>(best)));
    return DistanceToLevel(black ? -m : m, spread, outline);
}

// The plan for a width x height source and this spread; destPixels, the destination's size (0
// for distances), bounds the table of levels, whose boundary level is `outline`.
Plan MakePlan(int32_t width, int32_t height, float spread, int64_t destPixels, float outline = 127.5f);

// The ring search's final best for pixel (x, y) of colour c, from its capped squared distance d.
float BestOf(const Plan& plan, const PictureView& source, Square d, int32_t x, int32_t y, uint32_t c);

}  // namespace sdfgen::transform
