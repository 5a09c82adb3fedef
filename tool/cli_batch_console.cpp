/*
 * Shares standard error between failure lines and a progress line that stays at the bottom of a
 * terminal. The last progress text is kept in progress_, so that a failure line can erase it,
 * print itself and draw it again. Line, Progress and Clear take lock_ around their output; Write
 * and EraseProgress expect it held, as the mutex is not recursive.
 */
#include "cli_batch_console.h"

#include <cerrno>
#include <cmath>
#include <cstdio>

#include <unistd.h>

namespace {

// "1:05" for 65 seconds, "1:01:05" from an hour on.
std::string Clock(double seconds) {
    // Rounded before it is split, so that 59.6 seconds give "1:00" and not "0:60".
    const long long s = std::llround(seconds);
    char text[48];
    if (s >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    }
    return text;
}

}  // namespace

BatchConsole::BatchConsole(std::size_t total)
    : total_(total), terminal_(isatty(STDERR_FILENO) == 1), start_(std::chrono::steady_clock::now()) {}

double BatchConsole::Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

// Whole lines at once with write(), so that lines from other threads never interleave; a reader
// that went away drops them (SIGPIPE is ignored).
void BatchConsole::Write(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

void BatchConsole::EraseProgress() {
    if (shown_) Write("\r\033[K");
    shown_ = false;
}

void BatchConsole::Line(const std::string& text) {
    std::lock_guard<std::mutex> hold(lock_);
    EraseProgress();
    Write(text + "\n");
    // Empty before the first Progress, after Clear, and where standard error is no terminal: then
    // nothing is redrawn.
    if (!progress_.empty()) {
        Write(progress_);
        shown_ = true;
    }
}

void BatchConsole::Progress(std::size_t finished) {
    if (!terminal_) return;
    const double seconds = Seconds();
    const double rate = seconds > 0 ? static_cast<double>(finished) / seconds : 0;
    std::string text = std::to_string(finished) + "/" + std::to_string(total_);
    char speed[64];
    std::snprintf(speed, sizeof speed, "  %.1f枚/秒", rate);
    text += speed;
    // With 10 of 50 jobs done in 4 seconds the rate is 2.5, and the 40 left give "0:16". At rate 0
    // there is no estimate.
    if (rate > 0 && finished < total_) text += "  残り" + Clock(static_cast<double>(total_ - finished) / rate);
    std::lock_guard<std::mutex> hold(lock_);
    // Erasing after the text removes the tail of a longer earlier line.
    progress_ = "\r" + text + "\033[K";
    Write(progress_);
    shown_ = true;
}

void BatchConsole::Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    EraseProgress();
    progress_.clear();
}
