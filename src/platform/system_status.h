#pragma once

// The library's status for what the system reports as errno.

#include "sdfgen/status.h"

namespace sdfgen {

// The status of a failed write whose errno was `error`: ENOMEM is kOutOfMemory, EINVAL
// kInvalidArgument, and errors of no status of their own kWriteFailed.
Status WriteStatusOf(int error);

}  // namespace sdfgen
