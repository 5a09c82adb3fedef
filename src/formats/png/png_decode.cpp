// DecodePng: libspng decodes row by row into one small row buffer, which is turned into the
// picture's blue, green, red (and alpha) bytes; no copy of the whole image exists besides the
// picture itself.

#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include <spng.h>

#include "image/coverage_levels.h"
#include "image/sample_formulas.h"
#include "png_chunks.h"
#include "png_whole.h"
#include "sdfgen/coverage.h"
#include "sdfgen/png_file.h"

namespace sdfgen {

namespace {

struct ContextDeleter {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Context = std::unique_ptr<spng_ctx, ContextDeleter>;

// A decoder that leaves the zlib stream's adler32 unchecked: every chunk's CRC, the image data's
// included, is still checked, and damage to the bytes shows there; the adler32 took 3.8 M of the
// 9.5 M instructions of reading the 1024² glyph's PNG.
spng_ctx* NewDecoder() { return spng_ctx_new(SPNG_CTX_IGNORE_ADLER32); }

constexpr uint64_t kInt32Max = std::numeric_limits<int32_t>::max();
// Ancillary chunks are never used; cap them so a hostile file cannot make the decoder hoard them.
constexpr std::size_t kChunkLimit = 1 << 24;
constexpr std::size_t kChunkCacheLimit = 1 << 26;

// Deflate packs at most 1032 bytes into one, so a file cannot hold more image data than this;
// checking it first keeps a few hostile bytes from claiming gigabytes.
bool ImageDataCanFit(const spng_ihdr& ihdr, std::size_t fileSize) {
    const int channels[] = {1, 0, 3, 1, 2, 0, 4};
    const uint64_t bitsPerPixel = uint64_t{ihdr.bit_depth} * (ihdr.color_type <= 6 ? channels[ihdr.color_type] : 0);
    const uint64_t rowBytes = (bitsPerPixel * ihdr.width + 7) / 8;
    const uint64_t filtered = (rowBytes + 1) * ihdr.height;
    return filtered <= uint64_t{1032} * fileSize + 1024;
}

Status FromSpng(int error) {
    switch (error) {
    case SPNG_EMEM: return Status::kOutOfMemory;
    case SPNG_EWIDTH:
    case SPNG_EHEIGHT:
    case SPNG_EUSER_WIDTH:
    case SPNG_EUSER_HEIGHT: return Status::kBadDimensions;
    default: return Status::kDamagedPng;
    }
}

// Columns of the picture one decoded row fills: every one, or for an interlaced pass those from
// `first` in steps of `step`.
struct Columns {
    int32_t first;
    int32_t step;
};

// Rows in libspng's RGBA8 layout (every colour type, depth and tRNS converted by libspng), at
// their final columns.
void FromRgba(const uint8_t* rgba, uint8_t* out, int32_t width, Columns columns, bool alpha) {
    for (int32_t x = columns.first; x < width; x += columns.step) {
        const uint8_t* p = rgba + static_cast<std::size_t>(x) * 4;
        const uint32_t a = p[3];
        if (alpha) {
            uint8_t* q = out + static_cast<std::size_t>(x) * 4;
            q[0] = OverBlack(p[2], a);
            q[1] = OverBlack(p[1], a);
            q[2] = OverBlack(p[0], a);
            q[3] = p[3];
        } else {
            // Without alpha libspng's alpha is 255 and compositing changes nothing.
            uint8_t* q = out + static_cast<std::size_t>(x) * 3;
            q[0] = p[2];
            q[1] = p[1];
            q[2] = p[0];
        }
    }
}

// The file's own 8-bit samples of a non-interlaced row without tRNS, the same values libspng's
// RGBA8 conversion gives, at a fraction of its cost.
void FromRaw(const uint8_t* row, uint8_t* out, int32_t width, uint8_t colourType) {
    switch (colourType) {
    case SPNG_COLOR_TYPE_GRAYSCALE:
        for (int32_t x = 0; x < width; ++x, out += 3) out[0] = out[1] = out[2] = row[x];
        break;
    case SPNG_COLOR_TYPE_TRUECOLOR:
        for (int32_t x = 0; x < width; ++x, out += 3, row += 3) {
            out[0] = row[2];
            out[1] = row[1];
            out[2] = row[0];
        }
        break;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
        for (int32_t x = 0; x < width; ++x, out += 4, row += 2) {
            out[0] = out[1] = out[2] = OverBlack(row[0], row[1]);
            out[3] = row[1];
        }
        break;
    default:  // SPNG_COLOR_TYPE_TRUECOLOR_ALPHA
        for (int32_t x = 0; x < width; ++x, out += 4, row += 4) {
            out[0] = OverBlack(row[2], row[3]);
            out[1] = OverBlack(row[1], row[3]);
            out[2] = OverBlack(row[0], row[3]);
            out[3] = row[3];
        }
        break;
    }
}

// The bytes of a PNG the decoder reads: the whole buffer where nothing is skipped, else the
// kept spans, handed to libspng as a stream.
class PngInput {
public:
    PngInput(const uint8_t* data, std::size_t size) : data_(data), spans_(PngKeptSpans(data, size)) {
        for (const PngSpan& span : spans_) kept_ += span.size;
    }

