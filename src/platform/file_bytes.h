#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <sys/uio.h>

#include "file_descriptor.h"
#include "sdfgen/status.h"
#include "image/uninitialised.h"

namespace sdfgen {

// The bytes of a whole file.
using FileBytes = UninitialisedBuffer<uint8_t>;

// Opens a regular file for reading and gives its size. A FIFO, a device or a folder is refused
// from fstat, before any read, and opening never waits for a FIFO's writer.
Status OpenRegularFile(const std::string& path, FileDescriptor& file, uint64_t& size);

// Reads `size` bytes at `offset`; false on an error or when the file ends first.
bool ReadAt(int fd, uint8_t* out, std::size_t size, uint64_t offset);

// Reads the file from `offset` on straight into the pieces, in order, as few calls as IOV_MAX
// allows; false on an error or when the file ends first. The pieces are used up.
bool ReadScatteredAt(int fd, std::vector<iovec>& pieces, uint64_t offset);

// Reads a whole regular file, with the rules of OpenRegularFile.
Status ReadFileBytes(const std::string& path, FileBytes& bytes);

}  // namespace sdfgen
