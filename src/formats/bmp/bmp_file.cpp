#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "platform/simd.h"
#if SDFGEN_SSSE3 || SDFGEN_SSSE3_AT_RUN_TIME
#include <tmmintrin.h>
#endif

#include "platform/atomic_file.h"
#include "bmp_headers.h"
#include "platform/file_bytes.h"
#include "sdfgen/bmp_image.h"
#include "platform/system_status.h"

namespace sdfgen {

namespace {

// Bytes of rows SaveBmp hands to write() at a time.
constexpr std::size_t kWriteBufferSize = std::size_t{1} << 20;

#if SDFGEN_SSSE3 || SDFGEN_SSSE3_AT_RUN_TIME
// 16 grey levels as 48 bytes of pixels, three byte shuffles: 0.5 cycles a pixel.
#if SDFGEN_SSSE3_AT_RUN_TIME
__attribute__((target("ssse3")))
#endif
void ExpandGrey16(const uint8_t* grey, uint8_t* out) {
    const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(grey));
    const __m128i a = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
    const __m128i b = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
    const __m128i c = _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(g, a));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_shuffle_epi8(g, b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), _mm_shuffle_epi8(g, c));
}
#endif

// A row of grey levels as 3-byte pixels of equal blue, green and red. The plain loop took 40 ms
// for a 4096 x 4096 field, as long as writing the file: every store may alias the next level.
void ExpandGrey(const uint8_t* grey, int32_t width, uint8_t* out) {
    int32_t x = 0;
#if SDFGEN_SSSE3 || SDFGEN_SSSE3_AT_RUN_TIME
#if SDFGEN_SSSE3
    constexpr bool kShuffles = true;
#else
    // Asked once, of the running processor.
    static const bool kShuffles = __builtin_cpu_supports("ssse3");
#endif
    if (kShuffles) {
        for (; x + 16 <= width; x += 16) ExpandGrey16(grey + x, out + 3 * static_cast<std::size_t>(x));
    }
#endif
    for (; x < width; ++x) {
        const uint8_t level = grey[x];
        uint8_t* p = out + 3 * static_cast<std::size_t>(x);
        p[0] = p[1] = p[2] = level;
    }
}

// The info header of a grey 24-bit file of the image's size: kInvalidArgument for an image
// without pixels, which no BMP reader takes, and kFileTooLarge when its pixels would pass 2^31 bytes.
Status GreyBmpHeader(const GreyImage& image, BITMAPINFOHEADER& header) {
    if (image.Width() <= 0 || image.Height() <= 0) return Status::kInvalidArgument;
    const int64_t stride = BmpStride(image.Width(), 24);
    if (stride * image.Height() > std::numeric_limits<int32_t>::max()) return Status::kFileTooLarge;
    header = BITMAPINFOHEADER{};
    header.biSize = 40;
    header.biWidth = image.Width();
    header.biHeight = image.Height();
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biSizeImage = static_cast<uint32_t>(stride * image.Height());
    return Status::kOk;
}

}  // namespace

Status DecodeBmp(const uint8_t* data, std::size_t size, Picture& out, const DecodeOptions& options) {
    BmpLayout layout;
    const Status reason = ReadBmpLayout(data, size, size, options, layout);
    if (reason != Status::kOk) return reason;
    const int32_t width = layout.header.biWidth, height = layout.header.biHeight;
    const int32_t bytesPerPixel = layout.header.biBitCount / 8;
    try {
        Picture picture(width, height, bytesPerPixel);
        const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(bytesPerPixel);
        const uint8_t* pixels = data + layout.pixelOffset;
        for (int32_t y = 0; y < height; ++y) {
            const int64_t fileRow = layout.topDown ? y : height - 1 - y;
            std::memcpy(picture.Row(y), pixels + fileRow * layout.stride, rowBytes);
        }
        out = std::move(picture);
        return Status::kOk;
    } catch (const std::bad_alloc&) {
        return Status::kOutOfMemory;
    }
}

Status EncodeBmp(const GreyImage& image, std::vector<uint8_t>& file) try {
    BITMAPINFOHEADER header;
    const Status sized = GreyBmpHeader(image, header);
    if (sized != Status::kOk) return sized;
    const int32_t width = image.Width(), height = image.Height();
    const int64_t stride = BmpStride(width, 24);
    std::vector<uint8_t> out(kBmpHeadersSize + header.biSizeImage);
    WriteBmpHeaders(header, out.data());
    for (int32_t row = 0; row < height; ++row) {
        // File rows run bottom-up; the fill after each row stays zero.
        ExpandGrey(image.Row(height - 1 - row), width,
                   out.data() + kBmpHeadersSize + static_cast<std::size_t>(row) * static_cast<std::size_t>(stride));
    }
    file = std::move(out);
    return Status::kOk;
} catch (const std::bad_alloc&) {
    return Status::kOutOfMemory;
}