    // Points the decoder at the bytes.
    int Attach(spng_ctx* ctx) {
        if (spans_.size() == 1 && spans_[0].offset == 0) return spng_set_png_buffer(ctx, data_, spans_[0].size);
        if (spans_.empty()) return spng_set_png_buffer(ctx, data_, 0);
        return spng_set_png_stream(ctx, &PngInput::Read, this);
    }

    // How many bytes the decoder sees.
    std::size_t Size() const { return kept_; }

    // The file's bytes and the spans of them the decoder sees.
    const uint8_t* Data() const { return data_; }
    const std::vector<PngSpan>& Spans() const { return spans_; }

private:
    static int Read(spng_ctx*, void* user, void* dest, std::size_t length) {
        PngInput& in = *static_cast<PngInput*>(user);
        uint8_t* out = static_cast<uint8_t*>(dest);
        while (length > 0) {
            if (in.span_ == in.spans_.size()) return SPNG_IO_EOF;
            const PngSpan& span = in.spans_[in.span_];
            const std::size_t n = std::min(length, span.size - in.within_);
            std::memcpy(out, in.data_ + span.offset + in.within_, n);
            out += n;
            length -= n;
            in.within_ += n;
            if (in.within_ == span.size) {
                ++in.span_;
                in.within_ = 0;
            }
        }
        return 0;
    }

