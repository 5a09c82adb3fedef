#include "sdfgen/pixel_buffer.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#endif

namespace sdfgen::detail {

#if defined(__EMSCRIPTEN__)

// WebAssembly has no huge pages, and its munmap of less than a whole mapping does nothing:
// trimmed blocks all leaked (60 fields of 1024 x 1024 took the heap from 16 to 429 MiB). Every
// block comes from calloc and goes back whole to free.
void* AllocateZeroed(std::size_t bytes) {
    void* block = std::calloc(bytes == 0 ? 1 : bytes, 1);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void FreeZeroed(void* block, std::size_t) noexcept { std::free(block); }

#else

namespace {

// Blocks from this size on are mapped apart, in whole huge pages. Measured on a 4096 x 4096 BMP
// to BMP run: the kernel then fills 24 faults of 2 MiB instead of 12000 of 4 KiB for the 48 MiB
// source, and the run takes 0.11 s instead of 0.16 s. A 1 MiB block faulted and written takes
// 0.17 ms on one huge page against 0.66 ms on 4 KiB pages: from 1 MiB on (the 1024² sub-pixel
// run's coverage and field, its page faults 753 to 239) the run gains 0.8 ms of 16 for 1 MiB more
// of each block resident.
constexpr std::size_t kMappedFrom = std::size_t{1} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t MappedSize(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

// The last mapping given back, up to this size, is kept for the next block of its size: a run
// that frees one picture and then makes another (the tool's decoded rows, then its field) zeroes
// warm memory instead of faulting in fresh pages: the 1024² sub-pixel run took 0.973 and 0.987
// times the time (two sets of 31 alternated runs), a fresh huge page here costing 0.2 to 5 ms.
constexpr std::size_t kKeptMost = std::size_t{8} << 20;

// The kept mapping, its size in its first bytes, swapped by atomic exchanges: no lock that a
// child forked in the middle of a swap could find held.
std::atomic<void*> kept{nullptr};

// The size a kept mapping holds in its first bytes.
std::size_t KeptSize(void* block) {
    std::size_t size;
    std::memcpy(&size, block, sizeof size);
    return size;
}

// Keeps a mapping of `size` bytes for the next block of its size, giving back the one it replaces.
void Keep(void* block, std::size_t size) {
    std::memcpy(block, &size, sizeof size);
    if (void* older = kept.exchange(block)) munmap(older, KeptSize(older));
}

// The kept mapping where it is of `size` bytes, taken; else nullptr, another size kept still.
void* TakeKept(std::size_t size) {
    void* block = kept.exchange(nullptr);
    if (block == nullptr || KeptSize(block) == size) return block;
    void* none = nullptr;
    if (!kept.compare_exchange_strong(none, block)) munmap(block, KeptSize(block));
    return nullptr;
}

}  // namespace

void* AllocateZeroed(std::size_t bytes) {
    if (bytes < kMappedFrom) {
        void* block = std::calloc(bytes == 0 ? 1 : bytes, 1);
        if (block == nullptr) throw std::bad_alloc();
        return block;
    }
    if (bytes > static_cast<std::size_t>(-1) - 2 * kHugePage) throw std::bad_alloc();
    // A huge page must start on a 2 MiB boundary: map one more and trim both ends.
    const std::size_t size = MappedSize(bytes);
    if (void* reused = TakeKept(size)) {
        std::memset(reused, 0, bytes);
        return reused;
    }
    void* mapped = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (start + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    const std::size_t after = kHugePage - (aligned - start);
    if (after > 0) munmap(reinterpret_cast<void*>(aligned + size), after);
    void* block = reinterpret_cast<void*>(aligned);
#if defined(MADV_HUGEPAGE)
    // Advice only: where the kernel has no huge pages the block works the same on small ones.
    madvise(block, size, MADV_HUGEPAGE);
#endif
    return block;
}

void FreeZeroed(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) return;
    if (bytes < kMappedFrom) {
        std::free(block);
        return;
    }
    const std::size_t size = MappedSize(bytes);
    if (size <= kKeptMost) return Keep(block, size);
    munmap(block, size);
}

#endif

}  // namespace sdfgen::detail
