/*
 * Holds BMP pixels as bottom-up rows in file layout, so that saving only has to put fresh headers
 * in front of the array. Load and Decode take the same path: ReadHeaders validates and allocates,
 * the pixel bytes are copied in, a top-down file is flipped, and only then does the finished image
 * replace the current one, which a refused file therefore leaves unchanged. The header, the pixel
 * array and stride_ must agree, so new dimensions need Allocate before pixels are used.
 */
#include "bmp_image.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <new>

#include "atomic_file.h"

namespace {

constexpr uint32_t kInfoHeaderSize = 40;
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

// Builds the little-endian value from single bytes, so neither the host's byte order nor the
// alignment of p matters: 0x18, 0x00 gives 24.
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Each byte is widened to unsigned before its shift; as a plain int, a high p[3] would be shifted
// into the sign bit.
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

// Row stride in 64 bits, so that hostile widths can be checked before they are stored.
int64_t StrideFor(int64_t width, int64_t bitCount) { return ((bitCount * width) / 8 + 3) & ~int64_t{3}; }

}  // namespace

// Where the pixel rows of a file start, how many of their bytes the file holds, and their order.
struct BmpImage::Layout {
    uint32_t pixelOffset = 0;
    // Less than stride * height when the last row's fill is missing, and never more, so bytes
    // after the pixel array are ignored.
    uint64_t bytesPresent = 0;
    // Taken from a negative biHeight, which is then stored as positive, so this flag is the only
    // record of the order.
    bool topDown = false;
};

BmpImage::BmpImage() : header_() { header_.biPlanes = 1; }

// Changes the header alone; pixels_ and stride_ keep describing the earlier size until Allocate
// succeeds.
void BmpImage::Setup(int32_t width, int32_t height, uint16_t bitCount) {
    header_.biWidth = width;
    header_.biHeight = height;
    header_.biBitCount = bitCount;
}

// An empty size or a zero bit count succeeds without touching pixels_ or stride_; false means that
// a row or the whole array exceeds the signed 32-bit range.
bool BmpImage::Allocate() {
    if (header_.biWidth <= 0 || header_.biHeight <= 0 || header_.biBitCount == 0) return true;
    // Five pixels of 24 bits take 15 bytes, which gives a stride of 16.
    const int64_t stride = StrideFor(header_.biWidth, header_.biBitCount);
    const int64_t size = stride * header_.biHeight;
    if (stride > kInt32Max || size > kInt32Max) return false;
    // The new array comes first, so that a failed allocation (which throws) leaves the image as
    // it was.
    std::vector<uint8_t> fresh(static_cast<std::size_t>(size) + sdfgen::kRowSlack, 0);
    pixels_.swap(fresh);
    UpdateStride();
    // Counts the rows only, not the kRowSlack bytes allocated behind them.
    header_.biSizeImage = static_cast<uint32_t>(size);
    return true;
}

// Starts at the last stored row, the top of the picture, and steps by a negative stride, so the
// view reads top-down without the rows being flipped. Without pixels the view is empty.
sdfgen::PictureView BmpImage::View() const {
    const int32_t width = header_.biWidth, height = header_.biHeight;
    if (!HasPixels() || width <= 0 || height <= 0) return {};
    return {RowData(height - 1), width, height, header_.biBitCount / 8, -static_cast<std::ptrdiff_t>(stride_)};
}

void BmpImage::UpdateStride() { stride_ = static_cast<int32_t>(StrideFor(header_.biWidth, header_.biBitCount)); }

// Coordinates outside the image are reported on standard output and change nothing.
void BmpImage::SetPixel(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b) {
    if (x < 0 || x >= header_.biWidth || y < 0 || y >= header_.biHeight) {
        std::cout << "範囲外アクセスです " << x << " " << y << " " << std::endl;
        return;
    }
    uint8_t* p = pixels_.data() + PixelOffset(x, y);
    // BMP stores blue first. The fourth byte of a 32-bit pixel keeps its value.
    p[0] = b;
    p[1] = g;
    p[2] = r;
}

