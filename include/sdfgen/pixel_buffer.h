#pragma once

#include "sdfgen/export.h"

// The storage of the library's pictures: zeroed memory, large blocks of it mapped straight from
// the kernel on huge pages where it offers them, the last given back (up to 8 MiB) kept for the
// next of its size.

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace sdfgen {

namespace detail {

// `bytes` of zeroed memory aligned for any sample type; throws std::bad_alloc when memory runs out.
SDFGEN_API void* AllocateZeroed(std::size_t bytes);
// Gives back a block of AllocateZeroed of the same size.
SDFGEN_API void FreeZeroed(void* block, std::size_t bytes) noexcept;

}  // namespace detail

// An allocator of zeroed memory for samples, whose value-initialisation then costs nothing: a
// vector of n samples is n zeros without a pass over them. Meant for vectors sized once when they
// are made: an element added later in capacity left by a removed one keeps that one's value.
template <typename T>
struct ZeroedAllocator {
    static_assert(std::is_arithmetic<T>::value, "samples only: zero bytes must be a zero value");
    using value_type = T;
    ZeroedAllocator() = default;
    template <typename U>
    ZeroedAllocator(const ZeroedAllocator<U>&) {}
    // Memory for n samples, all zero.
    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(detail::AllocateZeroed(n * sizeof(T)));
    }
    // Gives back memory of allocate(n).
    void deallocate(T* p, std::size_t n) noexcept { detail::FreeZeroed(p, n * sizeof(T)); }
    // A value-initialised sample is already there: the memory came zeroed.
    template <typename U>
    void construct(U*) noexcept {}
    // Any other construction as usual.
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <typename U>
    bool operator==(const ZeroedAllocator<U>&) const { return true; }
    template <typename U>
    bool operator!=(const ZeroedAllocator<U>&) const { return false; }
};

// The samples of a picture, in zeroed memory.
template <typename T>
using PixelBuffer = std::vector<T, ZeroedAllocator<T>>;

}  // namespace sdfgen