    const uint8_t* data_;
    std::vector<PngSpan> spans_;
    std::size_t kept_ = 0;
    std::size_t span_ = 0;
    std::size_t within_ = 0;
};

// What the header of a PNG says.
struct PngHeader {
    spng_ihdr ihdr{};
    bool hasTrns = false;
    bool hasAlpha = false;  // an alpha channel or a tRNS chunk
};

// The checks every PNG passes before anything is allocated; the caller keeps bytesWithAlpha or
// bytesWithout bytes of each pixel.
Status OpenPng(spng_ctx* ctx, PngInput& input, const DecodeOptions& options, uint64_t bytesWithAlpha,
                  uint64_t bytesWithout, PngHeader& header) {
    spng_ihdr& ihdr = header.ihdr;
    spng_set_chunk_limits(ctx, kChunkLimit, kChunkCacheLimit);
    if (const int error = input.Attach(ctx)) return FromSpng(error);
    if (const int error = spng_get_ihdr(ctx, &ihdr)) return FromSpng(error);
    spng_trns trns{};
    header.hasTrns = (ihdr.color_type & 4) == 0 && spng_get_trns(ctx, &trns) == 0;
    header.hasAlpha = (ihdr.color_type & 4) != 0 || header.hasTrns;
    const uint64_t bytesPerPixel = header.hasAlpha ? bytesWithAlpha : bytesWithout;
    // The picture stays within 32-bit sizes, as BMP files do.
    const uint64_t pixels = uint64_t{ihdr.width} * ihdr.height;
    if (ihdr.width == 0 || ihdr.height == 0) return Status::kBadDimensions;
    if (pixels * bytesPerPixel > kInt32Max) return Status::kTooLarge;
    if (pixels > options.maxPixels) return Status::kOverPixelLimit;
    if (!ImageDataCanFit(ihdr, input.Size())) return Status::kDamagedPng;
    return Status::kOk;
}

// Samples a pixel of an 8-bit colour type other than indexed holds.
int ChannelsOf(uint8_t colourType) {
    return colourType == SPNG_COLOR_TYPE_GRAYSCALE         ? 1
           : colourType == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ? 2
           : colourType == SPNG_COLOR_TYPE_TRUECOLOR       ? 3
                                                           : 4;
}

constexpr Columns kPassColumns[7] = {{0, 8}, {4, 8}, {0, 4}, {2, 4}, {0, 2}, {1, 2}, {0, 1}};

// Decodes every row into `row` in `format` and hands it to put(row, y, columns), then reads the
// chunks after the image data, so that a file cut short there is refused too.
template <typename Put>
Status DecodeRows(spng_ctx* ctx, int format, std::vector<uint8_t>& row, bool interlaced, const Put& put) {
    if (const int error = spng_decode_image(ctx, nullptr, 0, format, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE)) {
        return FromSpng(error);
    }
    spng_row_info info{};
    int next = 0;
    while ((next = spng_get_row_info(ctx, &info)) == 0) {
        const int error = spng_decode_row(ctx, row.data(), row.size());
        if (error != 0 && error != SPNG_EOI) return FromSpng(error);
        put(row.data(), static_cast<int32_t>(info.row_num), interlaced ? kPassColumns[info.pass] : Columns{0, 1});
    }
    if (next != SPNG_EOI) return FromSpng(next);
    if (const int error = spng_decode_chunks(ctx)) return FromSpng(error);
    return Status::kOk;
}

}  // namespace

Status DecodePng(const uint8_t* data, std::size_t size, Picture& out, const DecodeOptions& options) try {
    PngInput input(data, size);
    Context ctx(NewDecoder());
    if (!ctx) return Status::kOutOfMemory;
    PngHeader header;
    if (const Status error = OpenPng(ctx.get(), input, options, 4, 3, header); error != Status::kOk) {
        return error;
    }
    const spng_ihdr& ihdr = header.ihdr;
    const bool hasTrns = header.hasTrns, hasAlpha = header.hasAlpha;
    const int32_t bytesPerPixel = hasAlpha ? 4 : 3;

    const bool raw = ihdr.bit_depth == 8 && ihdr.interlace_method == 0 && !hasTrns &&
                     ihdr.color_type != SPNG_COLOR_TYPE_INDEXED;
    const int format = raw ? SPNG_FMT_PNG : SPNG_FMT_RGBA8;
    const int32_t width = static_cast<int32_t>(ihdr.width), height = static_cast<int32_t>(ihdr.height);
    Picture picture(width, height, bytesPerPixel);
    // 4 bytes per pixel hold a row of either format.
    std::vector<uint8_t> row(static_cast<std::size_t>(width) * 4);
    if (raw && DecodeWholePng(input.Data(), input.Spans(), ihdr.width, ihdr.height, ChannelsOf(ihdr.color_type),
                              [&](const uint8_t* r, int32_t y) { FromRaw(r, picture.Row(y), width, ihdr.color_type); })) {
        out = std::move(picture);
        return Status::kOk;
    }
    const Status error =
        DecodeRows(ctx.get(), format, row, ihdr.interlace_method != 0, [&](const uint8_t* r, int32_t y, Columns columns) {
            if (raw) {
                FromRaw(r, picture.Row(y), width, ihdr.color_type);
            } else {
                FromRgba(r, picture.Row(y), width, columns, hasAlpha);
            }
        });
    if (error != Status::kOk) return error;
    out = std::move(picture);
    return Status::kOk;
} catch (const std::bad_alloc&) {
    return Status::kOutOfMemory;
}

Status DecodePngCoverage(const uint8_t* data, std::size_t size, CoverageSource source, CompactCoverage& out,
                         const DecodeOptions& options) try {
    PngInput input(data, size);
    Context ctx(NewDecoder());
    if (!ctx) return Status::kOutOfMemory;
    PngHeader header;
    if (const Status error = OpenPng(ctx.get(), input, options, sizeof(float), sizeof(float), header);
        error != Status::kOk) {
        return error;
    }
    const spng_ihdr& ihdr = header.ihdr;
    if (source == CoverageSource::kAlpha && !header.hasAlpha) {
        // A damaged file is refused as damaged, not for what its header lacks: its rows are read
        // through one row buffer first.
        std::vector<uint8_t> row(static_cast<std::size_t>(ihdr.width) * 4);
        const Status error = DecodeRows(ctx.get(), SPNG_FMT_RGBA8, row, ihdr.interlace_method != 0,
                                           [](const uint8_t*, int32_t, Columns) {});
        return error != Status::kOk ? error : Status::kNoAlpha;
    }
    const int32_t width = static_cast<int32_t>(ihdr.width), height = static_cast<int32_t>(ihdr.height);
    // 8-bit rows in the file's own layout are read as they are, five times faster than libspng's
    // conversion; any other PNG goes through RGBA16, which widens every depth exactly (an 8-bit
    // v becomes 257 v). Both give each value as one correctly rounded quotient of the same two
    // integers, so the two ways agree bit for bit, and a white shape's luma equals its alpha.
    const bool raw = ihdr.bit_depth == 8 && ihdr.interlace_method == 0 && !header.hasTrns &&
                     ihdr.color_type != SPNG_COLOR_TYPE_INDEXED;
    const int channels = ChannelsOf(ihdr.color_type);
    const bool alpha = source == CoverageSource::kAlpha;
    // 8-bit rows are kept as levels, a byte a pixel, while every pixel's coverage is one (always
    // for alpha and grey); 16-bit ones as values.
    CompactCoverage coverage(width, height, raw);
    std::vector<uint8_t> row(static_cast<std::size_t>(width) * 8);
    const auto fromRaw = [&](const uint8_t* r, int32_t y) {
        if (channels == 1 && !alpha) {
            std::memcpy(coverage.LevelRow(y), r, static_cast<std::size_t>(width));
            return;
        }
        const auto alphaAt = [&](int32_t x) -> uint32_t { return channels % 2 == 0 ? r[x * channels + channels - 1] : 255; };
        const auto lumaAt = [&](int32_t x) {
            const uint8_t* p = r + static_cast<std::ptrdiff_t>(x) * channels;
            return channels < 3 ? 1000 * int64_t{p[0]} : Luma1000(p[0], p[1], p[2]);
        };
        PutCoverageRow(
            coverage, y, [&](int32_t x) { return alpha ? static_cast<int32_t>(alphaAt(x)) : LevelOf(lumaAt(x), alphaAt(x)); },
            [&](int32_t x) { return alpha ? AlphaCoverage8(alphaAt(x)) : LumaCoverage8(lumaAt(x), alphaAt(x)); });
    };
    const auto fromRgba16 = [&](const uint8_t* r, float* target, Columns columns) {
        for (int32_t x = columns.first; x < width; x += columns.step) {
            uint16_t p[4];
            std::memcpy(p, r + static_cast<std::size_t>(x) * 8, sizeof p);
            target[x] = alpha ? AlphaCoverage16(p[3]) : LumaCoverage16(Luma1000(p[0], p[1], p[2]), p[3]);
        }
    };
    if (raw && DecodeWholePng(input.Data(), input.Spans(), ihdr.width, ihdr.height, channels, fromRaw)) {
        out = std::move(coverage);
        return Status::kOk;
    }
    const Status error = DecodeRows(ctx.get(), raw ? SPNG_FMT_PNG : SPNG_FMT_RGBA16, row, ihdr.interlace_method != 0,
                                       [&](const uint8_t* r, int32_t y, Columns columns) {
                                           if (raw) {
                                               fromRaw(r, y);
                                           } else {
                                               fromRgba16(r, coverage.ValueRow(y), columns);
                                           }
                                       });
    if (error != Status::kOk) return error;
    out = std::move(coverage);
    return Status::kOk;
} catch (const std::bad_alloc&) {
    return Status::kOutOfMemory;
}

Status DecodePngCoverage(const uint8_t* data, std::size_t size, CoverageSource source, CoverageImage& out,
                      const DecodeOptions& options) {
    return AsValues(out, [&](CompactCoverage& coverage) { return DecodePngCoverage(data, size, source, coverage, options); });
}

}  // namespace sdfgen
