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
// false, with `path` as it was, when that cannot be done completely (the producer failing or
// handing out another number of bytes included):
// - a missing path or a regular file with one name is replaced atomically: a temporary file in
//   the same folder, invisible until complete where the file system allows, renamed over it
//   once written and flushed; an existing file keeps its mode, owner and group;
// - a symbolic link stays a link: its final target is replaced in the target's folder;
// - a regular file that must keep its other names (hard links) or an owner or group the caller
//   cannot give a new file, or that stands in a folder where no temporary can be made, is
//   rewritten in place, its space reserved first;
// - anything else (a FIFO, a device) is opened and written through;
// - a destination the caller could not open for writing is refused untouched.
// SIGINT, SIGTERM and SIGHUP are held back while a name is being switched or a file rewritten
// in place, so they never leave a temporary file or half a destination behind. A FIFO or a
// device gets what the producer wrote before it failed, as nothing can take that back; a file
// rewritten in place would be left half written, so only a producer that cannot fail suits one.
bool WriteFileAtomically(const std::string& path, uint64_t size, const ByteSource& produce);

// Writes the spans, in order, as the whole new content of `path`, with the rules above.
bool WriteFileAtomically(const std::string& path, std::initializer_list<ByteSpan> spans);

}  // namespace sdfgen
