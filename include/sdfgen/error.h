#pragma once

#include "sdfgen/export.h"

// Why a picture file was refused.

namespace sdfgen {

// The reason a decoder or a file loader refused its input; kNone when it did not.
enum class LoadError {
    kNone,
    kCannotOpen,             // the file does not exist or may not be opened
    kNotRegularFile,         // a folder, a FIFO, a device: refused without reading it
    kReadFailed,             // an error while reading an opened file
    kNotBmp,                 // no "BM" at the start, or shorter than the BMP headers
    kUnsupportedBitCount,    // a BMP of other than 24 or 32 bits per pixel
    kCompressed,             // a BMP with any compression, bit fields (3) and RLE (1, 2) included
    kHeaderSizeOutOfRange,   // a BMP info header shorter than 40 bytes
    kBadDimensions,          // width <= 0, height 0 or INT32_MIN, or a PNG size of 0 or past 2^31 - 1
    kTooLarge,               // rows or the whole picture past signed 32-bit sizes
    kPixelDataMisplaced,     // BMP pixels that start inside the headers or past the end of the file
    kPixelDataShort,         // a BMP file that ends before its last row of pixels
    kDamagedPng,             // anything libspng refuses, or more image data than deflate can pack into the file
    kOverPixelLimit,         // width x height above DecodeOptions::maxPixels
    kOutOfMemory,            // the picture could not be allocated
    kNoAlpha,                // alpha coverage asked of a picture without alpha
};

// One line of Japanese (UTF-8) saying what the reason means, for people to read.
SDFGEN_API const char* LoadErrorText(LoadError reason);

}  // namespace sdfgen