Status LoadBmp(const std::string& path, Picture& out, const DecodeOptions& options) {
    FileDescriptor file;
    uint64_t fileSize = 0;
    Status reason = OpenRegularFile(path, file, fileSize);
    if (reason != Status::kOk) return reason;
    uint8_t head[kBmpHeadersSize];
    const std::size_t headSize = static_cast<std::size_t>(std::min<uint64_t>(fileSize, sizeof head));
    if (!ReadAt(file.get(), head, headSize, 0)) return Status::kReadFailed;
    BmpLayout layout;
    reason = ReadBmpLayout(head, headSize, fileSize, options, layout);
    if (reason != Status::kOk) return reason;

    // The kernel copies the rows straight into the picture, each to its place (the fill after
    // each into a scratch): no copy of the whole file and no pass of our own over it.
    const int32_t width = layout.header.biWidth, height = layout.header.biHeight;
    const int32_t bytesPerPixel = layout.header.biBitCount / 8;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(bytesPerPixel);
    const std::size_t fill = static_cast<std::size_t>(layout.stride) - rowBytes;
    try {
        Picture picture(width, height, bytesPerPixel);
        uint8_t scratch[4];
        std::vector<iovec> pieces;
        pieces.reserve(static_cast<std::size_t>(height) * (fill > 0 ? 2 : 1));
        for (int32_t fileRow = 0; fileRow < height; ++fileRow) {
            pieces.push_back({picture.Row(layout.topDown ? fileRow : height - 1 - fileRow), rowBytes});
            if (fill > 0) pieces.push_back({scratch, fill});
        }
        // A file may end right after its last row's pixels, without that row's fill.
        const uint64_t wanted = static_cast<uint64_t>(layout.stride) * static_cast<uint64_t>(height);
        if (layout.bytesPresent < wanted) {
            const std::size_t missing = static_cast<std::size_t>(wanted - layout.bytesPresent);
            if (fill == 0 || missing > fill) return Status::kReadFailed;
            pieces.back().iov_len -= missing;
            if (pieces.back().iov_len == 0) pieces.pop_back();
        }
        // A file that shrank since its size was taken is refused rather than kept half-read.
        if (!ReadScatteredAt(file.get(), pieces, layout.pixelOffset)) return Status::kReadFailed;
        out = std::move(picture);
        return Status::kOk;
    } catch (const std::bad_alloc&) {
        return Status::kOutOfMemory;
    }
}

Status SaveBmp(const std::string& path, const GreyImage& image) {
    // EncodeBmp's bytes, made a few rows at a time as they are written: a whole file in memory
    // would be 48 MiB of fresh pages for a 4096 x 4096 field, each zeroed by the kernel first.
    BITMAPINFOHEADER header;
    const Status sized = GreyBmpHeader(image, header);
    if (sized != Status::kOk) return sized;
    uint8_t headers[kBmpHeadersSize];
    WriteBmpHeaders(header, headers);
    const int32_t width = image.Width(), height = image.Height();
    const std::size_t rowBytes = static_cast<std::size_t>(BmpStride(width, 24));
    const int32_t rowsPerChunk = static_cast<int32_t>(std::clamp<std::size_t>(kWriteBufferSize / std::max<std::size_t>(rowBytes, 1), 1, static_cast<std::size_t>(std::max(height, 1))));
    std::vector<uint8_t> buffer;
    try {
        // The fill after each row is zeroed here once and never written.
        buffer.resize(static_cast<std::size_t>(rowsPerChunk) * rowBytes);
    } catch (const std::bad_alloc&) {
        return Status::kOutOfMemory;
    }
    const bool written = WriteFileAtomically(path, kBmpHeadersSize + uint64_t{header.biSizeImage}, [&](const ByteSink& write) {
        if (!write(headers, sizeof headers)) return false;
        for (int32_t row = 0; row < height; row += rowsPerChunk) {
            const int32_t rows = std::min(rowsPerChunk, height - row);
            for (int32_t r = 0; r < rows; ++r) {
                // File rows run bottom-up.
                ExpandGrey(image.Row(height - 1 - (row + r)), width, buffer.data() + static_cast<std::size_t>(r) * rowBytes);
            }
            if (!write(buffer.data(), static_cast<std::size_t>(rows) * rowBytes)) return false;
        }
        return true;
    });
    return written ? Status::kOk : WriteStatusOf(errno);
}

}  // namespace sdfgen
