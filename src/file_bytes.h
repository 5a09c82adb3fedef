#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <sys/uio.h>

#include "sdfgen/error.h"

namespace sdfgen {

// An allocator that leaves new elements uninitialised, so that a buffer about to be filled by
// read() is not zeroed first (16 ms of memset and page faults for a 48 MiB file).
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) {}
    template <typename U>
    void construct(U* p) {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// The bytes of a whole file.
using FileBytes = std::vector<uint8_t, UninitialisedAllocator<uint8_t>>;

// An open file descriptor, closed with the object.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    // The descriptor, or -1.
    int get() const { return fd_; }
    // Closes the descriptor held, if any, and holds `fd` instead.
    void Reset(int fd);

private:
    int fd_;
};

// Opens a regular file for reading and gives its size. A FIFO, a device or a folder is refused
// from fstat, before any read, and opening never waits for a FIFO's writer.
LoadError OpenRegularFile(const std::string& path, FileDescriptor& file, uint64_t& size);

// Reads `size` bytes at `offset`; false on an error or when the file ends first.
bool ReadAt(int fd, uint8_t* out, std::size_t size, uint64_t offset);

// Reads the file from `offset` on straight into the pieces, in order, as few calls as IOV_MAX
// allows; false on an error or when the file ends first. The pieces are used up.
bool ReadScatteredAt(int fd, std::vector<iovec>& pieces, uint64_t offset);

// Reads a whole regular file, with the rules of OpenRegularFile.
LoadError ReadFileBytes(const std::string& path, FileBytes& bytes);

}  // namespace sdfgen
