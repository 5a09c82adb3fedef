#pragma once

// Where a save's destination lies: the folder that holds it, open as a directory, and its name
// there, found by following links one at a time from folder to folder, so that neither a long
// path nor a folder deeper than PATH_MAX stands in the way.

#include <string>

#include <sys/stat.h>

#include "file_descriptor.h"

namespace sdfgen {

// A destination: a name in an open folder, or a descriptor the process holds already.
struct Place {
    FileDescriptor folder;  // opened with O_PATH, for the *at calls
    std::string name;       // a single name, no slash
    bool exists = false;    // the name names a file (no link); `st` is then its status
    struct stat st{};
    int descriptor = -1;    // for /dev/stdout, /dev/fd/N and the like: the open descriptor N
};

// True for a path that names one of the process's open descriptors (/dev/stdin, /dev/stdout,
// /dev/stderr, /dev/fd/N, /proc/self/fd/N, /proc/thread-self/fd/N, /proc/PID/fd/N with the
// process's own PID), setting `descriptor`.
bool NamesOwnDescriptor(const std::string& path, int& descriptor);

// Finds the place of `path`, through any chain of symbolic links to the file it ends at or to
// the missing name it points to; false with errno saying why (ELOOP for too many links).
bool LocateDestination(const std::string& path, Place& place);

}  // namespace sdfgen
