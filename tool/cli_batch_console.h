#pragma once

// A batch's lines on standard error: one line per failed job, and at a terminal one progress
// line rewritten in place. Safe from several threads at once.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

class BatchConsole {
public:
    // For `total` jobs; the progress line only where standard error is a terminal.
    explicit BatchConsole(std::size_t total);

    // Writes one line, above the progress line.
    void Line(const std::string& text);

    // Redraws the progress line for `finished` jobs ended so far.
    void Progress(std::size_t finished);

    // Clears the progress line for good.
    void Clear();

    // Seconds since the batch started.
    double Seconds() const;

private:
    void Write(const std::string& text);
    void EraseProgress();

    std::mutex lock_;
    std::size_t total_;
    bool terminal_;
    bool shown_ = false;  // the progress line is on the screen
    std::string progress_;
    std::chrono::steady_clock::time_point start_;
};
