#pragma once

// Holding back the signals that would end the process while a save must not be cut short.

#include <signal.h>

namespace sdfgen {

// Holds back, for its lifetime and in the calling thread, the signals it is given; one that
// arrives meanwhile is delivered when the hold ends. Signals the caller held already stay
// the caller's.
class SignalHold {
public:
    // Which signals a hold holds.
    enum class Which {
        kEnding,    // every asynchronous signal whose default action ends the process
        kFileSize,  // SIGXFSZ alone, so that a write past the file size limit fails with EFBIG
    };
    explicit SignalHold(Which which);
    ~SignalHold();
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;

    // True when a signal this hold holds is pending and would end the process on delivery
    // (its action is the default one).
    bool EndingSignalPending() const;

    // After a write that failed with EFBIG (errno), drops the SIGXFSZ it raised, so that the
    // failure is reported instead of the process ending; errno is kept.
    void DropFileSizeSignal();

private:
    sigset_t held_;   // the signals this hold added to the mask
    sigset_t saved_;  // the mask before
};

}  // namespace sdfgen
