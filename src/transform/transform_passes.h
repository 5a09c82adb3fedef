#pragma once

// The general passes of the transform, for any cap: distances down the columns, then along each
// sampled row a few neighbouring columns near a boundary and the lower envelope of parabolas
// farther away.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "transform_plan.h"

namespace sdfgen::transform {

// The brute-force search along a row reaches at most this many columns to either side, so
// column distance rows carry this many capped cells beyond each end.
constexpr int32_t kReach = 7;

// Per-thread buffers, one source row wide.
struct Scratch {
    std::vector<uint32_t> colours;
    std::vector<uint32_t> along;  // distance along the row to the nearest pixel of another colour, capped
    std::vector<int32_t> site;    // columns whose parabolas make up the lower envelope
    std::vector<int32_t> from;    // first column where each of them is the lowest
    std::vector<Square> height;   // their squared column distances
    std::vector<uint32_t> run;    // column pass counters

    // Buffers for rows of `width` pixels.
    explicit Scratch(int32_t width);
};

// Writes the grey levels of one destination row from the capped squared distances of its
// samples. Holds copies of the plan's figures: kept in a local, they stay in registers while
// bytes are stored.
struct LevelSink {
    const Plan* plan;
    const PictureView* source;
    uint8_t* row;
    Square far;
    Square tabulated;
    const uint8_t* table[2];
    uint8_t start[2];

    LevelSink(const Plan& p, const PictureView& s, uint8_t* r)
        : plan(&p), source(&s), row(r), far(p.far), tabulated(p.tabulated), table{p.Levels(false), p.Levels(true)},
          start{p.startLevel[0], p.startLevel[1]} {}

    void Put(int32_t j, Square d, int32_t x, int32_t y, uint32_t c) const {
        const bool black = c == 0;
        uint8_t level;
        if (d >= far) {
            level = start[black];
        } else if (d < tabulated) {
            level = table[black][d];
        } else {
            level = LevelOf(BestOf(*plan, *source, d, x, y, c), black, plan->spread, plan->outline);
        }
        row[j] = level;
    }
};

// Writes the signed distances of one row of the result.
struct DistanceSink {
    const Plan* plan;
    const PictureView* source;
    float* row;
    void Put(int32_t j, Square d, int32_t x, int32_t y, uint32_t c) const {
        const float m = static_cast<float>(std::sqrt(static_cast<double>(BestOf(*plan, *source, d, x, y, c))));
        row[j] = c == 0 ? -m : m;
    }
};

// Distances down each column of [x0, x1) to the nearest pixel of another colour than the
// pixel's own, capped, for the source rows top ... bottom that have a slot (slotOf[y - top]
// >= 0), stored into the padded rows of column, stride cells apart.
void ColumnPass(const PictureView& source, const Plan& plan, const int32_t* slotOf, int32_t top, int32_t bottom,
                uint32_t* column, std::size_t stride, int32_t x0, int32_t x1, std::vector<uint32_t>& run);

// Hands sink the squared distances, capped at far, of the sampled columns xs of source row y,
// given the capped column distances of that row (with kReach capped cells beyond each end).
// Made for LevelSink and DistanceSink.
template <typename Sink>
void RowPass(const PictureView& source, const Plan& plan, const uint32_t* column, const std::vector<int32_t>& xs,
             int32_t y, Scratch& scratch, const Sink& sink);

}  // namespace sdfgen::transform
