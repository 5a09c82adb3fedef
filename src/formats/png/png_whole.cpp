#include "png_whole.h"

#include <cstring>
#include <memory>
#include <new>

#if SDFGEN_LIBDEFLATE
#include <libdeflate.h>
#include <zlib.h>
#endif

#include "png_filter.h"
#include "sdfgen/pixel_buffer.h"

namespace sdfgen {

#if SDFGEN_LIBDEFLATE

namespace {

// The filtered rows of larger pictures are left to libspng's row buffer: held whole they would
// add as much again to the decode's memory.
constexpr std::size_t kMostFiltered = std::size_t{64} << 20;

struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// Zeroed memory freed as it was allocated, large blocks on huge pages.
struct BlockDeleter {
    std::size_t bytes;
    void operator()(uint8_t* p) const { detail::FreeZeroed(p, bytes); }
};

// The IDAT chunks' data in file order, or false where the chunks are not just IHDR, IDATs in a
// row and an empty IEND ending the file, each with its CRC right.
bool ImageData(const uint8_t* data, const std::vector<PngSpan>& spans, std::vector<PngSpan>& idat) {
    if (spans.empty() || spans[0].offset != 0 || spans[0].size < 8) return false;
    bool ended = false, seenData = false, dataDone = false, first = true;
    for (const PngSpan& span : spans) {
        std::size_t at = first ? 8 : 0;
        const uint8_t* base = data + span.offset;
        while (at < span.size) {
            if (ended || span.size - at < kPngChunkOverhead) return false;
            const uint32_t length = PngBigEndian32(base + at);
            if (length > span.size - at - kPngChunkOverhead) return false;
            const uint8_t* type = base + at + 4;
            const uint32_t crc = PngBigEndian32(type + 4 + length);
            if (crc32(0, type, 4 + length) != crc) return false;
            if (std::memcmp(type, "IDAT", 4) == 0) {
                if (dataDone) return false;
                seenData = true;
                if (length > 0) idat.push_back({span.offset + at + 8, length});
            } else if (std::memcmp(type, "IEND", 4) == 0) {
                if (!seenData || length != 0) return false;
                ended = true;
            } else if (!(std::memcmp(type, "IHDR", 4) == 0 && first && at == 8)) {
                return false;
            }
            dataDone = dataDone || (seenData && std::memcmp(type, "IDAT", 4) != 0);
            at += kPngChunkOverhead + length;
        }
        first = false;
    }
    return ended;
}

}  // namespace

bool WholePngDecodingBuiltIn() { return true; }

bool DecodeWholePng(const uint8_t* data, const std::vector<PngSpan>& spans, uint32_t width, uint32_t height,
                    int channels, const std::function<void(const uint8_t*, int32_t)>& put) {
    const std::size_t rowBytes = std::size_t{width} * static_cast<std::size_t>(channels);
    if (rowBytes + 1 > kMostFiltered / height) return false;
    const std::size_t filtered = (rowBytes + 1) * height;
    std::vector<PngSpan> idat;
    if (!ImageData(data, spans, idat) || idat.empty()) return false;
    // The zlib header's window: a smaller one lets zlib refuse distances past it, which libdeflate
    // would take, so only the usual 32 KiB is read here.
    if ((data[idat[0].offset] >> 4) != 7) return false;
    std::vector<uint8_t> joined;
    const uint8_t* stream = data + idat[0].offset;
    std::size_t streamSize = idat[0].size;
    if (idat.size() > 1) {
        for (const PngSpan& piece : idat) joined.insert(joined.end(), data + piece.offset, data + piece.offset + piece.size);
        stream = joined.data();
        streamSize = joined.size();
    }
    const std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor(libdeflate_alloc_decompressor());
    if (!decompressor) return false;
    // Where memory runs short, libspng's row buffer may still do.
    std::unique_ptr<uint8_t, BlockDeleter> rows(nullptr, BlockDeleter{filtered});
    try {
        rows.reset(static_cast<uint8_t*>(detail::AllocateZeroed(filtered)));
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::size_t used = 0;
    if (libdeflate_zlib_decompress_ex(decompressor.get(), stream, streamSize, rows.get(), filtered, &used, nullptr) !=
            LIBDEFLATE_SUCCESS ||
        used != streamSize) {
        return false;
    }
    for (uint32_t y = 0; y < height; ++y) {
        if (rows.get()[std::size_t{y} * (rowBytes + 1)] > 4) return false;
    }
    const uint8_t* prior = nullptr;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = rows.get() + std::size_t{y} * (rowBytes + 1);
        UnfilterRow(row[0], row + 1, prior, rowBytes, channels);
        put(row + 1, static_cast<int32_t>(y));
        prior = row + 1;
    }
    return true;
}

#else

bool WholePngDecodingBuiltIn() { return false; }

bool DecodeWholePng(const uint8_t*, const std::vector<PngSpan>&, uint32_t, uint32_t, int,
                    const std::function<void(const uint8_t*, int32_t)>&) {
    return false;
}

#endif

}  // namespace sdfgen
