// Temporary: GenerateDistanceField over plain pictures by way of the BmpImage transform, until
// the transform reads pictures itself. Copies the source and the levels once each.

#include <cstring>

#include "distance_field.h"
#include "sdfgen/bmp_image.h"
#include "sdfgen/distance_field.h"

namespace sdfgen {

void GenerateDistanceField(const PictureView& source, float coefficient, GreyImage& destination, unsigned threads) {
    if (source.Empty() || destination.Width() <= 0 || destination.Height() <= 0) return;
    BmpImage bmp;
    bmp.Setup(source.width, source.height, static_cast<uint16_t>(source.bytesPerPixel * 8));
    if (!bmp.Allocate()) return;
    const std::size_t rowBytes = static_cast<std::size_t>(source.width) * static_cast<std::size_t>(source.bytesPerPixel);
    for (int32_t y = 0; y < source.height; ++y) std::memcpy(bmp.RowData(source.height - 1 - y), source.Row(y), rowBytes);
    BmpImage field;
    field.Setup(destination.Width(), destination.Height(), 24);
    if (!field.Allocate()) return;
    ::GenerateDistanceField(bmp, coefficient, field, threads);
    for (int32_t y = 0; y < destination.Height(); ++y) {
        const uint8_t* p = field.RowData(destination.Height() - 1 - y);
        uint8_t* out = destination.Row(y);
        for (int32_t x = 0; x < destination.Width(); ++x) out[x] = p[3 * static_cast<std::size_t>(x)];
    }
}

}  // namespace sdfgen
