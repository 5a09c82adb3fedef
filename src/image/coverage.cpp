/*
 * Reads a picture's alpha or luma into coverage, held as bytes while each pixel's coverage is an
 * exact level out of 255 and as floats once one is not. CoverageOf first asks LevelViewOf whether
 * the wanted bytes already lie in the picture and packs them; otherwise it goes row by row through
 * PutCoverageRow, which may call ToValues midway. The overload for floats runs the same path and
 * ends in TakeValues.
 */
#include "sdfgen/coverage.h"

#include <new>
#include <utility>

#include "image/coverage_levels.h"

namespace sdfgen {

// One size of zero or less makes both 0, so width and height never disagree about emptiness.
CompactCoverage::CompactCoverage(int32_t width, int32_t height, bool levels)
    : width_(width > 0 && height > 0 ? width : 0), height_(width > 0 && height > 0 ? height : 0), held_(levels) {
    if (levels) {
        levels_ = GreyImage(width_, height_);
    } else {
        values_ = CoverageImage(width_, height_);
    }
}

void CompactCoverage::ToValues() {
    if (!held_) return;
    // Filled completely before a member changes: if this allocation throws, the levels are still
    // whole.
    CoverageImage values(width_, height_);
    for (int32_t y = 0; y < height_; ++y) {
        const uint8_t* from = levels_.Row(y);
        float* to = values.Row(y);
        for (int32_t x = 0; x < width_; ++x) to[x] = kLevelCoverage.value[from[x]];
    }
    values_ = std::move(values);
    levels_ = GreyImage();
    held_ = false;
}

CoverageView CompactCoverage::View() const {
    // A non-null levels pointer is what tells readers the kind of view. Either view points into
    // this object's storage, so ToValues invalidates a view of levels.
    if (held_) return {nullptr, width_, height_, width_, levels_.Samples().data(), 1};
    return {values_.Samples().data(), width_, height_, width_};
}

CoverageImage CompactCoverage::TakeValues() {
    ToValues();
    CoverageImage values = std::move(values_);
    *this = CompactCoverage();
    return values;
}

Status CoverageOf(const PictureView& picture, CoverageSource source, CompactCoverage& out) {
    if (CheckView(picture) != Status::kOk) return Status::kInvalidArgument;
    if (source == CoverageSource::kAlpha && !HasAlpha(picture)) return Status::kNoAlpha;
    // `out` is assigned only after the last row, so running out of memory leaves it as it was.
    try {
        CompactCoverage coverage(picture.width, picture.height);
        CoverageView direct;
        if (LevelViewOf(picture, source, direct)) {
            // The bytes themselves, packed: no pixel lacks a level.
            PackLevels(direct, coverage);
            out = std::move(coverage);
            return Status::kOk;
        }
        // Alpha has a level at each pixel, luma only where it is a multiple of 1000: grey 100
        // gives 100000 and level 100, but r 10, g 20, b 30 gives 18150, which is 18.15 levels, so
        // LevelOf answers −1 and the coverage turns to floats.
        const bool alpha = source == CoverageSource::kAlpha;
        for (int32_t y = 0; y < picture.height; ++y) {
            const uint8_t* row = picture.Row(y);
            const auto luma = [&](int32_t x) {
                uint8_t r, g, b;
                ColourOf(picture, row, x, r, g, b);
                return 299 * r + 587 * g + 114 * b;
            };
            // One division of two exact integers, so that a white shape's luma equals its alpha.
            PutCoverageRow(
                coverage, y, [&](int32_t x) { return alpha ? int32_t{AlphaOf(picture, row, x)} : LevelOf(luma(x), 255); },
                [&](int32_t x) {
                    return alpha ? static_cast<float>(AlphaOf(picture, row, x) / 255.0) : static_cast<float>(luma(x) / 255000.0);
                });
        }
        out = std::move(coverage);
        return Status::kOk;
    } catch (const std::bad_alloc&) {
        return Status::kOutOfMemory;
    }
}

Status CoverageOf(const PictureView& picture, CoverageSource source, CoverageImage& out) {
    return AsValues(out, [&](CompactCoverage& coverage) { return CoverageOf(picture, source, coverage); });
}

bool LevelViewOf(const PictureView& picture, CoverageSource source, CoverageView& out) {
    // Views stored bottom up (negative stride) are left to the row loop of CoverageOf.
    if (CheckView(picture) != Status::kOk || picture.stride <= 0) return false;
    int32_t offset = -1;
    if (source == CoverageSource::kAlpha) {
        if (HasAlpha(picture)) offset = picture.layout == PixelLayout::kGreyAlpha ? 1 : 3;
    } else if (picture.layout == PixelLayout::kGrey) {
        // The luma weights add up to 1000, so a grey byte g has luma 1000 g and is its own level.
        offset = 0;
    }
    if (offset < 0) return false;
    out = {nullptr, picture.width, picture.height, picture.stride, picture.top + offset, picture.bytesPerPixel};
    return true;
}

}  // namespace sdfgen
