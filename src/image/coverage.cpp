#include "sdfgen/coverage.h"

#include <new>

namespace sdfgen {

Status CoverageOf(const PictureView& picture, CoverageSource source, CoverageImage& out) {
    if (source == CoverageSource::kAlpha && picture.bytesPerPixel != 4) return Status::kNoAlpha;
    try {
        CoverageImage coverage(picture.width, picture.height);
        const std::size_t bytes = static_cast<std::size_t>(picture.bytesPerPixel);
        for (int32_t y = 0; y < picture.height; ++y) {
            const uint8_t* p = picture.Row(y);
            float* target = coverage.Row(y);
            for (int32_t x = 0; x < picture.width; ++x, p += bytes) {
                // One division of two exact integers, so that a white shape's luma equals its alpha.
                if (source == CoverageSource::kAlpha) {
                    target[x] = static_cast<float>(p[3] / 255.0);
                } else {
                    const int32_t luma = 299 * p[2] + 587 * p[1] + 114 * p[0];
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
