#include "sdfgen/bmp_distance_field.h"
#include "transform/sampling.h"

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
    // An empty view is how a destination without a 24- or 32-bit array of its size shows.
    if (destination.View().Empty()) return;
    GreyImage levels(d.biWidth, d.biHeight);
    if (GenerateDistanceField(source.View(), coefficient, levels, threads) != Status::kOk) return;
    // On one thread: shared among 15, the whole call took longer still for the 4096 x 4096 glyph
    // (40 against 29 ms, the transform alone 13 ms).
    WriteLevels(levels, destination);
}

std::vector<float> FindSignedDistances(const BmpImage& source, float spread, int32_t destWidth, int32_t destHeight,
                                       unsigned threads) {
    if (destWidth <= 0 || destHeight <= 0) return {};
    std::vector<float> distances(static_cast<std::size_t>(destWidth) * static_cast<std::size_t>(destHeight));
    // File row 0 first: the view's rows run bottom-up.
    const DistanceView bottomUp{distances.data() + (distances.size() - static_cast<std::size_t>(destWidth)), destWidth,
                                destHeight, -static_cast<std::ptrdiff_t>(destWidth)};
    if (FindSignedDistances(source.View(), spread, bottomUp, threads) != Status::kOk) return {};
    return distances;
}

void GenerateDistanceFieldReference(const BmpImage& source, float coefficient, BmpImage& destination,
                                    int32_t firstRow, int32_t rowStep) {
    const BITMAPINFOHEADER& s = source.GetInfoHeader();
    const BITMAPINFOHEADER& d = destination.GetInfoHeader();
    const PictureView view = source.View();
    if (view.Empty() || destination.View().Empty()) return;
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
