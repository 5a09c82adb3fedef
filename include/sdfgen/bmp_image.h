#pragma once

#include "sdfgen/export.h"

// The BMP module: uncompressed 24- and 32-bit files to plain pictures and back, and BmpImage,
// the picture as a BMP file holds it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sdfgen/decode_options.h"
#include "sdfgen/status.h"
#include "sdfgen/image.h"

namespace sdfgen {

// The 40-byte BMP info header, field for field as it stands in a file (little-endian, no gaps).
#pragma pack(push, 1)
struct BITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPINFOHEADER) == 40, "the info header is 40 bytes in a file");

// Bytes before the pixel array in every file this library writes: 14 of file header, 40 of info header.
constexpr std::size_t kBmpHeadersSize = 54;

// Reads an uncompressed 24- or 32-bit BMP (info header of 40 bytes or more, either row order)
// into a top-down picture of 3 or 4 bytes per pixel as the file has; `out` is unchanged unless
// the result is kOk.
SDFGEN_API Status DecodeBmp(const uint8_t* data, std::size_t size, Picture& out, const DecodeOptions& options = {});

// A grey 24-bit BMP file in `out`: 54 bytes of headers, then bottom-up rows of each level in blue,
// green and red; kInvalidArgument for an image without pixels, kFileTooLarge when the rows would
// pass signed 32-bit sizes, `out` then unchanged.
SDFGEN_API Status EncodeBmp(const GreyImage& image, std::vector<uint8_t>& out);

// Reads a BMP file with the rules of DecodeBmp; a file that is not a regular one is refused unread.
SDFGEN_API Status LoadBmp(const std::string& path, Picture& out, const DecodeOptions& options = {});

// Writes EncodeBmp's file atomically; anything but kOk leaves the destination as it was.
SDFGEN_API Status SaveBmp(const std::string& path, const GreyImage& image);

// An uncompressed 24- or 32-bit bitmap: its info header and the pixel rows in file order
// (row 0 is the bottom row of the picture), each row padded to a multiple of 4 bytes.
class SDFGEN_API BmpImage {
public:
    // An empty image: every header field 0 but biPlanes 1, no pixel array.
    BmpImage();
    BmpImage(const BmpImage&) = delete;
    BmpImage& operator=(const BmpImage&) = delete;
    BmpImage(BmpImage&&) = default;
    BmpImage& operator=(BmpImage&&) = default;

    // Sets the width, height and bit count; allocates nothing.
    void Setup(int32_t width, int32_t height, uint16_t bitCount);
    // Makes a zero-filled pixel array for the current size; false (and nothing changed) when
    // the row stride or the array size would leave signed 32-bit arithmetic. Throws
    // std::bad_alloc, with nothing changed, when memory runs out.
    bool Allocate();
    // Recomputes the row stride from the width and bit count.
    void UpdateStride();

    // The info header, for reading the size.
    const BITMAPINFOHEADER& GetInfoHeader() const { return header_; }
    // Bytes per pixel row, fill included.
    int32_t GetStride() const { return stride_; }
    // True once a pixel array exists.
    bool HasPixels() const { return !pixels_.empty(); }
    // The picture as a top-down view over the stored rows, the array keeping the view's slack; an
    // empty view unless a 24- or 32-bit pixel array of the header's size exists.
    PictureView View() const;

    // Byte offset of pixel (x, y) in the pixel array; no range check.
    int32_t PixelOffset(int32_t x, int32_t y) const {
        return static_cast<int32_t>(static_cast<int64_t>(x) * header_.biBitCount / 8 +
                                    static_cast<int64_t>(y) * stride_);
    }
    // Packed colour (red << 16) | (green << 8) | blue of pixel (x, y); the caller keeps (x, y) inside.
    int32_t GetPixel(int32_t x, int32_t y) const {
        const uint8_t* p = pixels_.data() + PixelOffset(x, y);
        return (p[2] << 16) | (p[1] << 8) | p[0];
    }
    // First byte of pixel row y, for loops over whole rows; the caller keeps y inside.
    const uint8_t* RowData(int32_t y) const { return pixels_.data() + static_cast<std::size_t>(y) * stride_; }
    // First byte of pixel row y, writable; the caller keeps y inside.
    uint8_t* RowData(int32_t y) { return pixels_.data() + static_cast<std::size_t>(y) * stride_; }
    // Fourth byte of pixel (x, y) of a 32-bit image; the caller keeps (x, y) inside.
    uint8_t GetAlpha(int32_t x, int32_t y) const { return pixels_[PixelOffset(x, y) + 3]; }
    // Sets the fourth byte of pixel (x, y) of a 32-bit image; the caller keeps (x, y) inside.
    void SetAlpha(int32_t x, int32_t y, uint8_t alpha) { pixels_[PixelOffset(x, y) + 3] = alpha; }
    // Writes one pixel, or prints the out-of-range message and changes nothing, as it does too where
    // no 24- or 32-bit pixel array of the header's size exists.
    void SetPixel(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b);

    // Reads a BMP from memory with the rules of DecodeBmp; false, with the image unchanged, when
    // it refuses the file. A top-down file is stored bottom-up with a positive height.
    bool Decode(const uint8_t* data, std::size_t size);
    // Decode, saying in `reason` why a file was refused (kOk when it was read).
    bool Decode(const uint8_t* data, std::size_t size, Status& reason, const DecodeOptions& options = {});
    // The BMP file this image saves as: 54 bytes of headers, then the pixel array.
    std::vector<uint8_t> Encode();

    // Reads a BMP file with the rules of LoadBmp; the image is unchanged when it returns false.
    bool Load(const std::string& path);
    // Load, saying in `reason` why a file was refused (kOk when it was read).
    bool Load(const std::string& path, Status& reason, const DecodeOptions& options = {});
    // Writes the image as a BMP file, atomically: the headers alone for a width or height below 1;
    // false if any part of the write failed, errno then saying why, or if the header's pixels have
    // no array of theirs (Setup without Allocate).
    bool Save(const std::string& path);

private:
    std::vector<uint8_t> EncodeHeaders();
    void MakeBottomUp();
    // Bytes of the pixel array proper, without the slack after it.
    std::size_t ArraySize() const { return pixels_.empty() ? 0 : pixels_.size() - kRowSlack; }
    // True when a 24- or 32-bit pixel array of the header's size and stride exists.
    bool Consistent() const;

    BITMAPINFOHEADER header_;
    std::vector<uint8_t> pixels_;
    int32_t stride_ = 0;
};

}  // namespace sdfgen
