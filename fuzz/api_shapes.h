#pragma once

// The API fuzzer's calls over anti-aliased renders of outlines with tips, corners, notches and
// thin strokes, the pictures whose pixels the sub-pixel mode's corner, wedge and stripe models fit.

#include "api_input.h"

namespace api_fuzz {

// One input's render, 8-bit levels of exact areas, checked by the outline's rules, against the
// plain search, on one thread and several, and as floats against the same levels in place.
void Shapes(Reader& in);

}  // namespace api_fuzz
