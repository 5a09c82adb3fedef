#pragma once

#include "sdfgen/export.h"

// Picture files of either format, chosen by the name.

#include <string>

#include "sdfgen/decode_options.h"
#include "sdfgen/error.h"
#include "sdfgen/image.h"

namespace sdfgen {

// True when the path names a PNG file: its name ends in ".png", in any case.
SDFGEN_API bool IsPngPath(const std::string& path);

// Loads a PNG or BMP source, chosen by the name; `out` is unchanged unless the result is kNone.
SDFGEN_API LoadError LoadImageFile(const std::string& path, Picture& out, const DecodeOptions& options = {});

// Saves an 8-bit greyscale PNG or a grey 24-bit BMP, chosen by the name, a PNG deflated on up to
// `threads` threads (0: all cores); false if the write failed, errno then saying why (ENOMEM
// where memory ran out).
SDFGEN_API bool SaveImageFile(const std::string& path, const GreyImage& image, unsigned threads = 0);

// Saves a 16-bit greyscale PNG; false for any other name (EINVAL) or if the write failed, errno
// then saying why.
SDFGEN_API bool SaveImageFile(const std::string& path, const GreyImage16& image, unsigned threads = 0);

}  // namespace sdfgen
