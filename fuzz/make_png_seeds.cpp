// make_png_seeds FOLDER: writes small PNG files of every colour type and bit depth, plain and
// interlaced, as seeds for the PNG fuzzer.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <spng.h>

namespace {

// Builds a set of small PNG files in memory with libspng and writes them into the folder named on
// the command line. Each kind pairs a PNG colour type and bit depth with its samples per pixel,
// which must agree because the encoder's input size is worked out from them. The main function
// takes every kind through four variants of size, interlacing and transparency, and counts the
// files written; an empty result from the encoding step skips that variant only.
struct Kind {
    uint8_t colourType;
    uint8_t depth;
    int channels;
};

// A PNG of the kind whose samples are a simple pattern, or an empty vector if libspng refuses it.
std::vector<uint8_t> Write(const Kind& kind, uint32_t width, uint32_t height, bool interlaced, bool transparency) {
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), &spng_ctx_free);
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = width;
    ihdr.height = height;
    ihdr.bit_depth = kind.depth;
    ihdr.color_type = kind.colourType;
    ihdr.interlace_method = interlaced ? 1 : 0;
    if (spng_set_ihdr(ctx.get(), &ihdr) != 0) return {};
    if (kind.colourType == SPNG_COLOR_TYPE_INDEXED) {
        spng_plte plte{};
        // One entry for each index a sample can hold, since the pattern below uses every bit:
        // depth 2 gives 4 entries, depth 8 gives 256.
        plte.n_entries = 1u << (kind.depth < 8 ? kind.depth : 8);
        for (uint32_t i = 0; i < plte.n_entries; ++i) {
            plte.entries[i] = {static_cast<uint8_t>(i * 37), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 5), 0};
        }
        spng_set_plte(ctx.get(), &plte);
    }
    if (transparency) {
        spng_trns trns{};
        trns.gray = 1;
        trns.red = trns.green = trns.blue = 1;
        // Two entries fit even the smallest palette, that of depth 1.
        trns.n_type3_entries = kind.colourType == SPNG_COLOR_TYPE_INDEXED ? 2 : 0;
        trns.type3_alpha[0] = 0;
        trns.type3_alpha[1] = 128;
        spng_set_trns(ctx.get(), &trns);
    }
    // Rows are packed and rounded up to whole bytes: 9 one-bit samples take (9 + 7) / 8 = 2 bytes.
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * kind.channels * kind.depth + 7) / 8;
    std::vector<uint8_t> rows(rowBytes * height);
    // The cast wraps modulo 256; with 9-byte rows, byte 9 starts row 1 as 261 + 7 = 268, stored as
    // 12.
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 29 + i / rowBytes * 7);
    if (spng_encode_image(ctx.get(), rows.data(), rows.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0) return {};
    std::size_t length = 0;
    int error = 0;
    // The buffer now belongs to the caller and came from malloc, hence std::free; the bytes are
    // copied out before it goes.
    std::unique_ptr<void, decltype(&std::free)> png(spng_get_png_buffer(ctx.get(), &length, &error), &std::free);
    if (!png || error != 0) return {};
    const uint8_t* bytes = static_cast<const uint8_t*>(png.get());
    return std::vector<uint8_t>(bytes, bytes + length);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_png_seeds FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::vector<Kind> kinds = {
        {SPNG_COLOR_TYPE_GRAYSCALE, 1, 1},        {SPNG_COLOR_TYPE_GRAYSCALE, 2, 1},
        {SPNG_COLOR_TYPE_GRAYSCALE, 4, 1},        {SPNG_COLOR_TYPE_GRAYSCALE, 8, 1},
        {SPNG_COLOR_TYPE_GRAYSCALE, 16, 1},       {SPNG_COLOR_TYPE_INDEXED, 1, 1},
        {SPNG_COLOR_TYPE_INDEXED, 2, 1},          {SPNG_COLOR_TYPE_INDEXED, 4, 1},
        {SPNG_COLOR_TYPE_INDEXED, 8, 1},          {SPNG_COLOR_TYPE_TRUECOLOR, 8, 3},
        {SPNG_COLOR_TYPE_TRUECOLOR, 16, 3},       {SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 8, 2},
        {SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 16, 2}, {SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8, 4},
        {SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 16, 4},
    };
    int written = 0;
    for (const Kind& kind : kinds) {
        for (int variant = 0; variant < 4; ++variant) {
            // Bit 0 of the variant interlaces and bit 1 adds transparency, except where colour
            // type bit 4 marks an alpha channel, as PNG forbids tRNS there.
            const bool interlaced = variant & 1, transparency = (variant & 2) && !(kind.colourType & 4);
            const std::vector<uint8_t> png = Write(kind, 9 + variant, 5 + variant, interlaced, transparency);
            if (png.empty()) continue;
            const std::string name = "type" + std::to_string(kind.colourType) + "_depth" + std::to_string(kind.depth) +
                                     "_" + std::to_string(variant) + ".png";
            std::ofstream out(folder / name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
            written += out ? 1 : 0;
        }
    }
    std::printf("make_png_seeds: %d files in %s\n", written, argv[1]);
    // A folder that could not be created shows up here, as no file opens and the count stays 0.
    return written > 0 ? 0 : 1;
}
