#include "signal_hold.h"

#include <cerrno>
#include <ctime>
#include <initializer_list>

#include <pthread.h>

namespace sdfgen {
namespace {

// The signals whose default action ends the process and that come from outside it or from a
// limit: synchronous faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL), SIGTRAP and SIGSYS are raised by
// the instruction that causes them and cannot usefully be held; SIGKILL cannot be held at all.
sigset_t EndingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
                  SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR}) {
        sigaddset(&set, s);
    }
    // Real-time signals end the process by default too; the C library keeps its own out of
    // the set (sigaddset refuses them).
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&set, s);
    return set;
}

}  // namespace

SignalHold::SignalHold(Which which) {
    sigset_t wanted;
    if (which == Which::kEnding) {
        wanted = EndingSignals();
    } else {
        sigemptyset(&wanted);
        sigaddset(&wanted, SIGXFSZ);
    }
    pthread_sigmask(SIG_BLOCK, &wanted, &saved_);
    sigemptyset(&held_);
    for (int s = 1; s < NSIG; ++s) {
        if (sigismember(&wanted, s) == 1 && sigismember(&saved_, s) == 0) sigaddset(&held_, s);
    }
}

SignalHold::~SignalHold() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

bool SignalHold::EndingSignalPending() const {
    const int saved = errno;
    sigset_t pending;
    bool ending = false;
    if (sigpending(&pending) == 0) {
        for (int s = 1; s < NSIG && !ending; ++s) {
            if (sigismember(&held_, s) != 1 || sigismember(&pending, s) != 1) continue;
            struct sigaction action;
            ending = sigaction(s, nullptr, &action) == 0 && !(action.sa_flags & SA_SIGINFO) &&
                     action.sa_handler == SIG_DFL;
        }
    }
    errno = saved;
    return ending;
}

void SignalHold::DropFileSizeSignal() {
    const int saved = errno;
    if (saved != EFBIG || sigismember(&held_, SIGXFSZ) != 1) return;
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, SIGXFSZ);
    const timespec now{0, 0};
    while (sigtimedwait(&one, nullptr, &now) == SIGXFSZ) {
    }
    errno = saved;
}

}  // namespace sdfgen
