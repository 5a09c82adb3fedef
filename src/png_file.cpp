#include "png_file.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <new>

#include <spng.h>

#include "atomic_file.h"

namespace {

struct ContextDeleter {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Context = std::unique_ptr<spng_ctx, ContextDeleter>;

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

uint8_t OverBlack(uint8_t channel, uint8_t alpha) {
    return static_cast<uint8_t>((channel * alpha + 127) / 255);
}

}  // namespace

bool DecodePng(const uint8_t* data, std::size_t size, BmpImage& image) {
    Context ctx(spng_ctx_new(0));
    if (!ctx) return false;
    spng_set_chunk_limits(ctx.get(), kChunkLimit, kChunkCacheLimit);
    if (spng_set_png_buffer(ctx.get(), data, size) != 0) return false;
    spng_ihdr ihdr{};
    if (spng_get_ihdr(ctx.get(), &ihdr) != 0) return false;

    spng_trns trns{};
    const bool hasAlpha = (ihdr.color_type & 4) != 0 || spng_get_trns(ctx.get(), &trns) == 0;
    const uint16_t bitCount = hasAlpha ? 32 : 24;
    // The RGBA rows the decoder delivers and the image's own rows both stay within 32-bit sizes,
    // as for BMP files.
    const uint64_t rgbaSize = uint64_t{4} * ihdr.width * ihdr.height;
    if (ihdr.width == 0 || ihdr.height == 0 || rgbaSize > kInt32Max) return false;
    if (!ImageDataCanFit(ihdr, size)) return false;

    std::size_t decodedSize = 0;
    if (spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &decodedSize) != 0 || decodedSize != rgbaSize) return false;
    try {
        BmpImage decoded;
        decoded.Setup(static_cast<int32_t>(ihdr.width), static_cast<int32_t>(ihdr.height), bitCount);
        if (!decoded.Allocate()) return false;
        std::vector<uint8_t> rgba(decodedSize);
        if (spng_decode_image(ctx.get(), rgba.data(), rgba.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0) return false;
        // The image data can end before the file does; a file cut short after it is refused too.
        if (spng_decode_chunks(ctx.get()) != 0) return false;
        const int32_t width = decoded.GetInfoHeader().biWidth;
        const int32_t height = decoded.GetInfoHeader().biHeight;
        for (int32_t row = 0; row < height; ++row) {
            // PNG rows run top-down; the image keeps BMP's bottom-up order.
            const uint8_t* p = rgba.data() + static_cast<std::size_t>(row) * width * 4;
            const int32_t y = height - 1 - row;
            for (int32_t x = 0; x < width; ++x, p += 4) {
                decoded.SetPixel(x, y, OverBlack(p[0], p[3]), OverBlack(p[1], p[3]), OverBlack(p[2], p[3]));
                if (hasAlpha) decoded.SetAlpha(x, y, p[3]);
            }
        }
        image = std::move(decoded);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

std::vector<uint8_t> EncodeGreyPng(const BmpImage& image) {
    const int32_t width = image.GetInfoHeader().biWidth;
    const int32_t height = image.GetInfoHeader().biHeight;
    if (!image.HasPixels()) return {};
    std::vector<uint8_t> grey(static_cast<std::size_t>(width) * height);
    for (int32_t row = 0; row < height; ++row) {
        for (int32_t x = 0; x < width; ++x) {
            grey[static_cast<std::size_t>(row) * width + x] = static_cast<uint8_t>(image.GetPixel(x, height - 1 - row));
        }
    }
    Context ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) return {};
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<uint32_t>(width);
    ihdr.height = static_cast<uint32_t>(height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_GRAYSCALE;
    if (spng_set_ihdr(ctx.get(), &ihdr) != 0) return {};
    if (spng_encode_image(ctx.get(), grey.data(), grey.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0) return {};
    std::size_t length = 0;
    int error = 0;
    // The encoder hands over a malloc'd buffer, which we copy and free.
    std::unique_ptr<void, decltype(&std::free)> buffer(spng_get_png_buffer(ctx.get(), &length, &error), &std::free);
    if (!buffer || error != 0) return {};
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer.get());
    return std::vector<uint8_t>(bytes, bytes + length);
}

bool LoadPng(const std::string& path, BmpImage& image) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    try {
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (file.bad()) return false;
        return DecodePng(bytes.data(), bytes.size(), image);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool SavePng(const std::string& path, const BmpImage& image) {
    const std::vector<uint8_t> bytes = EncodeGreyPng(image);
    if (bytes.empty()) return false;
    return sdfgen::WriteFileAtomically(path, {{bytes.data(), bytes.size()}});
}
