#pragma once

// The API fuzzer's calls over coverage held as 8-bit levels.

#include "api_input.h"

namespace api_fuzz {

// One input's calls over level views: a picture of levels as floats and as levels in a layout the
// input picks must give the same distances and field bytes, and a misused view must be refused.
void LevelViews(Reader& in);

}  // namespace api_fuzz
