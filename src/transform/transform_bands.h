#pragma once

// How the transform shares its work: bands of destination rows, handed to threads by ShareItems.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "image/uninitialised.h"

#include "platform/share_items.h"

namespace sdfgen::transform {

// A buffer of T left uninitialised.
template <typename T>
using Buffer = UninitialisedBuffer<T>;

// Destination rows first ... end - 1.
struct Band {
    int32_t first;
    int32_t end;
};

// Bands of destination rows whose samples span fewer than `span` source rows, and what the
// largest of them needs.
struct Bands {
    std::vector<Band> list;
    std::size_t mostSlots = 0;  // the most distinct source rows a band samples
    std::size_t longest = 0;    // the most source rows from a band's first sample to its last
};

// Cuts destination rows 0 ... ys.size() - 1, sampling the ascending source rows ys, into bands.
Bands MakeBands(const std::vector<int32_t>& ys, int64_t span);

// Numbers the distinct source rows of ys that band samples in slotOf[y - ys[band.first]], -1 for
// the rows between them.
void AssignSlots(const std::vector<int32_t>& ys, const Band& band, std::vector<int32_t>& slotOf);

// Fewest pixels of source plus destination worth a thread of their own: starting a thread costs
// 65 to 200 us here, about the time of 30000 pixels.
constexpr int64_t kPixelsPerThread = 32768;

// The threads that can help: the request (0: all cores) but no more than the cores, the
// destination rows to share and one per kPixelsPerThread of work, at least 1. More threads than
// cores only add scratch buffers, each a few source rows of 32-bit cells.
unsigned ThreadCount(unsigned requested, int64_t work, int32_t destRows);

}  // namespace sdfgen::transform
