#pragma once

// The tool's Japanese wording of the reasons the system gives for a failed write.

#include <string>

// One line saying why a write failed with `error` (an errno value), as strerror would.
std::string WriteErrorText(int error);
