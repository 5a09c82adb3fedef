#pragma once

// One conversion, from its checked arguments to its saved destination: a single run's work, and
// each job of a batch.

#include <cstdint>

#include "cli_options.h"

// Checks the request, loads the source, makes its field and saves it, as the options ask.
Outcome RunJob(const Arguments& args, const Options& options);
