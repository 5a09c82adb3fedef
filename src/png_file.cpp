#include "sdfgen/png_file.h"

#include <cstdlib>
#include <memory>

#include <spng.h>
#include <zlib.h>

#include "atomic_file.h"
#include "file_bytes.h"
#include "png_encode.h"

namespace sdfgen {

namespace {

struct ContextDeleter {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Context = std::unique_ptr<spng_ctx, ContextDeleter>;

bool Save(const std::string& path, const std::vector<uint8_t>& bytes) {
    return !bytes.empty() && WriteFileAtomically(path, {{bytes.data(), bytes.size()}});
}

}  // namespace

// Measured on the 4096 x 4096 distance field of the sample glyph (sdfgen_io_bench --sweep):
// row filters only cost there, libspng's default (level 6, every filter tried per row, Z_FILTERED)
// takes 400 ms for 148 KiB, level 6 unfiltered 80 ms for 136 KiB; level 1 halves the time but
// doubles the size (37 ms, 269 KiB), level 9 or the up filter save under 10% for 2.5 or 1.5
// times the time.
PngEncoderSettings DefaultPngEncoderSettings() { return {6, SPNG_FILTER_CHOICE_NONE, Z_DEFAULT_STRATEGY}; }

std::vector<uint8_t> EncodeGreyPng(const void* samples, uint32_t width, uint32_t height, int depth,
                                   const PngEncoderSettings& settings) {
    if (width == 0 || height == 0) return {};
    Context ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) return {};
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, settings.level);
    spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, settings.filters);
    spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_STRATEGY, settings.strategy);
    spng_ihdr ihdr{};
    ihdr.width = width;
    ihdr.height = height;
    ihdr.bit_depth = static_cast<uint8_t>(depth);
    ihdr.color_type = SPNG_COLOR_TYPE_GRAYSCALE;
    if (spng_set_ihdr(ctx.get(), &ihdr) != 0) return {};
    // libspng filters a copy of each row, turning 16-bit samples big-endian there, so the
    // image's own rows go in as they are.
    const std::size_t size = std::size_t{width} * height * static_cast<std::size_t>(depth / 8);
    if (spng_encode_image(ctx.get(), samples, size, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0) return {};
    std::size_t length = 0;
    int error = 0;
    // The encoder hands over a malloc'd buffer, which we copy and free.
    std::unique_ptr<void, decltype(&std::free)> buffer(spng_get_png_buffer(ctx.get(), &length, &error), &std::free);
    if (!buffer || error != 0) return {};
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer.get());
    return std::vector<uint8_t>(bytes, bytes + length);
}

std::vector<uint8_t> EncodePng(const GreyImage& image) {
    return EncodeGreyPng(image.Samples().data(), static_cast<uint32_t>(image.Width()),
                         static_cast<uint32_t>(image.Height()), 8, DefaultPngEncoderSettings());
}

std::vector<uint8_t> EncodePng(const GreyImage16& image) {
    return EncodeGreyPng(image.Samples().data(), static_cast<uint32_t>(image.Width()),
                         static_cast<uint32_t>(image.Height()), 16, DefaultPngEncoderSettings());
}

LoadError LoadPng(const std::string& path, Picture& out, const DecodeOptions& options) {
    FileBytes bytes;
    const LoadError reason = ReadFileBytes(path, bytes);
    return reason != LoadError::kNone ? reason : DecodePng(bytes.data(), bytes.size(), out, options);
}

bool SavePng(const std::string& path, const GreyImage& image) { return Save(path, EncodePng(image)); }

bool SavePng(const std::string& path, const GreyImage16& image) { return Save(path, EncodePng(image)); }

}  // namespace sdfgen
