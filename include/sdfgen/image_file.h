#pragma once

#include "sdfgen/export.h"

// Picture files of either format, chosen by the name.
//
// Threads: every call here is safe from several threads at once on different data (sources may be
// shared, as they are only read; destinations must differ). `threads` is the most threads a call
// uses, the caller included: 0 for all cores, 1 for the calling thread alone; a call uses no more
// than the cores, fewer where its work would not pay for waking them (under about 50 us a
// thread), and gives the same bytes for any count. They come from one pool for the process,
// started on first use and kept between calls; a call made on one of the pool's threads runs on it alone.

#include <string>

#include "sdfgen/coverage.h"
#include "sdfgen/decode_options.h"
#include "sdfgen/status.h"
#include "sdfgen/image.h"

namespace sdfgen {

// The file formats the library reads and writes.
enum class FileFormat { kBmp, kPng };

// The format a path names: PNG when its name ends in ".png", in any case, else BMP.
SDFGEN_API FileFormat FileFormatOf(const std::string& path);

// The format a file's first bytes say: PNG for the PNG signature, else BMP.
SDFGEN_API FileFormat FileFormatOfContent(const uint8_t* data, std::size_t size);

// Decodes a PNG or BMP in memory, chosen by its first bytes; `out` is unchanged unless kOk.
SDFGEN_API Status DecodeImage(const uint8_t* data, std::size_t size, Picture& out, const DecodeOptions& options = {});

// The coverage of a PNG (at its own depth) or BMP in memory, chosen by its first bytes.
SDFGEN_API Status DecodeCoverage(const uint8_t* data, std::size_t size, CoverageSource source, CoverageImage& out,
                                 const DecodeOptions& options = {});

// The same coverage, as levels where DecodePngCoverage or CoverageOf give them.
SDFGEN_API Status DecodeCoverage(const uint8_t* data, std::size_t size, CoverageSource source, CompactCoverage& out,
                                 const DecodeOptions& options = {});

// Loads a PNG or BMP source, chosen by the name; `out` is unchanged unless the result is kOk.
SDFGEN_API Status LoadImageFile(const std::string& path, Picture& out, const DecodeOptions& options = {});

// Saves an 8-bit greyscale PNG or a grey 24-bit BMP, chosen by the name, a PNG deflated on up to
// `threads` threads (0: all cores); anything but kOk leaves the destination as it was.
SDFGEN_API Status SaveImageFile(const std::string& path, const GreyImage& image, unsigned threads = 0);

// Saves a 16-bit greyscale PNG; kInvalidArgument for any other name.
SDFGEN_API Status SaveImageFile(const std::string& path, const GreyImage16& image, unsigned threads = 0);

}  // namespace sdfgen
