#pragma once

// 8-bit coverage levels: the table that reads them as the sub-pixel mode's floats, the level a
// pixel's coverage is where it is one, and rows of a CompactCoverage filled as levels while they last.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "sdfgen/coverage.h"
#include "sdfgen/subpixel.h"

namespace sdfgen {

// float(level / 255.0) for every level.
struct LevelTable {
    float value[256];
};

// The table, computed by the compiler with the correctly rounded division the run-time one is.
constexpr LevelTable MakeLevelTable() {
    LevelTable table{};
    for (int level = 0; level < 256; ++level) table.value[level] = static_cast<float>(level / 255.0);
    return table;
}
inline constexpr LevelTable kLevelCoverage = MakeLevelTable();

// Coverage of pixel (x, y) of a view of either kind: one load more for levels, one branch that
// never changes within a call.
inline float CoverageAt(const CoverageView& view, int32_t x, int32_t y) {
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(y) * view.stride;
    return view.levels ? kLevelCoverage.value[view.levels[row + static_cast<std::ptrdiff_t>(x) * view.step]]
                       : view.data[row + x];
}

// Reads of a view of values, for loops compiled once per kind of view: a branch and a table load
// in every read of the fits' windows cost 3 % of a 30² glyph's field.
struct ValueReader {
    explicit ValueReader(const CoverageView& view) : data(view.data), stride(view.stride) {}
    float operator()(int32_t x, int32_t y) const { return data[static_cast<std::ptrdiff_t>(y) * stride + x]; }
    const float* Row(int32_t y) const { return data + static_cast<std::ptrdiff_t>(y) * stride; }
    const float* data;
    std::ptrdiff_t stride;
};

// Reads of a view of packed levels (step 1), as the sub-pixel mode holds them.
struct LevelReader {
    explicit LevelReader(const CoverageView& view) : levels(view.levels), stride(view.stride) {}
    float operator()(int32_t x, int32_t y) const { return kLevelCoverage.value[levels[static_cast<std::ptrdiff_t>(y) * stride + x]]; }
    const uint8_t* Row(int32_t y) const { return levels + static_cast<std::ptrdiff_t>(y) * stride; }
    const uint8_t* levels;
    std::ptrdiff_t stride;
};

// f(reader) with the reader of the view's kind.
template <typename F>
void WithReader(const CoverageView& view, const F& f) {
    if (view.levels) {
        f(LevelReader(view));
    } else {
        f(ValueReader(view));
    }
}

// Copies `count` levels from `from`, `step` bytes apart, to `to`: a plain copy for step 1, so that
// the tests on the run that follow vectorise.
inline void GatherLevels(const uint8_t* from, std::ptrdiff_t step, int32_t count, uint8_t* to) {
    if (step == 1) {
        std::memcpy(to, from, static_cast<std::size_t>(count));
        return;
    }
    for (int32_t k = 0; k < count; ++k) to[k] = from[k * step];
}

// The levels of a view of levels packed into `out`, levels of the same size.
inline void PackLevels(const CoverageView& levels, CompactCoverage& out) {
    for (int32_t y = 0; y < levels.height; ++y) {
        GatherLevels(levels.levels + static_cast<std::ptrdiff_t>(y) * levels.stride, levels.step, levels.width, out.LevelRow(y));
    }
}

// The view with its levels packed (step 1) into `packed`, which must outlive the result, where
// they are a picture's channel; else the view itself. Reading every level through a step cost
// more than this copy: 4 % of a 30² glyph's field at step 4, where the copy takes 0.2 %.
inline CoverageView PackedLevels(const CoverageView& view, std::vector<uint8_t>& packed) {
    if (!view.levels || view.step == 1) return view;
    packed.resize(static_cast<std::size_t>(view.width) * static_cast<std::size_t>(view.height));
    for (int32_t y = 0; y < view.height; ++y) {
        GatherLevels(view.levels + static_cast<std::ptrdiff_t>(y) * view.stride, view.step, view.width,
                     packed.data() + static_cast<std::ptrdiff_t>(y) * view.width);
    }
    return {nullptr, view.width, view.height, view.width, packed.data(), 1};
}

// The level whose coverage is exactly luma1000 × alpha / (1000 × 255 × 255), −1 where none is:
// both are one correctly rounded quotient of the same rational number, so that level's table
// entry equals LumaCoverage8 of these, bit for bit.
inline int32_t LevelOf(int64_t luma1000, uint32_t alpha) {
    const int64_t scaled = luma1000 * alpha;
    const int64_t level = scaled / 255000;
    return level * 255000 == scaled ? static_cast<int32_t>(level) : -1;
}

// Row y of `out`: level(x) of each pixel while `out` holds levels and every pixel has one (≥ 0),
// else value(x); the first pixel without a level turns `out` into values, the rows before
// keeping their coverage. Throws std::bad_alloc when memory runs out.
template <typename Level, typename Value>
void PutCoverageRow(CompactCoverage& out, int32_t y, const Level& level, const Value& value) {
    const int32_t w = out.Width();
    if (out.HasLevels()) {
        uint8_t* row = out.LevelRow(y);
        int32_t x = 0;
        for (int32_t l; x < w && (l = level(x)) >= 0; ++x) row[x] = static_cast<uint8_t>(l);
        if (x == w) return;
        out.ToValues();
    }
    float* row = out.ValueRow(y);
    for (int32_t x = 0; x < w; ++x) row[x] = value(x);
}

// The coverage make(CompactCoverage&) reads, as values into `out` where it answers kOk, else
// `out` unchanged; make's status, or kOutOfMemory.
template <typename Make>
Status AsValues(CoverageImage& out, const Make& make) try {
    CompactCoverage coverage;
    const Status made = make(coverage);
    if (made == Status::kOk) out = coverage.TakeValues();
    return made;
} catch (const std::bad_alloc&) {
    return Status::kOutOfMemory;
}

}  // namespace sdfgen
