#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

namespace sdfgen {

// One run of bytes to write.
struct ByteSpan {
    const uint8_t* data;
    std::size_t size;
};

// Takes the next piece of a file's content; false when it could not be written.
using ByteSink = std::function<bool(const uint8_t* data, std::size_t size)>;

// Hands a file's whole content, in order, to the sink piece by piece; false to give up.
using ByteSource = std::function<bool(const ByteSink& write)>;

// Writes the `size` bytes `produce` hands out as the whole new content of `path`, and returns
// false, errno then saying why, when that cannot be done completely (the producer failing, which
// must leave errno set, or handing out another number of bytes, EINVAL, included):
// - a missing path or a regular file with one name is replaced atomically: a temporary file in
//   the same folder, invisible until complete where the file system allows, renamed over it
//   once written and flushed; an existing file keeps its mode, owner and group;
// - a symbolic link stays a link: its final target is replaced in the target's folder;
// - a regular file that must keep its other names (hard links) or an owner or group the caller
//   cannot give a new file, or that stands in a folder where no temporary can be made, is
//   rewritten in place, once the file size limit is known to allow it and its space is reserved;
// - /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N are written through the open
//   descriptor, at its offset (at the end where it appends), nothing before it truncated;
// - anything else (a FIFO, a device) is opened and written through;
// - a destination the caller could not open for writing, or that would pass the file size
//   limit (EFBIG), is refused untouched.
// Temporaries and names are reached from the destination's folder opened as a directory, so
// only the destination's own name limits its path. Every asynchronous signal whose default
// action ends the process is held from a named temporary's creation to its rename, around the
// naming of an unnamed one and from the first byte of an in-place rewrite to the last. One
// pending when the finished temporary is to be named, or when an in-place rewrite's first byte
// is due, abandons the save (EINTR), the destination as it was, and then ends the process; an
// in-place rewrite under way is finished first. A FIFO or a device gets what the producer wrote
// before it failed, as nothing can take that back; a file rewritten in place would be left half
// written, so only a producer that cannot fail suits one.
bool WriteFileAtomically(const std::string& path, uint64_t size, const ByteSource& produce);

// Writes the spans, in order, as the whole new content of `path`, with the rules above.
bool WriteFileAtomically(const std::string& path, std::initializer_list<ByteSpan> spans);

// For tests: the temporaries a save may use, as a file system or the system may limit them.
enum class Temporaries {
    kAny,
    kNamedOnly,           // as on a file system without unnamed files
    kUnnamedUnlinkable,   // unnamed ones that cannot be named, as without /proc or the right to link a descriptor
};
void LimitTemporaries(Temporaries allowed);

}  // namespace sdfgen
