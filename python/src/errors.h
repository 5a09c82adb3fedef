#pragma once

// Library statuses as Python exceptions.

#include <string>

#include "sdfgen/status.h"

namespace sdfgen_python {

// Throws ValueError (arguments, no alpha), MemoryError or, for a file at `path`, OSError with the
// errno the status stands for where there is one; nothing for kOk. `what` begins the message.
void Raise(sdfgen::Status status, const std::string& what, const std::string& path = {});

// Throws ValueError with `message`.
[[noreturn]] void RaiseValue(const std::string& message);

}  // namespace sdfgen_python
