#include "cli_batch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <poll.h>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "cli_batch_console.h"
#include "cli_batch_list.h"
#include "cli_errors.h"
#include "cli_job.h"
#include "cli_messages.h"
#include "cli_pause.h"
#include "cli_streams.h"

namespace {

// Sources up to this many pixels (512 × 512) run one thread a job beside the others; a larger
// one waits for them and runs alone on every thread, so that at most one large picture is held.
constexpr int64_t kBesideOthersPixels = int64_t{1} << 18;

// The asynchronous signals that would end the run: each stops the batch instead, which then
// ends by it once the running jobs are done.
sigset_t StoppingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGPWR}) {
        sigaddset(&set, s);
    }
    return set;
}

// Jobs beside each other, or one large job alone.
class JobGate {
public:
    void EnterBeside() {
        std::unique_lock<std::mutex> hold(lock_);
        // A waiting large job goes first, so that it is not starved by a stream of small ones.
        change_.wait(hold, [&] { return !alone_ && waitingAlone_ == 0; });
        ++beside_;
    }
    void LeaveBeside() {
        std::lock_guard<std::mutex> hold(lock_);
        --beside_;
        change_.notify_all();
    }
    void EnterAlone() {
        std::unique_lock<std::mutex> hold(lock_);
        ++waitingAlone_;
        change_.wait(hold, [&] { return !alone_ && beside_ == 0; });
        --waitingAlone_;
        alone_ = true;
    }
    void LeaveAlone() {
        std::lock_guard<std::mutex> hold(lock_);
        alone_ = false;
        change_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable change_;
    int beside_ = 0;
    int waitingAlone_ = 0;
    bool alone_ = false;
};

// The threads the batch uses: --threads, else the cores this process may run on.
unsigned BatchThreads(const Options& options) {
    if (options.threads > 0) return static_cast<unsigned>(options.threads);
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 0) return static_cast<unsigned>(CPU_COUNT(&cpus));
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? cores : 1;
}

// The list's text, from its file or standard input; `name` is what the messages call it.
Outcome ReadList(const std::string& list, const std::string& name, std::string& text) {
    if (list == kStandardStream) {
        std::vector<uint8_t> bytes;
        const sdfgen::Status read = ReadStandardInput(bytes, uint64_t{1} << 30);
        if (read != sdfgen::Status::kOk) return {Failure::kListUnreadable, name, StatusLine(read)};
        text.assign(bytes.begin(), bytes.end());
        return {};
    }
    std::ifstream in(list, std::ios::binary);
    std::ostringstream all;
    if (in) all << in.rdbuf();
    if (!in || in.bad()) return {Failure::kListUnreadable, name, StatusLine(sdfgen::Status::kCannotOpen)};
    text = all.str();
    return {};
}

// A batch under way: its jobs, what they came to, and who is still at work.
struct Batch {
    Batch(const Options& o, const std::string& name, std::vector<ListLine> l)
        : options(o), listName(name), lines(std::move(l)), console(lines.size()) {}
    const Options& options;
    const std::string& listName;
    const std::vector<ListLine> lines;
    BatchConsole console;
    JobGate gate;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> finished{0};
    std::atomic<std::size_t> failed{0};
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> running{0};  // workers still taking jobs
    int ended = -1;                       // an eventfd the last worker to leave writes
};

// RunJob, memory running out an outcome like any other.
Outcome RunCaught(const Arguments& args, const Options& job) {
    try {
        return RunJob(args, job);
    } catch (const std::bad_alloc&) {
        return {Failure::kOutOfMemory, "", ""};
    }
}

// One job's outcome, run beside the others or, for a large source, alone on every thread.
Outcome RunListedJob(Batch& batch, const ListLine& line) {
    if (!line.error.empty()) return {Failure::kBatchLine, "", line.error};
    Arguments args;
    const Outcome parsed = ParseArguments(line.fields, args);
    if (Failed(parsed)) return parsed;
    if (args.source == kStandardStream || args.destination == kStandardStream || CarriesStandardOutput(args.destination)) {
        return {Failure::kBatchStream, "", ""};
    }
    Options job = batch.options;
    job.stop = &batch.stop;
    job.threads = 1;
    job.besideOthers = kBesideOthersPixels;
    batch.gate.EnterBeside();
    Outcome outcome = RunCaught(args, job);
    batch.gate.LeaveBeside();
    if (outcome.failure != Failure::kLargeJob) return outcome;
    job.threads = batch.options.threads;
    job.besideOthers = 0;
    batch.gate.EnterAlone();
    outcome = batch.stop ? Outcome{Failure::kStopped, "", ""} : RunCaught(args, job);
    batch.gate.LeaveAlone();
    return outcome;
}

// An outcome's message and its reason on one line.
std::string OneLine(const Outcome& outcome) {
    const Message message = MessageOf(outcome);
    if (message.reason.empty()) return message.line;
    return message.line.empty() ? message.reason : message.line + " " + message.reason;
}

