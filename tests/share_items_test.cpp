// The scheduler that shares work between threads.

#include <atomic>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "platform/share_items.h"

namespace {

TEST(ShareItems, RunsEveryItemOnceOnAnyNumberOfThreads) {
    for (unsigned threads : {1u, 2u, 7u}) {
        std::vector<std::atomic<int>> runs(1000);
        sdfgen::ShareItems(threads, runs.size(), [&](unsigned, std::size_t k) { ++runs[k]; });
        for (const std::atomic<int>& r : runs) EXPECT_EQ(r.load(), 1);
    }
}

TEST(ShareItems, AnAllocationFailureInAThreadReachesTheCaller) {
    // Left in a worker, the exception would end the process through std::terminate.
    for (unsigned threads : {1u, 4u}) {
        std::atomic<int> after{0};
        EXPECT_THROW(sdfgen::ShareItems(threads, 10000,
                                        [&](unsigned, std::size_t k) {
                                            if (k == 3) throw std::bad_alloc();
                                            if (k > 5000) ++after;
                                        }),
                     std::bad_alloc);
        // Items stop being handed out once one has failed; on one thread none follows it.
        if (threads == 1) {
            EXPECT_EQ(after.load(), 0);
        }
    }
}

}  // namespace
