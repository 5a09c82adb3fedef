// The scheduler that shares work between threads.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <set>
#include <stdexcept>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "test_support.h"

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

// Every item once, every participant below the count and never two at once under one number.
void ExpectDistinctParticipants(unsigned threads, std::size_t count) {
    std::vector<std::atomic<int>> runs(count), busy(threads);
    std::atomic<bool> clash{false}, tooHigh{false};
    sdfgen::ShareItems(threads, count, [&](unsigned t, std::size_t k) {
        if (t >= threads) {
            tooHigh = true;
            return;
        }
        if (busy[t].exchange(1) != 0) clash = true;
        ++runs[k];
        std::this_thread::yield();
        busy[t] = 0;
    });
    EXPECT_FALSE(tooHigh.load()) << threads;
    EXPECT_FALSE(clash.load()) << threads;
    for (const std::atomic<int>& r : runs) EXPECT_EQ(r.load(), 1) << threads;
}

TEST(ShareItems, ParticipantsAreDistinctAndBelowTheCount) {
    for (unsigned threads : {2u, 3u, 7u, 15u, 40u, 64u, 100u}) ExpectDistinctParticipants(threads, 3000);
}

TEST(ShareItems, KeepsItsWorkersBetweenCalls) {
    // Each new worker starts the next, after the call that wants them has begun: counted once
    // their number has not changed for 50 ms, a thread creation taking well under 1 ms.
    sdfgen::ShareItems(4, 400, [](unsigned, std::size_t) { std::this_thread::yield(); });
    unsigned workers = sdfgen::PoolWorkers();
    for (int wait = 0; wait < 40; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const unsigned now = sdfgen::PoolWorkers();
        if (now == workers) break;
        workers = now;
    }
    EXPECT_GE(workers, 3u);
    for (int call = 0; call < 50; ++call) sdfgen::ShareItems(4, 100, [](unsigned, std::size_t) {});
    EXPECT_EQ(sdfgen::PoolWorkers(), workers);
}

TEST(ShareItems, CallsFromInsideWorkFinish) {
    // Inner calls from the caller's own items go through the pool; those from a worker's run
    // inline on it.
    struct Case {
        unsigned outer, inner;
    };
    for (const Case c : {Case{2, 2}, Case{4, 8}, Case{15, 15}, Case{8, 1}, Case{1, 8}}) {
        std::atomic<long> sum{0};
        sdfgen::ShareItems(c.outer, 64, [&](unsigned, std::size_t k) {
            sdfgen::ShareItems(c.inner, 100, [&](unsigned, std::size_t i) { sum += static_cast<long>(k * 100 + i); });
        });
        EXPECT_EQ(sum.load(), 6400L * 6399 / 2) << c.outer << " " << c.inner;
    }
}

TEST(ShareItems, CallersOnManyThreadsAtOnceEachCoverTheirItems) {
    for (unsigned callers : {2u, 8u, 24u}) {
        std::vector<long> sums(callers, 0);
        std::vector<std::thread> threads;
        for (unsigned c = 0; c < callers; ++c) {
            threads.emplace_back([&sums, c] {
                for (int call = 0; call < 40; ++call) {
                    std::atomic<long> sum{0};
                    sdfgen::ShareItems(1 + c % 6, 200, [&](unsigned, std::size_t k) { sum += static_cast<long>(k); });
                    sums[c] += sum.load();
                }
            });
        }
        for (std::thread& t : threads) t.join();
        for (long s : sums) EXPECT_EQ(s, 40L * 200 * 199 / 2) << callers;
    }
}

struct Failure : std::runtime_error {
    Failure() : std::runtime_error("failure") {}
};

TEST(ShareItems, AnExceptionOfAnyItemReachesTheCaller) {
    struct Case {
        unsigned threads;
        std::size_t failing;
        bool allocation;
    };
    for (const Case c : {Case{2, 0, false}, Case{4, 999, false}, Case{15, 500, true}, Case{64, 1, true}, Case{3, 998, true}}) {
        const auto work = [&](unsigned, std::size_t k) {
            if (k != c.failing) return;
            if (c.allocation) throw std::bad_alloc();
            throw Failure();
        };
        if (c.allocation) {
            EXPECT_THROW(sdfgen::ShareItems(c.threads, 1000, work), std::bad_alloc) << c.threads;
        } else {
            EXPECT_THROW(sdfgen::ShareItems(c.threads, 1000, work), Failure) << c.threads;
        }
        // The pool serves the next call as before.
        ExpectDistinctParticipants(c.threads, 500);
    }
}

TEST(ShareItems, RefusedThreadsLeaveFewerToCoverEveryItem) {
    // Counted once no more can start.
    sdfgen::LimitPoolWorkers(0);
    const unsigned workers = sdfgen::PoolWorkers();
    for (unsigned extra : {1u, 6u, 30u}) {
        std::set<unsigned> seen;
        std::mutex seenLock;
        std::vector<std::atomic<int>> runs(2000);
        sdfgen::ShareItems(workers + 1 + extra, runs.size(), [&](unsigned t, std::size_t k) {
            ++runs[k];
            const std::lock_guard<std::mutex> lock(seenLock);
            seen.insert(t);
        });
        for (const std::atomic<int>& r : runs) EXPECT_EQ(r.load(), 1);
        EXPECT_LE(seen.size(), workers + 1u);
        EXPECT_EQ(sdfgen::PoolWorkers(), workers);
    }
    sdfgen::LimitPoolWorkers(64);
}

TEST(ShareItems, AChildOfForkRunsOnItsOwnWhenRefusedThreads) {
    // A child of a process with threads may allocate only where the allocator survives the fork:
    // glibc's does, AddressSanitizer's can be left locked by a worker, and the child then hangs.
    if (UnderAddressSanitizer()) GTEST_SKIP() << "AddressSanitizer's allocator may stay locked in a child of fork";
    sdfgen::ShareItems(4, 100, [](unsigned, std::size_t) {});
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The parent's workers are not the child's: it starts with none.
        if (sdfgen::PoolWorkers() != 0) _exit(2);
        sdfgen::LimitPoolWorkers(0);
        std::vector<int> runs(500, 0);
        bool onlyCaller = true;
        sdfgen::ShareItems(8, runs.size(), [&](unsigned t, std::size_t k) {
            onlyCaller = onlyCaller && t == 0;
            ++runs[k];
        });
        const bool once = std::all_of(runs.begin(), runs.end(), [](int r) { return r == 1; });
        _exit(once && onlyCaller ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ThreadsFor, TheRequestWithinTheCoresTheItemsAndTheWork) {
    const unsigned cores = sdfgen::Cores();
    const double much = 1e12, per = sdfgen::kThreadNanoseconds;
    struct Case {
        unsigned requested;
        std::size_t items;
        double nanoseconds;
        unsigned expected;
    };
    const Case cases[] = {
        {0, 1000, much, cores},                        // all cores
        {cores + 5, 1000, much, cores},                // no more than the cores
        {1, 1000, much, 1},
        {2, 1000, much, std::min(2u, cores)},
        {0, 3, much, std::min(3u, cores)},             // no more than the items
        {0, 0, much, 1},
        {0, 1000, 0.0, 1},                             // little work stays on the caller
        {0, 1000, per * 0.99, 1},
        {0, 1000, per * 2.5, std::min(2u, cores)},
        {64, 1000, per * 7.0, std::min(7u, cores)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sdfgen::ThreadsFor(c.requested, c.items, c.nanoseconds), c.expected)
            << c.requested << " " << c.items << " " << c.nanoseconds;
    }
}

}  // namespace
