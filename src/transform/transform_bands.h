#pragma once

// How the transform shares its work: bands of destination rows, handed to threads by ShareItems.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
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

// One thread's time for a pixel of source plus destination: 27.5 ms for the 4096 x 4096 glyph to
// 4096 x 4096, 1.8 ms for 1024 x 1024, 9.5 ms for 4096 x 4096 to 256 x 256.
constexpr double kNanosecondsPerPixel = 0.8;

// The threads that can help, by the library's rule (ThreadsFor) for `work` pixels of source plus
// destination shared by destination rows. More threads than cores would only add scratch
// buffers, each a few source rows of 32-bit cells.
unsigned ThreadCount(unsigned requested, int64_t work, int32_t destRows);

}  // namespace sdfgen::transform
