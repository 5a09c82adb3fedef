#include "thread_pool.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <pthread.h>

namespace sdfgen {
namespace {

// Workers at most, whatever is asked: far more than the cores only adds sleeping threads.
constexpr unsigned kMostWorkers = 64;

// Sleepers a caller wakes for its job, and more each worker wakes as it joins, while slots are
// free: three chains. Measured on this shared machine, 16 items of arithmetic on 15 threads,
// medians of 101 calls, as times of the caller alone for 190 us, 780 us and 6.2 ms of work:
// all woken by the caller 1.24 to 1.61, 0.45 to 0.71, 0.22 to 0.33 (a futex call each, several
// us in this virtual machine, before the caller starts); one chain 0.67, 0.53 to 0.59, 0.41 to
// 0.51 (one late wake-up holds up all the rest); three chains 0.61 to 0.66, 0.35 to 0.37, 0.25
// to 0.29; two by two 0.76 to 0.79, 0.37 to 0.56, 0.19 to 0.25.
constexpr unsigned kCallerWakes = 3;
constexpr unsigned kJoinerWakes = 1;

// How long a caller whose items are all handed out watches for the workers still on theirs to
// leave before it sleeps.
constexpr int64_t kSpinNanoseconds = 50000;

// True on the pool's own workers, whose calls run inline: their cores are taken already.
thread_local bool insideWorker = false;

// Set once the pool has been destroyed at exit: calls from later static destructors run inline.
std::atomic<bool> poolGone{false};

std::atomic<unsigned> workerLimit{kMostWorkers};

// Workers sleep on `wake` while no queued job has a free slot. One mutex guards the queue and
// every job's counts; jobs are bands of rows or whole passes, thousands of times longer than
// holding it.
class ThreadPool {
public:
    ThreadPool() { pthread_atfork(&ThreadPool::BeforeFork, &ThreadPool::AfterForkInParent, &ThreadPool::AfterForkInChild); }

    ~ThreadPool() {
        poolGone = true;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        std::vector<std::thread> workers;
        {
            // Taken out under the lock, as a worker may be starting another.
            const std::lock_guard<std::mutex> lock(grow_);
            closing_ = true;
            workers.swap(workers_);
        }
        for (std::thread& worker : workers) {
            // exit() called from inside work, on a worker: that one cannot wait for itself.
            if (worker.get_id() == std::this_thread::get_id()) {
                worker.detach();
            } else {
                worker.join();
            }
        }
    }
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    static ThreadPool& Get() {
        static ThreadPool pool;
        return pool;
    }

    void Run(PoolJob& job) {
        unsigned wake = 0;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            *tail_ = &job;
            tail_ = &job.after;
            wake = std::min({job.slots - 1, sleeping_, kCallerWakes});
        }
        // Outside the lock, so that the woken do not wait for it.
        for (unsigned w = 0; w < wake; ++w) wake_.notify_one();
        // Workers started now find the job queued.
        Grow(job.slots - 1);
        Participate(job, 0);
        std::unique_lock<std::mutex> lock(mutex_);
        job.closed = true;
        Unqueue(job);
        if (job.active.load(std::memory_order_acquire) == 0) return;
        // The workers still inside are on their last items: waited for by watching the count
        // first, as a caller put to sleep takes 10 to 20 us to wake again.
        lock.unlock();
        const auto start = std::chrono::steady_clock::now();
        while (job.active.load(std::memory_order_acquire) != 0 &&
               std::chrono::steady_clock::now() - start < std::chrono::nanoseconds(kSpinNanoseconds)) {
        }
        // Taken again so that the last worker has let go of the job before it is destroyed.
        lock.lock();
        job.left.wait(lock, [&] { return job.active.load(std::memory_order_acquire) == 0; });
    }

    unsigned Workers() {
        const std::lock_guard<std::mutex> lock(grow_);
        return static_cast<unsigned>(workers_.size());
    }

private:
    // Has workers started until there are `wanted`, or as many as the system and the limits
    // allow: the caller starts one, and each new worker the next, so that the caller is held up
    // by one thread creation (30 to 100 us here) instead of one per worker.
    void Grow(unsigned wanted) {
        const std::lock_guard<std::mutex> lock(grow_);
        target_ = std::max(target_, std::min(wanted, kMostWorkers));
        if (!starting_) StartNext();
    }

    // Starts one more worker if the target wants it; grow_ held.
    void StartNext() {
        starting_ = false;
        if (closing_ || workers_.size() >= target_) return;
        try {
            if (workers_.size() >= workerLimit.load()) throw std::system_error(EAGAIN, std::generic_category());
            workers_.emplace_back(&ThreadPool::Serve, this);
            starting_ = true;
        } catch (const std::system_error&) {
            // Refused: no more until a later call asks again.
            target_ = static_cast<unsigned>(workers_.size());
        }
    }

