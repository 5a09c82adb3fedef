/*
 * Opens regular files and reads them whole, from a given offset, or scattered over several
 * buffers. ReadFileBytes gets its descriptor from OpenRegularFile and reads on from the
 * descriptor's own position, while the two positional readers leave that position alone. Each read
 * loop retries a call interrupted by a signal and carries on after a short read.
 */
#include "file_bytes.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sdfgen {

Status OpenRegularFile(const std::string& path, FileDescriptor& file, uint64_t& size) {
    // O_NONBLOCK keeps open() from waiting for a FIFO's writer; fstat then refuses the FIFO.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Status::kCannotOpen;
    file.Reset(fd);
    struct stat info;
    if (fstat(fd, &info) != 0) return Status::kReadFailed;
    if (!S_ISREG(info.st_mode)) return Status::kNotRegularFile;
    const int flags = fcntl(fd, F_GETFL);
    // The flag was needed for the open alone; it is cleared, with the other status flags kept, so
    // that later reads through this descriptor block as usual.
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return Status::kReadFailed;
    size = static_cast<uint64_t>(info.st_size);
    return Status::kOk;
}

bool ReadAt(int fd, uint8_t* out, std::size_t size, uint64_t offset) {
    while (size > 0) {
        const ssize_t n = pread(fd, out, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        // Zero is the end of the file, reached here with bytes still wanted; `out` may be partly
        // filled by then.
        if (n <= 0) return false;
        out += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

bool ReadScatteredAt(int fd, std::vector<iovec>& pieces, uint64_t offset) {
    std::size_t first = 0;
    while (first < pieces.size()) {
        const int count = static_cast<int>(std::min<std::size_t>(pieces.size() - first, IOV_MAX));
        const ssize_t n = preadv(fd, pieces.data() + first, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        offset += static_cast<uint64_t>(n);
        // Past the pieces filled, into the one a short read stopped in.
        for (std::size_t left = static_cast<std::size_t>(n); left > 0;) {
            iovec& piece = pieces[first];
            // With pieces of 4 and 8 bytes and a read of 6, the first piece is used up and the
            // second moves on by 2, leaving 6 for the next preadv.
            const std::size_t step = std::min(left, piece.iov_len);
            piece.iov_base = static_cast<uint8_t*>(piece.iov_base) + step;
            piece.iov_len -= step;
            left -= step;
            if (piece.iov_len == 0) ++first;
        }
        while (first < pieces.size() && pieces[first].iov_len == 0) ++first;
    }
    return true;
}

Status ReadFileBytes(const std::string& path, FileBytes& bytes) {
    FileDescriptor file;
    uint64_t fileSize = 0;
    const Status opened = OpenRegularFile(path, file, fileSize);
    if (opened != Status::kOk) return opened;
    try {
        FileBytes buffer;
        // One byte more than the size fstat gave, so that a file which grew is noticed by a
        // read that does not stop there; one that shrank simply yields fewer bytes.
        std::size_t capacity = static_cast<std::size_t>(fileSize) + 1;
        buffer.resize(capacity);
        std::size_t done = 0;
        for (;;) {
            // A full buffer does not prove the end: for a reported size of 100 the capacity is
            // 101, and if 101 bytes arrive it doubles to 202 and reading goes on until read
            // returns 0.
            if (done == capacity) {
                capacity *= 2;
                buffer.resize(capacity);
            }
            const ssize_t n = read(file.get(), buffer.data() + done, capacity - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                return Status::kReadFailed;
            }
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
        buffer.resize(done);
        // Handed over only after a complete read, so a failure leaves the caller's `bytes` as they
        // were.
        bytes.swap(buffer);
        return Status::kOk;
    } catch (const std::bad_alloc&) {
        return Status::kOutOfMemory;
    }
}

}  // namespace sdfgen
