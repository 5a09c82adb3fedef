#pragma once

// Runs work(t) on threads t = 0 ... count − 1, the caller being thread 0. When the system refuses a
// thread fewer run, so work hands out its items through a shared counter.

#include <system_error>
#include <thread>
#include <vector>

namespace sdfgen {

template <typename Work>
void RunSubpixelThreads(unsigned count, const Work& work) {
    std::vector<std::thread> pool;
    pool.reserve(count > 0 ? count - 1 : 0);
    try {
        for (unsigned t = 1; t < count; ++t) pool.emplace_back([&work, t] { work(t); });
    } catch (const std::system_error&) {
    }
    work(0);
    for (std::thread& thread : pool) thread.join();
}

}  // namespace sdfgen
