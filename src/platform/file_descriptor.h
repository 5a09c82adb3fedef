#pragma once

// An open file descriptor, closed with the object.

#include <cerrno>

#include <unistd.h>

namespace sdfgen {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    // Closes the descriptor, keeping errno as it was: the reason of a failure being reported.
    ~FileDescriptor() {
        const int saved = errno;
        Close();
        errno = saved;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    // The descriptor, or -1.
    int get() const { return fd_; }
    // True while a descriptor is held.
    bool ok() const { return fd_ >= 0; }
    // Closes the descriptor held, if any, and holds `fd` instead.
    void Reset(int fd) {
        Close();
        fd_ = fd;
    }
    // Gives the descriptor up without closing it.
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes now; false when close reports an error (a delayed write failure on some file systems).
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || close(fd) == 0;
    }

private:
    int fd_;
};

}  // namespace sdfgen
