#include "sdfgen/bmp_distance_field.h"

#include <algorithm>
#include <cstring>

namespace sdfgen {

namespace {

// Writes grey row t of levels into file row h - 1 - t of destination as equal blue, green and red
// bytes; a fourth byte is left as it is. In a 24-bit image each pixel but a row's last is one
// 4-byte store whose fourth byte the next pixel overwrites.
void WriteLevels(const GreyImage& levels, BmpImage& destination) {
    const int32_t w = levels.Width(), h = levels.Height();
    const int32_t bytes = destination.GetInfoHeader().biBitCount / 8;
    for (int32_t t = 0; t < h; ++t) {
        const uint8_t* in = levels.Row(t);
        uint8_t* out = destination.RowData(h - 1 - t);
        int32_t j = 0;
        if (bytes == 3) {
            for (; j + 1 < w; ++j) {
                const uint32_t v = in[j] * 0x01010101u;
                std::memcpy(out + static_cast<std::size_t>(j) * 3, &v, 4);
            }
        }
        // The last pixel takes 3 bytes, leaving the row's fill bytes alone.
        for (; j < w; ++j) {
            uint8_t* p = out + static_cast<std::size_t>(j) * bytes;
            p[0] = in[j];
            p[1] = in[j];
            p[2] = in[j];
        }
    }
}

}  // namespace

float FindSignedDistance(const BmpImage& source, int32_t x, int32_t y, float spread) {
    return FindSignedDistance(source.View(), x, source.GetInfoHeader().biHeight - 1 - y, spread);
}

void GenerateDistanceField(const BmpImage& source, float coefficient, BmpImage& destination, unsigned threads) {
    const BITMAPINFOHEADER& d = destination.GetInfoHeader();
    if (d.biWidth <= 0 || d.biHeight <= 0 || !source.HasPixels() || !destination.HasPixels()) return;
    GreyImage levels(d.biWidth, d.biHeight);
    GenerateDistanceField(source.View(), coefficient, levels, threads);
    // On one thread: shared among 15, the whole call took longer still for the 4096 x 4096 glyph
    // (40 against 29 ms, the transform alone 13 ms).
    WriteLevels(levels, destination);
}

std::vector<float> FindSignedDistances(const BmpImage& source, float spread, int32_t destWidth, int32_t destHeight,
                                       unsigned threads) {
    if (!source.HasPixels()) return {};
    std::vector<float> topDown = FindSignedDistances(source.View(), spread, destWidth, destHeight, threads);
    std::vector<float> distances(topDown.size());
    const std::size_t w = static_cast<std::size_t>(destWidth);
    for (int32_t k = 0; k < destHeight && !topDown.empty(); ++k) {
        const float* in = topDown.data() + static_cast<std::size_t>(destHeight - 1 - k) * w;
        std::copy(in, in + w, distances.data() + static_cast<std::size_t>(k) * w);
    }
    return distances;
}

void GenerateDistanceFieldReference(const BmpImage& source, float coefficient, BmpImage& destination,
                                    int32_t firstRow, int32_t rowStep) {
    const BITMAPINFOHEADER& s = source.GetInfoHeader();
    const BITMAPINFOHEADER& d = destination.GetInfoHeader();
    const PictureView view = source.View();
    const float spread = ComputeSpread(s.biWidth, s.biHeight, coefficient, d.biWidth, d.biHeight);
    const int64_t step = rowStep < 1 ? 1 : rowStep;
    for (int64_t row = firstRow < 0 ? 0 : firstRow; row < d.biHeight; row += step) {
        const int32_t i = static_cast<int32_t>(row);
        const int32_t sy = SampleRow(d.biHeight - 1 - i, s.biHeight, d.biHeight);
        for (int32_t j = 0; j < d.biWidth; ++j) {
            const int32_t sx = SampleCoordinate(j, s.biWidth, d.biWidth);
            const uint8_t level = DistanceToLevel(FindSignedDistance(view, sx, sy, spread), spread);
            destination.SetPixel(j, i, level, level, level);
        }
    }
}

}  // namespace sdfgen
