#pragma once

// Buffers whose elements are written before they are read, so that allocating them zeroes
// nothing: 16 ms of memset and page faults for a 48 MiB file here.

#include <cstddef>
#include <memory>
#include <vector>

namespace sdfgen {

// An allocator that leaves new elements uninitialised.
template <typename T>
struct UninitialisedAllocator {
    using value_type = T;
    UninitialisedAllocator() = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) {}
    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, std::size_t n) { std::allocator<T>().deallocate(p, n); }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        if constexpr (sizeof...(Args) > 0) ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <typename U>
    bool operator==(const UninitialisedAllocator<U>&) const { return true; }
    template <typename U>
    bool operator!=(const UninitialisedAllocator<U>&) const { return false; }
};

// A buffer of T left uninitialised.
template <typename T>
using UninitialisedBuffer = std::vector<T, UninitialisedAllocator<T>>;

}  // namespace sdfgen
