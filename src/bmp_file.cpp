/*
 * Converts between BMP bytes and pictures in memory. Decoding lets ReadBmpLayout check the headers
 * first and then copies the rows into a top-down Picture; encoding writes a grey image as 24-bit
 * rows from the bottom up. The two functions that take a path only add file reading or atomic
 * replacement around these.
 */
#include <cstring>
#include <limits>
#include <new>

#include "atomic_file.h"
#include "bmp_headers.h"
#include "file_bytes.h"
#include "sdfgen/bmp_image.h"

namespace sdfgen {

LoadError DecodeBmp(const uint8_t* data, std::size_t size, Picture& out, const DecodeOptions& options) {
    BmpLayout layout;
    const LoadError reason = ReadBmpLayout(data, size, options, layout);
    if (reason != LoadError::kNone) return reason;
    const int32_t width = layout.header.biWidth, height = layout.header.biHeight;
    const int32_t bytesPerPixel = layout.header.biBitCount / 8;
    try {
        Picture picture(width, height, bytesPerPixel);
        const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(bytesPerPixel);
        const uint8_t* pixels = data + layout.pixelOffset;
        for (int32_t y = 0; y < height; ++y) {
            // Picture rows run from the top: in a bottom-up file of height 3, y = 0 reads file row
            // 2.
            const int64_t fileRow = layout.topDown ? y : height - 1 - y;
            // Copies rowBytes rather than stride, so the fill bytes of a file row are not read.
            std::memcpy(picture.Row(y), pixels + fileRow * layout.stride, rowBytes);
        }
        // Assigned only once every row is copied, so a failed allocation leaves the caller's
        // picture as it was.
        out = std::move(picture);
        return LoadError::kNone;
    } catch (const std::bad_alloc&) {
        return LoadError::kOutOfMemory;
    }
}

std::vector<uint8_t> EncodeBmp(const GreyImage& image) {
    const int32_t width = image.Width(), height = image.Height();
    const int64_t stride = BmpStride(width, 24);
    // Empty means too large; SaveBmp takes it as failure, since a successful result holds at least
    // the headers.
    if (stride * height > std::numeric_limits<int32_t>::max()) return {};
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biSizeImage = static_cast<uint32_t>(stride * height);
    std::vector<uint8_t> out(kBmpHeadersSize + header.biSizeImage);
    WriteBmpHeaders(header, out.data());
    for (int32_t row = 0; row < height; ++row) {
        // File rows run bottom-up; the fill after each row stays zero.
        const uint8_t* grey = image.Row(height - 1 - row);
        uint8_t* p = out.data() + kBmpHeadersSize + static_cast<std::size_t>(row) * static_cast<std::size_t>(stride);
        for (int32_t x = 0; x < width; ++x, p += 3) p[0] = p[1] = p[2] = grey[x];
    }
    return out;
}

LoadError LoadBmp(const std::string& path, Picture& out, const DecodeOptions& options) {
    FileBytes bytes;
    const LoadError reason = ReadFileBytes(path, bytes);
    return reason != LoadError::kNone ? reason : DecodeBmp(bytes.data(), bytes.size(), out, options);
}

bool SaveBmp(const std::string& path, const GreyImage& image) {
    const std::vector<uint8_t> bytes = EncodeBmp(image);
    return !bytes.empty() && WriteFileAtomically(path, {{bytes.data(), bytes.size()}});
}

}  // namespace sdfgen
