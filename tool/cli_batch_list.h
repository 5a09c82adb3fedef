#pragma once

// The text of a batch list: one job a line, its five arguments separated by spaces or tabs.

#include <string>
#include <vector>

// One line that holds a job, or says why it does not.
struct ListLine {
    int number = 0;                   // counted from 1
    std::vector<std::string> fields;  // the line's arguments
    std::string error;                // empty, or why the line cannot be read
};

// The lines of `text` that are not blank and do not start with '#' (after spaces or tabs). A
// field in double quotes may hold spaces and tabs, with \" and \\ standing for " and \; a line
// ending in CR LF counts as ending in LF, and a UTF-8 byte order mark before the first line is
// skipped.
std::vector<ListLine> ReadListLines(const std::string& text);
