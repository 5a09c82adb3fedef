#pragma once

#include "sdfgen/export.h"

// The PNG module: any PNG to plain pictures, grey images to PNG.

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

// The image as an 8-bit greyscale PNG in `out`, rows as they are, deflated on up to `threads`
// threads (0: all cores) into the same bytes for any count; kInvalidArgument for an image without
// pixels, kOutOfMemory where memory ran out, `out` then unchanged.
SDFGEN_API Status EncodePng(const GreyImage& image, std::vector<uint8_t>& out, unsigned threads = 0);

// The image as a 16-bit greyscale PNG in `out`, as for the 8-bit one.
SDFGEN_API Status EncodePng(const GreyImage16& image, std::vector<uint8_t>& out, unsigned threads = 0);

// Reads a PNG file with the rules of DecodePng; a file that is not a regular one is refused unread.
SDFGEN_API Status LoadPng(const std::string& path, Picture& out, const DecodeOptions& options = {});

// Writes the 8-bit greyscale PNG atomically; anything but kOk leaves the destination as it was.
SDFGEN_API Status SavePng(const std::string& path, const GreyImage& image, unsigned threads = 0);

// Writes the 16-bit greyscale PNG atomically, as for the 8-bit one.
SDFGEN_API Status SavePng(const std::string& path, const GreyImage16& image, unsigned threads = 0);

}  // namespace sdfgen
