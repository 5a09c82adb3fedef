#include "sdfgen/coverage.h"

#include <new>

namespace sdfgen {

Status CoverageOf(const PictureView& picture, CoverageSource source, CoverageImage& out) {
    if (CheckView(picture) != Status::kOk) return Status::kInvalidArgument;
    if (source == CoverageSource::kAlpha && !HasAlpha(picture)) return Status::kNoAlpha;
    try {
        CoverageImage coverage(picture.width, picture.height);
        for (int32_t y = 0; y < picture.height; ++y) {
            const uint8_t* row = picture.Row(y);
            float* target = coverage.Row(y);
            for (int32_t x = 0; x < picture.width; ++x) {
                // One division of two exact integers, so that a white shape's luma equals its alpha.
                if (source == CoverageSource::kAlpha) {
                    target[x] = static_cast<float>(AlphaOf(picture, row, x) / 255.0);
                } else {
                    uint8_t r, g, b;
                    ColourOf(picture, row, x, r, g, b);
                    const int32_t luma = 299 * r + 587 * g + 114 * b;
                    target[x] = static_cast<float>(luma / 255000.0);
                }
            }
        }
        out = std::move(coverage);
        return Status::kOk;
    } catch (const std::bad_alloc&) {
        return Status::kOutOfMemory;
    }
}

}  // namespace sdfgen
