#include "file_bytes.h"

#include <cerrno>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sdfgen {

namespace {

// Closes the descriptor when it goes out of scope.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

LoadError ReadFileBytes(const std::string& path, FileBytes& bytes) {
    // O_NONBLOCK keeps open() from waiting for a FIFO's writer; fstat then refuses the FIFO.
    const Descriptor file{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) return LoadError::kCannotOpen;
    struct stat info;
    if (fstat(file.fd, &info) != 0) return LoadError::kReadFailed;
    if (!S_ISREG(info.st_mode)) return LoadError::kNotRegularFile;
    const int flags = fcntl(file.fd, F_GETFL);
    if (flags < 0 || fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return LoadError::kReadFailed;
    try {
        FileBytes buffer;
        // One byte more than the size fstat gave, so that a file which grew is noticed by a
        // read that does not stop there; one that shrank simply yields fewer bytes.
        std::size_t capacity = static_cast<std::size_t>(info.st_size) + 1;
        buffer.resize(capacity);
        std::size_t done = 0;
        for (;;) {
            if (done == capacity) {
                capacity *= 2;
                buffer.resize(capacity);
            }
            const ssize_t n = read(file.fd, buffer.data() + done, capacity - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                return LoadError::kReadFailed;
            }
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
        buffer.resize(done);
        bytes.swap(buffer);
        return LoadError::kNone;
    } catch (const std::bad_alloc&) {
        return LoadError::kOutOfMemory;
    }
}

}  // namespace sdfgen