// Checks everything the first 54 bytes of a file and its size decide, before any allocation;
// on success the header and a zeroed pixel array are in place. Called on a fresh image, which
// the caller discards on failure.
bool BmpImage::ReadHeaders(const uint8_t* head, std::size_t headSize, uint64_t fileSize, Layout& layout) {
    // The size is tested first, because the reads below reach up to byte 53.
    if (headSize < kBmpHeadersSize || head[0] != 'B' || head[1] != 'M') return false;
    BITMAPINFOHEADER h;
    const uint32_t offBits = ReadU32(head + 10);
    h.biSize = ReadU32(head + 14);
    h.biWidth = ReadI32(head + 18);
    h.biHeight = ReadI32(head + 22);
    h.biPlanes = ReadU16(head + 26);
    h.biBitCount = ReadU16(head + 28);
    h.biCompression = ReadU32(head + 30);
    h.biSizeImage = ReadU32(head + 34);
    h.biXPelsPerMeter = ReadI32(head + 38);
    h.biYPelsPerMeter = ReadI32(head + 42);
    h.biClrUsed = ReadU32(head + 46);
    h.biClrImportant = ReadU32(head + 50);

    if (h.biBitCount != 24 && h.biBitCount != 32) return false;
    if (h.biCompression != 0) return false;
    // Longer header versions pass: they begin with the same 40 bytes, and offBits leads past the
    // rest.
    if (h.biSize < kInfoHeaderSize) return false;
    // The smallest 32-bit height is refused because its negation would not fit biHeight.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == std::numeric_limits<int32_t>::min()) return false;
    // The pixel array lies after both headers and inside the file.
    if (offBits < 14 + static_cast<uint64_t>(h.biSize) || offBits > fileSize) return false;

    const int64_t height = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
    const int64_t stride = StrideFor(h.biWidth, h.biBitCount);
    // Testing the stride first keeps the product of two 31-bit values within 64 bits.
    if (stride > kInt32Max || stride * height > kInt32Max) return false;
    // Every row must be present; only the fill bytes at the end of the last row may be missing.
    const uint64_t needed = static_cast<uint64_t>((height - 1) * stride + int64_t{h.biWidth} * (h.biBitCount / 8));
    // Cannot wrap below zero, as offBits was checked against fileSize above.
    const uint64_t present = fileSize - offBits;
    // A 24-bit image of 5 x 2 has stride 16 and needs 16 + 15 = 31 bytes, so a file lacking the
    // final fill byte still passes.
    if (present < needed) return false;

    layout.pixelOffset = offBits;
    // The cap keeps the later copy inside the array that Allocate makes, however much data follows
    // the pixels.
    layout.bytesPresent = std::min<uint64_t>(present, static_cast<uint64_t>(stride * height));
    layout.topDown = h.biHeight < 0;
    h.biHeight = static_cast<int32_t>(height);
    header_ = h;
    try {
        return Allocate();
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Swaps rows in place from both ends towards the middle: height 5 swaps 0 with 4 and 1 with 3, and
// row 2 stays.
void BmpImage::MakeBottomUp() {
    for (int32_t top = 0, bottom = header_.biHeight - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = pixels_.data() + static_cast<std::size_t>(top) * stride_;
        uint8_t* b = pixels_.data() + static_cast<std::size_t>(bottom) * stride_;
        std::swap_ranges(a, a + stride_, b);
    }
}

bool BmpImage::Decode(const uint8_t* data, std::size_t size) {
    BmpImage next;
    Layout layout;
    // The whole file is in memory, so its size serves both as the header bytes available and as
    // the file size.
    if (!next.ReadHeaders(data, size, size, layout)) return false;
    std::memcpy(next.pixels_.data(), data + layout.pixelOffset, static_cast<std::size_t>(layout.bytesPresent));
    if (layout.topDown) next.MakeBottomUp();
    *this = std::move(next);
    return true;
}

bool BmpImage::Load(const std::string& path) {
    // Opened at its end so that tellg gives the size; a failed tellg gives -1, which must be
    // caught before the conversion to unsigned.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return false;
    const std::streamoff end = file.tellg();
    if (end < 0) return false;
    const uint64_t fileSize = static_cast<uint64_t>(end);

    uint8_t head[kBmpHeadersSize];
    // A file shorter than the headers is read as far as it goes, and ReadHeaders then refuses it.
    const std::size_t headSize = static_cast<std::size_t>(std::min<uint64_t>(fileSize, sizeof head));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(head), static_cast<std::streamsize>(headSize))) return false;

    BmpImage next;
    Layout layout;
    if (!next.ReadHeaders(head, headSize, fileSize, layout)) return false;
    file.seekg(layout.pixelOffset);
    // A file that shrank since its size was taken is refused rather than kept half-read.
    if (!file.read(reinterpret_cast<char*>(next.pixels_.data()), static_cast<std::streamsize>(layout.bytesPresent))) {
        return false;
    }
    if (layout.topDown) next.MakeBottomUp();
    *this = std::move(next);
    return true;
}

std::vector<uint8_t> BmpImage::EncodeHeaders() {
    // Only 40 bytes of info header are written, so a longer size kept from a loaded file has to be
    // reset; this is why encoding is not const.
    header_.biSize = kInfoHeaderSize;
    std::vector<uint8_t> out(kBmpHeadersSize, 0);
    out[0] = 'B';
    out[1] = 'M';
    PutU32(&out[2], header_.biSizeImage + static_cast<uint32_t>(kBmpHeadersSize));
    // The pixels directly follow the headers here, whatever offset a loaded file had.
    PutU32(&out[10], static_cast<uint32_t>(kBmpHeadersSize));
    PutU32(&out[14], header_.biSize);
    PutU32(&out[18], static_cast<uint32_t>(header_.biWidth));
    PutU32(&out[22], static_cast<uint32_t>(header_.biHeight));
    PutU16(&out[26], header_.biPlanes);
    PutU16(&out[28], header_.biBitCount);
    PutU32(&out[30], header_.biCompression);
    PutU32(&out[34], header_.biSizeImage);
    PutU32(&out[38], static_cast<uint32_t>(header_.biXPelsPerMeter));
    PutU32(&out[42], static_cast<uint32_t>(header_.biYPelsPerMeter));
    PutU32(&out[46], header_.biClrUsed);
    PutU32(&out[50], header_.biClrImportant);
    return out;
}

std::vector<uint8_t> BmpImage::Encode() {
    std::vector<uint8_t> out = EncodeHeaders();
    out.insert(out.end(), pixels_.begin(), pixels_.begin() + static_cast<std::ptrdiff_t>(ArraySize()));
    return out;
}

bool BmpImage::Save(const std::string& path) {
    const std::vector<uint8_t> headers = EncodeHeaders();
    // Passing two spans spares the copy of the pixel array that Encode makes.
    return sdfgen::WriteFileAtomically(path, {{headers.data(), headers.size()}, {pixels_.data(), ArraySize()}});
}
