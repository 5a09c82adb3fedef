/*
 * Cuts destination rows into bands by the source rows they sample, then numbers each band's
 * distinct source rows so that only those need storage.
 */
#include "transform_bands.h"

namespace sdfgen::transform {

Bands MakeBands(const std::vector<int32_t>& ys, int64_t span) {
    Bands bands;
    const int32_t dh = static_cast<int32_t>(ys.size());
    auto at = [&](int32_t i) { return ys[static_cast<std::size_t>(i)]; };
    for (int32_t i = 0; i < dh;) {
        const int32_t top = at(i);
        int32_t end = i + 1, slots = 1;
        // Because ys ascends, counting changes counts distinct rows: ys 0, 0, 2, 3, 5 with span 4
        // give a first band {0, 4} with 3 slots and longest 4.
        for (; end < dh && at(end) - top < span; ++end) slots += at(end) != at(end - 1);
        bands.list.push_back({i, end});
        bands.mostSlots = std::max(bands.mostSlots, static_cast<std::size_t>(slots));
        bands.longest = std::max(bands.longest, static_cast<std::size_t>(at(end - 1) - top + 1));
        i = end;
    }
    return bands;
}

void AssignSlots(const std::vector<int32_t>& ys, const Band& band, std::vector<int32_t>& slotOf) {
    const int32_t top = ys[static_cast<std::size_t>(band.first)];
    // Clears just this band's range, so one slotOf of Bands::longest entries can be reused for
    // every band.
    std::fill(slotOf.begin(), slotOf.begin() + (ys[static_cast<std::size_t>(band.end - 1)] - top + 1), -1);
    int32_t slots = 0;
    for (int32_t i = band.first; i < band.end; ++i) {
        int32_t& slot = slotOf[static_cast<std::size_t>(ys[static_cast<std::size_t>(i)] - top)];
        if (slot < 0) slot = slots++;
    }
}

unsigned ThreadCount(unsigned requested, int64_t work, int32_t destRows) {
    return ThreadsFor(requested, static_cast<std::size_t>(std::max(destRows, 0)), static_cast<double>(work) * kNanosecondsPerPixel);
}

}  // namespace sdfgen::transform
