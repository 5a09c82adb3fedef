#pragma once

// What DecodeBmp and BmpImage share: the reading of a file's headers and the writing of ours.

#include <cstddef>
#include <cstdint>

#include "sdfgen/bmp_image.h"

namespace sdfgen {

// Row stride in 64 bits, so that hostile widths can be checked before they are stored.
inline int64_t BmpStride(int64_t width, int64_t bitCount) { return ((bitCount * width) / 8 + 3) & ~int64_t{3}; }

// Where the pixel rows of a file start, how many of their bytes the file holds, and their order.
struct BmpLayout {
    BITMAPINFOHEADER header;  // as in the file, but for a positive biHeight
    uint32_t pixelOffset = 0;
    uint64_t bytesPresent = 0;  // at most stride x height
    int64_t stride = 0;
    bool topDown = false;
};

// Checks everything the first `headSize` bytes of a file (54 are enough) and its size decide, in
// the order of Status's BMP reasons, before anything is allocated.
Status ReadBmpLayout(const uint8_t* head, std::size_t headSize, uint64_t fileSize, const DecodeOptions& options,
                        BmpLayout& layout);

// The 54 bytes of headers of a file with this info header and the pixels right after them.
void WriteBmpHeaders(const BITMAPINFOHEADER& header, uint8_t* out);

}  // namespace sdfgen
