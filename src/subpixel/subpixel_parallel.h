#pragma once

// Runs work(t) on up to `count` threads t, the caller among them, through ShareItems: when the
// system refuses a thread fewer run, so work hands out its items through a shared counter of its
// own; an exception in any of them is thrown again here once all have ended.

#include <cstddef>

#include "platform/share_items.h"

namespace sdfgen {

template <typename Work>
void RunSubpixelThreads(unsigned count, const Work& work) {
    ShareItems(count, count, [&](unsigned, std::size_t k) { work(static_cast<unsigned>(k)); });
}

}  // namespace sdfgen
