/*
 * Holds an image as a BMP info header and its rows in file order, bottom row first, each padded to
 * a multiple of four bytes. Setup changes only the header, so Allocate has to follow before the
 * pixels match it; Consistent detects a mismatch for View, SetPixel and Save. Decoding fills a
 * second image and moves it in at the end, so a refused file leaves this one as it was.
 */
#include "sdfgen/bmp_image.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <limits>
#include <new>

#include "platform/atomic_file.h"
#include "bmp_headers.h"
#include "platform/file_bytes.h"

namespace sdfgen {

namespace {

constexpr uint32_t kInfoHeaderSize = 40;
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

}  // namespace

BmpImage::BmpImage() : header_() { header_.biPlanes = 1; }

void BmpImage::Setup(int32_t width, int32_t height, uint16_t bitCount) {
    header_.biWidth = width;
    header_.biHeight = height;
    header_.biBitCount = bitCount;
}

// A width or height that is not positive, or a zero bit count, counts as success and leaves the
// old array and stride in place. False means a size past 2^31 - 1 bytes; running out of memory
// throws instead.
bool BmpImage::Allocate() {
    if (header_.biWidth <= 0 || header_.biHeight <= 0 || header_.biBitCount == 0) return true;
    const int64_t stride = BmpStride(header_.biWidth, header_.biBitCount);
    const int64_t size = stride * header_.biHeight;
    if (stride > kInt32Max || size > kInt32Max) return false;
    // The new array comes first, so that a failed allocation (which throws) leaves the image as
    // it was.
    std::vector<uint8_t> fresh(static_cast<std::size_t>(size) + kRowSlack, 0);
    // Nothing after the swap can throw, so array, stride and biSizeImage change together.
    pixels_.swap(fresh);
    UpdateStride();
    header_.biSizeImage = static_cast<uint32_t>(size);
    return true;
}

// At 24 bits and width 5 Allocate sets stride_ to 16; Setup with width 6 needs 20, so this is
// false until the next Allocate. A smaller height alone still passes, as its rows fit the array.
bool BmpImage::Consistent() const {
    const int32_t width = header_.biWidth, height = header_.biHeight;
    if (!HasPixels() || width <= 0 || height <= 0 || (header_.biBitCount != 24 && header_.biBitCount != 32)) return false;
    const int64_t stride = BmpStride(width, header_.biBitCount);
    // The stride comparison comes first: once it equals the 32-bit stride_, the product cannot
    // overflow 64 bits.
    return stride == stride_ && static_cast<uint64_t>(stride * height) <= ArraySize();
}

// Starts at the last stored row, the top of the picture, and steps by a negative stride, so the
// view runs top-down without moving a byte. It points into pixels_ and must not outlive that
// array, which Allocate and a successful Decode replace.
PictureView BmpImage::View() const {
    const int32_t width = header_.biWidth, height = header_.biHeight;
    if (!Consistent()) return {};
    return {RowData(height - 1), width, height, header_.biBitCount / 8, -static_cast<std::ptrdiff_t>(stride_)};
}

// The narrowing relies on Allocate having checked the stride against kInt32Max.
void BmpImage::UpdateStride() { stride_ = static_cast<int32_t>(BmpStride(header_.biWidth, header_.biBitCount)); }

// A 32-bit pixel keeps its fourth byte. A bad position or an inconsistent image is reported on
// standard output and changes nothing.
void BmpImage::SetPixel(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b) {
    if (x < 0 || x >= header_.biWidth || y < 0 || y >= header_.biHeight || !Consistent()) {
        std::cout << "範囲外アクセスです " << x << " " << y << " " << std::endl;
        return;
    }
    uint8_t* p = pixels_.data() + PixelOffset(x, y);
    p[0] = b;
    p[1] = g;
    p[2] = r;
}

// Swaps rows pairwise in place: with height 5, rows 0 and 4, then 1 and 3, while row 2 stays.
void BmpImage::MakeBottomUp() {
    for (int32_t top = 0, bottom = header_.biHeight - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = pixels_.data() + static_cast<std::size_t>(top) * stride_;
        uint8_t* b = pixels_.data() + static_cast<std::size_t>(bottom) * stride_;
        std::swap_ranges(a, a + stride_, b);
    }
}

bool BmpImage::Decode(const uint8_t* data, std::size_t size) {
    Status reason;
    return Decode(data, size, reason);
}

bool BmpImage::Decode(const uint8_t* data, std::size_t size, Status& reason, const DecodeOptions& options) {
    BmpLayout layout;
    reason = ReadBmpLayout(data, size, size, options, layout);
    if (reason != Status::kOk) return false;
    BmpImage next;
    next.header_ = layout.header;
    try {
        // The layout has checked the sizes Allocate refuses.
        next.Allocate();
    } catch (const std::bad_alloc&) {
        reason = Status::kOutOfMemory;
        return false;
    }
    // If the file lacks the last row's fill, those bytes keep the zeros Allocate gave them.
    std::memcpy(next.pixels_.data(), data + layout.pixelOffset, static_cast<std::size_t>(layout.bytesPresent));
    if (layout.topDown) next.MakeBottomUp();
    *this = std::move(next);
    return true;
}

bool BmpImage::Load(const std::string& path) {
    Status reason;
    return Load(path, reason);
}

bool BmpImage::Load(const std::string& path, Status& reason, const DecodeOptions& options) {
    FileBytes bytes;
    reason = ReadFileBytes(path, bytes);
    return reason == Status::kOk && Decode(bytes.data(), bytes.size(), reason, options);
}

// Not const, because it sets biSize; biSizeImage goes out as the last Allocate or Decode left it.
std::vector<uint8_t> BmpImage::EncodeHeaders() {
    header_.biSize = kInfoHeaderSize;
    std::vector<uint8_t> out(kBmpHeadersSize);
    WriteBmpHeaders(header_, out.data());
    return out;
}

std::vector<uint8_t> BmpImage::Encode() {
    std::vector<uint8_t> out = EncodeHeaders();
    out.insert(out.end(), pixels_.begin(), pixels_.begin() + static_cast<std::ptrdiff_t>(ArraySize()));
    return out;
}

bool BmpImage::Save(const std::string& path) {
    // Refused before the file is touched, with errno set as for a failed write, so callers find
    // the reason in one place.
    if (header_.biWidth > 0 && header_.biHeight > 0 && !Consistent()) return errno = EINVAL, false;
    const std::vector<uint8_t> headers = EncodeHeaders();
    return sdfgen::WriteFileAtomically(path, {{headers.data(), headers.size()}, {pixels_.data(), ArraySize()}});
}

}  // namespace sdfgen
