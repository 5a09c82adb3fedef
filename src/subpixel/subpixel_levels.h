#pragma once

// The sub-pixel field's levels of its distances, several at a time: SubpixelLevel8's and
// Level16's formula, the same bytes.

#include <cstdint>

namespace sdfgen {

// base + scale × d / spread, 0 where not above 0, top where at least top, else truncated: with
// full = 255 or 65535, base = full × (1 − cutoff) + 0.5, scale = full / 2 and top = full.
struct LevelFormula {
    double base, scale, top;
    float spread;

    // The formula of `bits` (8 or 16) levels at this spread and cutoff.
    static LevelFormula Of(int bits, float spread, float cutoff);

    // The level of one distance.
    double Truncated(float d) const {
        const double up = base + scale * static_cast<double>(d) / static_cast<double>(spread);
        return !(up > 0.0) ? 0.0 : (up >= top ? top : up);
    }
};

// The levels of d[0 ... count − 1] into out, eight at a time in SSE2 where the build has it.
void LevelsOf(const float* d, int32_t count, const LevelFormula& f, uint8_t* out);
void LevelsOf(const float* d, int32_t count, const LevelFormula& f, uint16_t* out);

}  // namespace sdfgen
