/*
 * Turns an image black and white in place: one loop asks a predicate about each pixel, then
 * overwrites that same pixel, so no decision sees another's result.
 */
#include "binarize.h"

#include <cstdint>

namespace {

template <typename Inside>
void Binarize(BmpImage& image, Inside inside) {
    const BITMAPINFOHEADER& info = image.GetInfoHeader();
    for (int32_t y = 0; y < info.biHeight; ++y) {
        for (int32_t x = 0; x < info.biWidth; ++x) {
            const uint8_t level = inside(x, y) ? 255 : 0;
            image.SetPixel(x, y, level, level, level);
        }
    }
}

}  // namespace

void BinarizeByLuminance(BmpImage& image, int threshold) {
    Binarize(image, [&](int32_t x, int32_t y) {
        const int32_t c = image.GetPixel(x, y);
        // The weights sum to 1000: pure green gives 587 * 255 = 149685, white at threshold 149 and
        // black at 150.
        const int64_t luminance = 299 * ((c >> 16) & 0xFF) + 587 * ((c >> 8) & 0xFF) + 114 * (c & 0xFF);
        return luminance >= 1000 * int64_t{threshold};
    });
}

void BinarizeByAlpha(BmpImage& image, int threshold) {
    Binarize(image, [&](int32_t x, int32_t y) { return image.GetAlpha(x, y) >= threshold; });
}
