/*
 * Turns the 54 header bytes of a BMP file into a checked BmpLayout, and a BITMAPINFOHEADER back
 * into such bytes. Both directions go through little-endian byte helpers, so neither struct
 * padding nor the host's byte order matters. Reading stops at the first failed check and fills the
 * layout only after the last one, so callers can size their allocations from it. Writing checks
 * nothing: the header must already hold its final sizes.
 */
#include "bmp_headers.h"

#include <algorithm>
#include <limits>

namespace sdfgen {

namespace {

constexpr uint32_t kInfoHeaderSize = 40;
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Each byte is widened before its shift: as an int, a top byte of 128 or more shifted by 24 would
// not fit.
uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

int32_t ReadI32(const uint8_t* p) { return static_cast<int32_t>(ReadU32(p)); }

void PutU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// Reads no more than the first 54 bytes of data; size is the length of the whole file. LoadBmp
// passes a short head with the real length, the in-memory decoders the same number twice.
Status ReadBmpLayout(const uint8_t* data, std::size_t headSize, uint64_t size, const DecodeOptions& options,
                        BmpLayout& layout) {
    // A file cut inside its headers is not yet a BMP file.
    if (headSize < kBmpHeadersSize || data[0] != 'B' || data[1] != 'M') return Status::kNotBmp;
    BITMAPINFOHEADER h;
    const uint32_t offBits = ReadU32(data + 10);
    h.biSize = ReadU32(data + 14);
    h.biWidth = ReadI32(data + 18);
    h.biHeight = ReadI32(data + 22);
    h.biPlanes = ReadU16(data + 26);
    h.biBitCount = ReadU16(data + 28);
    h.biCompression = ReadU32(data + 30);
    h.biSizeImage = ReadU32(data + 34);
    h.biXPelsPerMeter = ReadI32(data + 38);
    h.biYPelsPerMeter = ReadI32(data + 42);
    h.biClrUsed = ReadU32(data + 46);
    h.biClrImportant = ReadU32(data + 50);

    if (h.biBitCount != 24 && h.biBitCount != 32) return Status::kUnsupportedBitCount;
    if (h.biCompression != 0) return Status::kCompressed;
    // A longer info header is accepted; its fields past the first 40 bytes are ignored.
    if (h.biSize < kInfoHeaderSize) return Status::kHeaderSizeOutOfRange;
    // The smallest int32 has no positive counterpart, so its height could not be stored as a
    // positive one below.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == std::numeric_limits<int32_t>::min()) {
        return Status::kBadDimensions;
    }
    // The pixel array lies after both headers and inside the file.
    if (offBits < 14 + static_cast<uint64_t>(h.biSize) || offBits > size) return Status::kPixelDataMisplaced;

    const int64_t height = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
    const int64_t stride = BmpStride(h.biWidth, h.biBitCount);
    if (stride > kInt32Max || stride * height > kInt32Max) return Status::kTooLarge;
    if (static_cast<uint64_t>(h.biWidth) * static_cast<uint64_t>(height) > options.maxPixels) {
        return Status::kOverPixelLimit;
    }
    // Every row must be present; only the fill bytes at the end of the last row may be missing.
    const uint64_t needed = static_cast<uint64_t>((height - 1) * stride + int64_t{h.biWidth} * (h.biBitCount / 8));
    // Cannot wrap: offBits was checked against size above.
    const uint64_t present = size - offBits;
    // For 3 x 2 pixels at 24 bits the stride is 12 and a row's pixels take 9 bytes: 12 + 9 = 21
    // bytes are enough, though stride x height is 24.
    if (present < needed) return Status::kPixelDataShort;

    h.biHeight = static_cast<int32_t>(height);
    layout.header = h;
    layout.pixelOffset = offBits;
    layout.bytesPresent = std::min<uint64_t>(present, static_cast<uint64_t>(stride * height));
    layout.stride = stride;
    // The sign comes from the file's bytes again, since h.biHeight has been made positive by now.
    layout.topDown = ReadI32(data + 22) < 0;
    return Status::kOk;
}

void WriteBmpHeaders(const BITMAPINFOHEADER& header, uint8_t* out) {
    // Bytes 6 to 9, the reserved fields, are written nowhere below and keep this zero.
    std::fill(out, out + kBmpHeadersSize, uint8_t{0});
    out[0] = 'B';
    out[1] = 'M';
    PutU32(out + 2, header.biSizeImage + static_cast<uint32_t>(kBmpHeadersSize));
    PutU32(out + 10, static_cast<uint32_t>(kBmpHeadersSize));
    PutU32(out + 14, header.biSize);
    PutU32(out + 18, static_cast<uint32_t>(header.biWidth));
    PutU32(out + 22, static_cast<uint32_t>(header.biHeight));
    PutU16(out + 26, header.biPlanes);
    PutU16(out + 28, header.biBitCount);
    PutU32(out + 30, header.biCompression);
    PutU32(out + 34, header.biSizeImage);
    PutU32(out + 38, static_cast<uint32_t>(header.biXPelsPerMeter));
    PutU32(out + 42, static_cast<uint32_t>(header.biYPelsPerMeter));
    PutU32(out + 46, header.biClrUsed);
    PutU32(out + 50, header.biClrImportant);
}

}  // namespace sdfgen
