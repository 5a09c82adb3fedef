/*
 * Turns a status code into a short English phrase for messages. The phrases are string literals,
 * so the pointer stays valid for the whole run and must not be freed or written to. They carry no
 * path, no capital at the start and no full stop, so a caller can put them after a file name and a
 * colon.
 */
#include "sdfgen/status.h"

namespace sdfgen {

const char* StatusText(Status status) {
    // No default label, so that compilers which check switches over enumerations can warn when a
    // new enumerator has no text here.
    switch (status) {
    case Status::kOk: return "success";
    case Status::kCannotOpen: return "cannot open the file";
    case Status::kNotRegularFile: return "not a regular file";
    case Status::kReadFailed: return "error while reading the file";
    case Status::kNotBmp: return "not a BMP file";
    case Status::kUnsupportedBitCount: return "BMP bit count other than 24 or 32";
    case Status::kCompressed: return "compressed BMP";
    case Status::kHeaderSizeOutOfRange: return "BMP info header size out of range";
    case Status::kBadDimensions: return "invalid width or height";
    case Status::kTooLarge: return "picture too large for 32-bit sizes";
    case Status::kPixelDataMisplaced: return "pixel data offset out of range";
    case Status::kPixelDataShort: return "pixel data cut short";
    case Status::kDamagedPng: return "damaged PNG file, or not a PNG file";
    case Status::kOverPixelLimit: return "more pixels than the limit";
    case Status::kNoAlpha: return "no alpha channel";
    case Status::kOutOfMemory: return "out of memory";
    case Status::kPermissionDenied: return "permission denied";
    case Status::kReadOnlyFileSystem: return "read-only file system";
    case Status::kDiskFull: return "no space left on the device";
    case Status::kQuotaExceeded: return "disk quota exceeded";
    case Status::kFileTooLarge: return "file too large";
    case Status::kIsAFolder: return "is a folder";
    case Status::kNoSuchFolder: return "no such folder";
    case Status::kNotAFolder: return "a part of the path is not a folder";
    case Status::kNameTooLong: return "path or name too long";
    case Status::kTooManyLinks: return "too many levels of symbolic links";
    case Status::kFileBusy: return "file of a running program";
    case Status::kBadDescriptor: return "file descriptor not open for writing";
    case Status::kInterrupted: return "interrupted by a signal";
    case Status::kWriteFailed: return "error while writing";
    case Status::kInvalidArgument: return "invalid argument";
    }
    // Reached only by a value outside the cases above, such as an integer cast to Status; the
    // result is thus never null.
    return "unknown status";
}

}  // namespace sdfgen
