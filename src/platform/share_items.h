#pragma once

// One scheduler for work cut into numbered items: threads take the next item from a shared counter.

#include <cstddef>

#include "platform/thread_pool.h"

namespace sdfgen {

// Runs work(t, k) for every item k = 0 ... count - 1 on up to `threads` threads t = 0 ...
// threads - 1, the caller being thread 0 and the others workers of the process's pool, each
// taking the next item from a shared counter; when the system refuses a thread, or the pool's
// workers are busy with other callers' work, fewer run and still cover every item. An exception
// in any thread (std::bad_alloc, say) stops the handing out of items and is thrown again by the
// caller once every thread has left the work, instead of ending the process. Safe to call from
// several threads at once and from inside work.
template <typename Work>
void ShareItems(unsigned threads, std::size_t count, const Work& work) {
    if (threads <= 1 || count <= 1) {
        for (std::size_t k = 0; k < count; ++k) work(0u, k);
        return;
    }
    PoolJob job;
    job.run = [](const void* w, unsigned t, std::size_t k) { (*static_cast<const Work*>(w))(t, k); };
    job.work = &work;
    job.count = count;
    job.slots = threads;
    RunPoolJob(job);
}

}  // namespace sdfgen