    // The first queued job that still hands out items and has a free slot.
    PoolJob* OpenJob() {
        for (PoolJob* job = queue_; job; job = job->after) {
            if (job->joined < job->slots && job->next.load(std::memory_order_relaxed) < job->count) return job;
        }
        return nullptr;
    }

    void Unqueue(PoolJob& job) {
        for (PoolJob** at = &queue_; *at; at = &(*at)->after) {
            if (*at != &job) continue;
            *at = job.after;
            if (tail_ == &job.after) tail_ = at;
            job.after = nullptr;
            return;
        }
    }

    void Serve() {
        insideWorker = true;
        {
            const std::lock_guard<std::mutex> lock(grow_);
            StartNext();
        }
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            PoolJob* const job = OpenJob();
            if (!job) {
                if (stop_) return;
                ++sleeping_;
                wake_.wait(lock);
                --sleeping_;
                continue;
            }
            const unsigned t = job->joined++;
            job->active.fetch_add(1, std::memory_order_relaxed);
            const unsigned wakeNext = std::min({kJoinerWakes, job->slots - job->joined, sleeping_});
            if (job->joined == job->slots) Unqueue(*job);
            lock.unlock();
            for (unsigned w = 0; w < wakeNext; ++w) wake_.notify_one();
            Participate(*job, t);
            lock.lock();
            // Notified under the lock: the caller, which needs it to see active reach 0, cannot
            // have destroyed the job yet.
            if (job->active.fetch_sub(1, std::memory_order_acq_rel) == 1 && job->closed) job->left.notify_one();
        }
    }

    void Participate(PoolJob& job, unsigned t) {
        try {
            for (std::size_t k; (k = job.next.fetch_add(1)) < job.count;) job.run(job.work, t, k);
        } catch (...) {
            job.next.store(job.count);
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!job.failure) job.failure = std::current_exception();
        }
    }

    // A child of fork has only the forking thread: the workers' handles are dropped, the jobs
    // of other threads forgotten, and the locks, taken before the fork, given back.
    static void BeforeFork() {
        if (poolGone) return;
        ThreadPool& pool = Get();
        pool.grow_.lock();
        pool.mutex_.lock();
    }
    static void AfterForkInParent() {
        if (poolGone) return;
        ThreadPool& pool = Get();
        pool.mutex_.unlock();
        pool.grow_.unlock();
    }
    static void AfterForkInChild() {
        if (poolGone) return;
        ThreadPool& pool = Get();
        for (std::thread& worker : pool.workers_) worker.detach();
        pool.workers_.clear();
        pool.target_ = 0;
        pool.starting_ = false;
        pool.sleeping_ = 0;
        pool.queue_ = nullptr;
        pool.tail_ = &pool.queue_;
        pool.mutex_.unlock();
        pool.grow_.unlock();
    }

    std::mutex grow_;  // guards the next four; taken before mutex_ where both are
    std::vector<std::thread> workers_;
    unsigned target_ = 0;    // the workers wanted
    bool starting_ = false;  // a worker has been started and not yet started the next
    bool closing_ = false;   // the pool is being destroyed
    std::mutex mutex_;
    std::condition_variable wake_;
    PoolJob* queue_ = nullptr;
    PoolJob** tail_ = &queue_;
    unsigned sleeping_ = 0;
    bool stop_ = false;
};

}  // namespace

unsigned Cores() { return std::max(1u, std::thread::hardware_concurrency()); }

unsigned ThreadsFor(unsigned requested, std::size_t items, double nanoseconds) {
    // The cores cost an open, a read and a close of /sys/devices/system/cpu/online (glibc's
    // get_nprocs): atlas cells on one thread each asked 1024 times a call, and the calls on 15
    // threads spent their time queued on the kernel's file table lock.
    if (requested == 1) return 1;
    const unsigned cores = Cores();
    double count = requested == 0 ? cores : std::min(requested, cores);
    count = std::min({count, static_cast<double>(items), nanoseconds / kThreadNanoseconds});
    return count < 1.0 ? 1u : static_cast<unsigned>(count);
}

void RunPoolJob(PoolJob& job) {
    if (job.slots <= 1 || job.count <= 1 || insideWorker || poolGone) {
        for (std::size_t k = 0; k < job.count; ++k) job.run(job.work, 0, k);
        return;
    }
    ThreadPool::Get().Run(job);
    if (job.failure) std::rethrow_exception(job.failure);
}

unsigned PoolWorkers() { return poolGone ? 0 : ThreadPool::Get().Workers(); }

void LimitPoolWorkers(unsigned most) { workerLimit = std::min(most, kMostWorkers); }

}  // namespace sdfgen
