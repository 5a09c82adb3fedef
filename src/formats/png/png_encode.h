#pragma once

// The greyscale PNG encoder behind EncodePng, with its deflate settings open to the benchmark.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "png_filter.h"
#include "sdfgen/png_file.h"

namespace sdfgen {

// The strategy that deflates by RunLengthDeflater, not zlib: the bytes of zlib's Z_RLE parse.
constexpr int kRunLengthStrategy = 16;

// zlib's deflate level (0 ... 9) and strategy (Z_*, or kRunLengthStrategy), and the rows' filter.
struct PngEncoderSettings {
    int level;
    int strategy;
    PngFilter filter;
};

// The settings EncodePng uses for a picture of these levels, size and depth.
PngEncoderSettings DefaultPngEncoderSettings(PngLevels levels, uint32_t width, uint32_t height, int depth);

// Raw bytes (filter byte and samples) of the rows each deflate band holds; the file's bytes
// depend on it, never on the thread count.
constexpr std::size_t kPngBandBytes = std::size_t{1} << 20;

// zlib's adler32 of `size` bytes after `adler`: the same value, 16 bytes at a time in SSE2.
uint32_t Adler32(uint32_t adler, const uint8_t* data, std::size_t size);

// A greyscale PNG of `depth` 8 or 16 bits from packed top-down rows of host-order samples, its
// rows deflated in bands of about kPngBandBytes on up to `threads` threads (0: all cores); empty
// when there are no pixels or the picture is too large for a PNG (errno EINVAL) or memory runs
// out (errno ENOMEM).
std::vector<uint8_t> EncodeGreyPng(const void* samples, uint32_t width, uint32_t height, int depth,
                                   const PngEncoderSettings& settings, unsigned threads = 0);

}  // namespace sdfgen
