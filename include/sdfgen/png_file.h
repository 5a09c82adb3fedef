#pragma once

#include "sdfgen/export.h"

// The PNG module: any PNG to plain pictures, grey images to PNG.
//
// Threads: every call here is safe from several threads at once on different data (sources may be
// shared, as they are only read; destinations must differ). `threads` is the most threads a call
// uses, the caller included: 0 for all cores, 1 for the calling thread alone; a call uses no more
// than the cores, fewer where its work would not pay for waking them (under about 50 us a
// thread), and gives the same bytes for any count. They come from one pool for the process,
// started on first use and kept between calls; a call made on one of the pool's threads runs on it alone.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sdfgen/decode_options.h"
#include "sdfgen/status.h"
#include "sdfgen/image.h"

namespace sdfgen {

// Reads a PNG of any colour type and bit depth from memory into a top-down picture: 4 bytes per
// pixel (blue, green, red composited over black, then alpha) for a PNG with alpha (an alpha
// channel or a tRNS chunk), 3 otherwise; `out` is unchanged unless the result is kOk.
SDFGEN_API Status DecodePng(const uint8_t* data, std::size_t size, Picture& out, const DecodeOptions& options = {});

// What a grey image's levels are like, for the encoder's choice of row filter and deflate
// settings; the file reads back the same either way, only its size and the time differ.
enum class PngLevels : uint8_t {
    kExact,   // the default mode's fields: levels of whole-pixel distances, whose patterns repeat
    kSmooth,  // the sub-pixel mode's fields: levels that change smoothly and seldom repeat exactly
};

// The image as an 8-bit greyscale PNG in `out`, rows as they are, deflated on up to `threads`
// threads (0: all cores) into the same bytes for any count; kInvalidArgument for an image without
// pixels, kOutOfMemory where memory ran out, `out` then unchanged.
SDFGEN_API Status EncodePng(const GreyImage& image, std::vector<uint8_t>& out, unsigned threads = 0);

// The image as a 16-bit greyscale PNG in `out`, as for the 8-bit one.
SDFGEN_API Status EncodePng(const GreyImage16& image, std::vector<uint8_t>& out, unsigned threads = 0);

// The 8-bit PNG packed for levels of that kind: EncodePng above packs them as kExact.
SDFGEN_API Status EncodePng(const GreyImage& image, std::vector<uint8_t>& out, unsigned threads, PngLevels levels);

// The 16-bit PNG packed for levels of that kind.
SDFGEN_API Status EncodePng(const GreyImage16& image, std::vector<uint8_t>& out, unsigned threads, PngLevels levels);

// Reads a PNG file with the rules of DecodePng; a file that is not a regular one is refused unread.
SDFGEN_API Status LoadPng(const std::string& path, Picture& out, const DecodeOptions& options = {});

// Writes the 8-bit greyscale PNG atomically; anything but kOk leaves the destination as it was.
SDFGEN_API Status SavePng(const std::string& path, const GreyImage& image, unsigned threads = 0);

// Writes the 16-bit greyscale PNG atomically, as for the 8-bit one.
SDFGEN_API Status SavePng(const std::string& path, const GreyImage16& image, unsigned threads = 0);

// The 8-bit PNG file packed for levels of that kind: SavePng above packs them as kExact.
SDFGEN_API Status SavePng(const std::string& path, const GreyImage& image, unsigned threads, PngLevels levels);

// The 16-bit PNG file packed for levels of that kind.
SDFGEN_API Status SavePng(const std::string& path, const GreyImage16& image, unsigned threads, PngLevels levels);

}  // namespace sdfgen
