#pragma once

// The library's threads: one process-wide pool of workers kept between calls, and the one rule
// that decides how many of them a call uses.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>

namespace sdfgen {

// The threads a call uses for `items` items of about `nanoseconds` of work in all on one thread:
// the request (0: all cores) but no more than the cores or the items, and only as many as have
// kThreadNanoseconds of work each, at least 1 (the calling thread alone).
unsigned ThreadsFor(unsigned requested, std::size_t items, double nanoseconds);

// The least work, on one thread, worth one more thread. Measured by subpixel_bench --small on a
// shared 15-core virtual machine (16 items of arithmetic, medians of 201 calls 20 us apart, so
// that workers sleep between them): a sleeping worker takes 10 to 15 us to join; against the
// caller alone, 49 us of work took 1.20 times as long on 2 threads, 97 us 0.87 times on 2 and
// 0.98 on 4 to 15, 194 us 0.66 to 0.70 times, 389 us 0.48 times on 15.
constexpr double kThreadNanoseconds = 50000.0;

// The cores, 1 where the system does not say.
unsigned Cores();

// One call's items, shared by the caller and the pool workers that join it; lives on the caller's
// stack for the call.
struct PoolJob {
    using Run = void (*)(const void* work, unsigned t, std::size_t k);
    Run run;
    const void* work;
    std::size_t count;
    unsigned slots;                      // participants at most, the caller included
    std::atomic<std::size_t> next{0};    // the next item to hand out
    unsigned joined = 1;                 // participants so far; the caller is 0
    std::atomic<unsigned> active{0};     // workers inside the job now
    bool closed = false;                 // the caller has left: nobody joins any more
    std::exception_ptr failure;          // the first exception of any participant
    PoolJob* after = nullptr;            // the queue of jobs open to workers
    std::condition_variable left;        // the last active worker has left a closed job
};

// Runs job.run(job.work, t, k) for every item k on up to job.slots participants t, the caller
// being 0, and throws again the first exception any of them threw once all have left. Called
// from a pool worker, or when the pool cannot take it, the caller runs every item itself.
void RunPoolJob(PoolJob& job);

// For tests: the pool's workers now.
unsigned PoolWorkers();

// For tests: new pool workers beyond `most` are refused as the system refuses a thread.
void LimitPoolWorkers(unsigned most);

}  // namespace sdfgen
