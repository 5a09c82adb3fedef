#include "cli_pause.h"

#include <cerrno>
#include <iostream>

#include <signal.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The terminal's settings while the prompt waits, restored by the handlers of signals that
// end the run there.
termios savedTerminal;
volatile sig_atomic_t keyInterrupt = 0;

void RestoreTerminalAndDie(int signal) {
    tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    ::signal(signal, SIG_DFL);
    raise(signal);
}

void CountInterruptAsKey(int) { keyInterrupt = 1; }

// True when a person can see the prompt and answer it: standard input and output are both
// this terminal and the run is its foreground job (a background job would be stopped).
bool PersonAtTerminal() {
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp();
}

}  // namespace

void Pause() {
    if (!PersonAtTerminal()) return;
    std::cout << "続行するには何かキーを押してください . . ." << std::endl;
    const bool raw = tcgetattr(STDIN_FILENO, &savedTerminal) == 0;
    struct sigaction interrupt{}, ending{}, oldInterrupt{}, oldTerm{}, oldHangUp{};
    interrupt.sa_handler = CountInterruptAsKey;
    sigaction(SIGINT, &interrupt, &oldInterrupt);
    if (raw) {
        ending.sa_handler = RestoreTerminalAndDie;
        sigaction(SIGTERM, &ending, &oldTerm);
        sigaction(SIGHUP, &ending, &oldHangUp);
        termios keyPress = savedTerminal;
        keyPress.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
        keyPress.c_cc[VMIN] = 1;
        keyPress.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &keyPress);
    }
    char key = 0;
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR && !keyInterrupt) {
    }
    if (raw) {
        tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
        sigaction(SIGTERM, &oldTerm, nullptr);
        sigaction(SIGHUP, &oldHangUp, nullptr);
    }
    sigaction(SIGINT, &oldInterrupt, nullptr);
}
