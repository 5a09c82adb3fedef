#pragma once

// One scheduler for work cut into numbered items: threads take the next item from a shared counter.

#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace sdfgen {

// Runs work(t, k) for every item k = 0 ... count - 1 on threads t = 0 ... threads - 1, the caller
// being thread 0, each taking the next item from a shared counter; when the system refuses a
// thread, fewer run and still cover every item. An exception in any thread (std::bad_alloc, say)
// stops the handing out of items and is thrown again by the caller once every thread has ended,
// instead of ending the process.
template <typename Work>
void ShareItems(unsigned threads, std::size_t count, const Work& work) {
    std::atomic<std::size_t> next{0};
    std::mutex failure;
    std::exception_ptr first;
    auto worker = [&](unsigned t) {
        try {
            for (std::size_t k; (k = next.fetch_add(1)) < count;) work(t, k);
        } catch (...) {
            next.store(count);
            const std::lock_guard<std::mutex> lock(failure);
            if (!first) first = std::current_exception();
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) {
        try {
            pool.emplace_back(worker, t);
        } catch (const std::system_error&) {
            break;
        }
    }
    worker(0);
    for (std::thread& thread : pool) thread.join();
    if (first) std::rethrow_exception(first);
}

}  // namespace sdfgen
