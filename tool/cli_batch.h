#pragma once

// Many conversions in one run: the jobs of a list, side by side on the cores.

#include "cli_options.h"

// Runs every job of options.batchList with the other options, prints a line for each job that
// failed and a summary, and gives the exit status: 0, 1 when any job failed, or the run ends
// by the signal that stopped it.
int RunBatch(const Options& options);
