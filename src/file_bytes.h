#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

// Reads a whole regular file. A FIFO, a device or a folder is refused from fstat, before any
// read, and opening never waits for a FIFO's writer.
LoadError ReadFileBytes(const std::string& path, FileBytes& bytes);

}  // namespace sdfgen
