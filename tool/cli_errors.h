#pragma once

// The tool's Japanese wording of every status the library gives.

#include "sdfgen/status.h"

// One line saying what the status means, as the tool's messages say it.
const char* StatusLine(sdfgen::Status status);
