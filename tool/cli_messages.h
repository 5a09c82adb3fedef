#pragma once

// The words of every way a run or a job can end: the one place outcomes become text.

#include <string>

#include "cli_options.h"

// What an outcome says: its line (on standard output in a single run), whether the usage lines
// follow, and the reason (on standard error), each possibly empty.
struct Message {
    std::string line;
    bool usage = false;
    std::string reason;
};

// The message of an ended step; empty for kNone, kHelp and kVersion, which print their own text.
Message MessageOf(const Outcome& outcome);
