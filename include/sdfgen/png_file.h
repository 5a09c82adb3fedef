#pragma once

#include "sdfgen/export.h"

// The PNG module: any PNG to plain pictures, grey images to PNG.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sdfgen/decode_options.h"
#include "sdfgen/error.h"
#include "sdfgen/image.h"

namespace sdfgen {

// Reads a PNG of any colour type and bit depth from memory into a top-down picture: 4 bytes per
// pixel (blue, green, red composited over black, then alpha) for a PNG with alpha (an alpha
// channel or a tRNS chunk), 3 otherwise; `out` is unchanged unless the result is kNone.
SDFGEN_API LoadError DecodePng(const uint8_t* data, std::size_t size, Picture& out, const DecodeOptions& options = {});

// The image as an 8-bit greyscale PNG, rows as they are, deflated on up to `threads` threads
// (0: all cores) into the same bytes for any count; empty when the image has no pixels (errno
// EINVAL) or memory runs out (errno ENOMEM).
SDFGEN_API std::vector<uint8_t> EncodePng(const GreyImage& image, unsigned threads = 0);

// The image as a 16-bit greyscale PNG; empty, errno set, as for the 8-bit one.
SDFGEN_API std::vector<uint8_t> EncodePng(const GreyImage16& image, unsigned threads = 0);

// Reads a PNG file with the rules of DecodePng; a file that is not a regular one is refused unread.
SDFGEN_API LoadError LoadPng(const std::string& path, Picture& out, const DecodeOptions& options = {});

// Writes the 8-bit greyscale PNG atomically; false if any part of the write failed, errno then
// saying why (ENOMEM where memory for the encoding ran out, EINVAL for an image without
// pixels).
SDFGEN_API bool SavePng(const std::string& path, const GreyImage& image, unsigned threads = 0);

// Writes the 16-bit greyscale PNG atomically; false if any part of the write failed, errno then
// saying why (ENOMEM where memory for the encoding ran out).
SDFGEN_API bool SavePng(const std::string& path, const GreyImage16& image, unsigned threads = 0);

}  // namespace sdfgen
