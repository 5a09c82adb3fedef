#pragma once

#include "sdfgen/export.h"

// What became of a call: done, or why not. Loads, saves and transforms all answer with it.

namespace sdfgen {

// kOk, or the reason a call did not do what it was asked.
enum class Status {
    kOk,
    // Reading a file.
    kCannotOpen,             // the file does not exist or may not be opened
    kNotRegularFile,         // a folder, a FIFO, a device: refused without reading it
    kReadFailed,             // an error while reading an opened file
    // What a file holds.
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
    kNoAlpha,                // alpha coverage asked of a picture without alpha
    // Resources.
    kOutOfMemory,            // an allocation failed
    // Writing a file.
    kPermissionDenied,       // EACCES, EPERM: the caller may not write there
    kReadOnlyFileSystem,     // EROFS
    kDiskFull,               // ENOSPC
    kQuotaExceeded,          // EDQUOT
    kFileTooLarge,           // EFBIG: past the file size limit, or more than the format can hold
    kIsAFolder,              // EISDIR
    kNoSuchFolder,           // ENOENT: a folder of the path does not exist
    kNotAFolder,             // ENOTDIR: something on the path is not a folder
    kNameTooLong,            // ENAMETOOLONG
    kTooManyLinks,           // ELOOP: a loop of symbolic links, or too many of them
    kFileBusy,               // ETXTBSY: a program being run
    kBadDescriptor,          // EBADF: a descriptor path (/dev/fd/N) that is not open for writing
    kInterrupted,            // EINTR
    kWriteFailed,            // EIO or any other error while writing
    // Calls.
    kInvalidArgument,        // a size, view, coefficient or option the call cannot take
};

// One line of English saying what the status means, for people to read, in the style of
// spng_strerror; never null.
SDFGEN_API const char* StatusText(Status status);

}  // namespace sdfgen
