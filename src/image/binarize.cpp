#include "sdfgen/binarize.h"

#include <cstdint>

namespace sdfgen {

namespace {

// Writes 255 or 0 into blue, green and red of every pixel as `inside` decides from its bytes.
template <int kBytes, typename Inside>
void Binarize(Picture& picture, Inside inside) {
    const int32_t width = picture.Width();
    for (int32_t y = 0; y < picture.Height(); ++y) {
        uint8_t* p = picture.Row(y);
        for (int32_t x = 0; x < width; ++x, p += kBytes) {
            const uint8_t level = inside(p) ? 255 : 0;
            p[0] = p[1] = p[2] = level;
        }
    }
}

}  // namespace

void BinarizeByLuminance(Picture& picture, int threshold) {
    // Thresholds past 0 ... 256 give what 0 and 256 give (all white, all black) without overflow.
    const int32_t bound = 1000 * (threshold < 0 ? 0 : threshold > 256 ? 256 : threshold);
    // 299 R + 587 G + 114 B is at most 255000: exact in 32 bits.
    auto inside = [bound](const uint8_t* p) { return 114 * p[0] + 587 * p[1] + 299 * p[2] >= bound; };
    if (picture.BytesPerPixel() == 4) {
        Binarize<4>(picture, inside);
    } else {
        Binarize<3>(picture, inside);
    }
}

void BinarizeByAlpha(Picture& picture, int threshold) {
    if (picture.BytesPerPixel() != 4) return;
    Binarize<4>(picture, [threshold](const uint8_t* p) { return p[3] >= threshold; });
}

}  // namespace sdfgen