// The one line a failed job gets: the list, its line number and the reason.
std::string FailureLine(const Batch& batch, const ListLine& line, const Outcome& outcome) {
    return batch.listName + ":" + std::to_string(line.number) + ": " + OneLine(outcome);
}

void TakeJobs(Batch& batch) {
    for (;;) {
        if (batch.stop) return;
        const std::size_t k = batch.next++;
        if (k >= batch.lines.size()) return;
        const ListLine& line = batch.lines[k];
        const Outcome outcome = RunListedJob(batch, line);
        if (outcome.failure == Failure::kStopped) return;
        if (Failed(outcome)) {
            ++batch.failed;
            batch.console.Line(FailureLine(batch, line, outcome));
        }
        ++batch.finished;
    }
}

void Work(Batch& batch) {
    TakeJobs(batch);
    if (--batch.running == 0 && batch.ended >= 0) {
        const uint64_t one = 1;
        while (write(batch.ended, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }
}

// Waits for the workers, redrawing the progress line, and takes any stopping signal; gives it,
// or 0 when none came. The workers' end and the signals both wake the wait (eventfd, signalfd).
int WaitForWorkers(Batch& batch, std::vector<std::thread>& workers, const sigset_t& stopping) {
    int stoppedBy = 0;
    const int signals = signalfd(-1, &stopping, SFD_CLOEXEC);
    batch.console.Progress(0);
    while (stoppedBy == 0 && batch.finished < batch.lines.size() && batch.running > 0) {
        pollfd wake[2] = {{signals, POLLIN, 0}, {batch.ended, POLLIN, 0}};
        if (poll(wake, 2, 200) < 0 && errno != EINTR) break;
        signalfd_siginfo info;
        if (signals >= 0 && (wake[0].revents & POLLIN) && read(signals, &info, sizeof info) == sizeof info) {
            stoppedBy = static_cast<int>(info.ssi_signo);
            batch.stop = true;
        }
        batch.console.Progress(batch.finished);
    }
    for (std::thread& worker : workers) worker.join();
    if (signals >= 0) close(signals);
    return stoppedBy;
}

// "500件のジョブ: 498件完了、2件失敗 (1.2秒)", with the jobs left when a signal stopped the batch.
std::string SummaryLine(const Batch& batch, int stoppedBy) {
    const std::size_t total = batch.lines.size(), failed = batch.failed, finished = batch.finished;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", batch.console.Seconds());
    std::string summary = std::to_string(total) + "件のジョブ: " + std::to_string(finished - failed) + "件完了、" +
                          std::to_string(failed) + "件失敗";
    if (stoppedBy != 0) summary += "、" + std::to_string(total - finished) + "件未処理 (中断)";
    return summary + " (" + seconds + "秒)";
}

// Ends the run by the signal that stopped it, with its default action and the mask from before
// the batch; the status a shell would give where the signal does not end it.
int EndBySignal(int stoppedBy, const sigset_t& before) {
    signal(stoppedBy, SIG_DFL);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    raise(stoppedBy);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, stoppedBy);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    return 128 + stoppedBy;
}

}  // namespace

int RunBatch(const Options& options) {
    const std::string listName = options.batchList == kStandardStream ? std::string("標準入力") : options.batchList;
    std::string text;
    const Outcome read = ReadList(options.batchList, listName, text);
    if (Failed(read)) {
        std::cerr << OneLine(read) << std::endl;
        if (options.pause) Pause();
        return 1;
    }
    // The jobs' buffers are kept for the next job instead of going back to the system after each:
    // freed memory stays with the allocator up to 64 MiB a heap, and blocks up to 32 MiB come from
    // the heaps rather than from mmap of their own. On 500 small glyphs on 15 threads the system
    // time was mostly madvise and the page faults after it.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    Batch batch(options, listName, ReadListLines(text));
    // Every thread, the library's pool threads among them, holds the stopping signals; this one
    // takes them through a signalfd, so that no save is cut short.
    const sigset_t stopping = StoppingSignals();
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &stopping, &before);
    batch.ended = eventfd(0, EFD_CLOEXEC);
    std::vector<std::thread> workers;
    const std::size_t count = std::min<std::size_t>(BatchThreads(options), batch.lines.size());
    batch.running = count;
    try {
        for (std::size_t t = 0; t < count; ++t) workers.emplace_back(Work, std::ref(batch));
    } catch (const std::exception&) {
        // Fewer threads than asked for: those that started take every job, or this one does.
        batch.running -= count - workers.size();
        if (workers.empty()) TakeJobs(batch);
    }
    const int stoppedBy = WaitForWorkers(batch, workers, stopping);
    if (batch.ended >= 0) close(batch.ended);
    batch.console.Clear();
    std::cerr << SummaryLine(batch, stoppedBy) << std::endl;
    if (stoppedBy != 0) return EndBySignal(stoppedBy, before);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (options.pause) Pause();
    return batch.failed > 0 ? 1 : 0;
}
