#pragma once

// Waits for one key press when a person is at the terminal: standard input and output are both
// the terminal and the run is its foreground job. Ctrl-C counts as that key: the terminal
// delivers it as a byte while it waits, and a SIGINT from elsewhere ends the wait too; the
// terminal is left as it was.
void Pause();
