#pragma once

// The standard streams as a source and a destination, for a tool that runs in a pipe.

#include <cstdint>
#include <string>
#include <vector>

#include "sdfgen/status.h"

// The name that stands for standard input as SOURCE and standard output as DEST.
constexpr const char* kStandardStream = "-";

// True when the picture saved to `destination` goes to standard output: "-", or a path naming the
// very file standard output is (/dev/stdout, /dev/fd/1, or the file it was redirected to).
bool CarriesStandardOutput(const std::string& destination);

// Reads standard input to its end, at most `limit` bytes; kReadFailed on an error, kTooLarge when
// there is more, kOutOfMemory when it cannot be held.
sdfgen::Status ReadStandardInput(std::vector<uint8_t>& bytes, uint64_t limit);
