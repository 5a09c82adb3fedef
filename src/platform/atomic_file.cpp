#include "atomic_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "destination_place.h"
#include "file_descriptor.h"
#include "signal_hold.h"

namespace sdfgen {
namespace {

Temporaries allowedTemporaries = Temporaries::kAny;

// What is to be written: its size, and the producer that hands it out.
struct Content {
    uint64_t size;
    const ByteSource& produce;
};

bool WriteBytes(int fd, const uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Bytes of a regular file written between requests to start their writeback.
constexpr uint64_t kWritebackStep = uint64_t{8} << 20;

// Writes the whole content; false, with errno saying why, when a write fails, the producer gives
// up (ECANCELED if it says no more) or its bytes do not add up to the size announced (EINVAL).
// With a `hold`, a signal that would end the process and is pending when the first byte is due
// stops the write before it (EINTR). In a regular file, written from offset 0 (`fromStart`), the
// writeback of every kWritebackStep bytes starts at once, so that the disk works while the rest
// is made and the final fsync waits only for the tail.
bool WriteAll(int fd, const Content& content, bool fromStart, const SignalHold* hold) {
    uint64_t written = 0, flushed = 0;
    int sinkError = 0;
    const ByteSink sink = [&](const uint8_t* data, std::size_t size) {
        if (size > content.size - written) sinkError = EINVAL;
        if (sinkError == 0 && written == 0 && hold && hold->EndingSignalPending()) sinkError = EINTR;
        if (sinkError == 0 && !WriteBytes(fd, data, size)) sinkError = errno;
        if (sinkError != 0) return false;
        written += size;
        if (fromStart && written - flushed >= kWritebackStep) {
            // Only a hint: a file system without it leaves everything to fsync.
            sync_file_range(fd, static_cast<off_t>(flushed), static_cast<off_t>(written - flushed), SYNC_FILE_RANGE_WRITE);
            flushed = written;
        }
        return true;
    };
    errno = 0;
    const bool produced = content.produce(sink);
    if (sinkError != 0) return errno = sinkError, false;
    if (!produced) return errno = errno != 0 ? errno : ECANCELED, false;
    if (written != content.size) return errno = EINVAL, false;
    return true;
}

// False with EFBIG when writing `size` bytes at `offset` of a regular file would pass the
// process's file size limit, which would end the process with SIGXFSZ part way.
bool FitsSizeLimit(off_t offset, uint64_t size) {
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
    if (static_cast<uint64_t>(offset) + size <= static_cast<uint64_t>(limit.rlim_cur)) return true;
    errno = EFBIG;
    return false;
}

// Reserves the blocks for `size` bytes at `offset` of the open regular file, so that writing
// them cannot fail for want of space; false with errno (ENOSPC, EDQUOT, EFBIG) when they do not
// fit. Where the file system reserves nothing, the free space must at least hold the bytes the
// file does not have yet.
bool ReserveSpace(int fd, off_t offset, uint64_t size, const struct stat& st) {
    if (size == 0 || fallocate(fd, FALLOC_FL_KEEP_SIZE, offset, static_cast<off_t>(size)) == 0) return true;
    if (errno != EOPNOTSUPP && errno != ENOSYS) return false;
    struct statvfs disk{};
    if (fstatvfs(fd, &disk) != 0) return true;
    const uint64_t held = static_cast<uint64_t>(st.st_blocks) * 512, end = static_cast<uint64_t>(offset) + size;
    const uint64_t blocks = geteuid() == 0 ? disk.f_bfree : disk.f_bavail;
    if (end <= held || end - held <= blocks * disk.f_frsize) return true;
    errno = ENOSPC;
    return false;
}

// A short name, so that a temporary beside a destination of any legal name is legal too.
void TemporaryName(char (&name)[32]) {
    uint64_t bits = 0;
    if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        // Atomic, as saves may run on several threads at once.
        static std::atomic<uint64_t> counter{0};
        bits = (static_cast<uint64_t>(getpid()) << 32) ^ ++counter ^ reinterpret_cast<uintptr_t>(&bits);
    }
    std::snprintf(name, sizeof name, ".sdfgen-%012llx", static_cast<unsigned long long>(bits & 0xFFFFFFFFFFFFull));
}

enum class Replaced { kDone, kFailed, kNoTemporary };

// The outcome of a temporary that could not be made: kNoTemporary where the folder takes no
// new file, so that an existing destination may be rewritten in place instead.
Replaced NoTemporary() {
    return errno == EACCES || errno == EPERM || errno == EROFS || errno == ENOSPC || errno == EDQUOT
               ? Replaced::kNoTemporary
               : Replaced::kFailed;
}

// Gives the new file the mode, owner and group of the one it replaces; false when the caller
// may not give it the owner or group.
bool CopyAttributes(int fd, const struct stat& old) {
    if ((old.st_uid != geteuid() || old.st_gid != getegid()) && fchown(fd, old.st_uid, old.st_gid) != 0) return false;
    return fchmod(fd, old.st_mode & 07777) == 0;
}

// Writes a named temporary in the folder and renames it over the name, every ending signal held
// from its creation to its rename or removal; one pending at the rename abandons the save
// (EINTR), leaving the destination as it was, and then ends the process.
Replaced ReplaceWithNamed(const Place& place, const struct stat* old, const Content& content) {
    SignalHold hold(SignalHold::Which::kEnding);
    const int folder = place.folder.get();
    char name[32];
    FileDescriptor fd;
    for (int attempt = 0; attempt < 100 && !fd.ok(); ++attempt) {
        TemporaryName(name);
        // Mode 0666 for the kernel to apply the umask, as for any new file.
        fd.Reset(openat(folder, name, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666));
        if (!fd.ok() && errno != EEXIST) break;
    }
    if (!fd.ok()) return NoTemporary();
    auto fail = [&](Replaced how) {
        const int error = errno;
        fd.Close();
        unlinkat(folder, name, 0);
        errno = error;
        return how;
    };
    if (old && !CopyAttributes(fd.get(), *old)) return fail(Replaced::kNoTemporary);
    if (!WriteAll(fd.get(), content, true, nullptr)) {
        hold.DropFileSizeSignal();
        return fail(Replaced::kFailed);
    }
    if (fsync(fd.get()) != 0 || !fd.Close()) return fail(Replaced::kFailed);
    if (hold.EndingSignalPending()) return errno = EINTR, fail(Replaced::kFailed);
    if (renameat(folder, name, folder, place.name.c_str()) != 0) return fail(Replaced::kFailed);
    return Replaced::kDone;
}

// Links a name to the complete unnamed file and renames it over the destination, with every
// ending signal held; one pending before the link abandons the save (EINTR). The link goes
// through the descriptor itself where the caller may (CAP_DAC_READ_SEARCH), else through
// /proc; false with `linkable` cleared when neither is possible.
bool PublishUnnamed(int fd, const Place& place, bool& linkable) {
    SignalHold hold(SignalHold::Which::kEnding);
    if (hold.EndingSignalPending()) return errno = EINTR, false;
    const int folder = place.folder.get();
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    char name[32];
    if (allowedTemporaries == Temporaries::kUnnamedUnlinkable) {
        linkable = false;
        return errno = ENOENT, false;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        TemporaryName(name);
        int linked = linkat(fd, "", folder, name, AT_EMPTY_PATH);
        if (linked != 0 && errno != EEXIST) linked = linkat(AT_FDCWD, self.c_str(), folder, name, AT_SYMLINK_FOLLOW);
        if (linked != 0) {
            if (errno == EEXIST) continue;
            linkable = false;
            return false;
        }
        if (renameat(folder, name, folder, place.name.c_str()) == 0) return true;
        const int error = errno;
        unlinkat(folder, name, 0);
        errno = error;
        return false;
    }
    return false;
}

// Hands out the bytes of the open file from its start: a complete unnamed file copied into a
// named one where it cannot be linked.
bool CopyFile(int fd, uint64_t size, const ByteSink& write) {
    std::vector<uint8_t> buffer;
    try {
        buffer.resize(std::min<uint64_t>(size, uint64_t{1} << 20));
    } catch (const std::bad_alloc&) {
        return errno = ENOMEM, false;
    }
    for (uint64_t at = 0; at < size;) {
        const ssize_t n = pread(fd, buffer.data(), std::min<uint64_t>(buffer.size(), size - at), static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return errno = n < 0 ? errno : EIO, false;
        if (!write(buffer.data(), static_cast<std::size_t>(n))) return false;
        at += static_cast<uint64_t>(n);
    }
    return true;
}

// Writes a temporary file in the place's folder and renames it over the name; `old` is the file
// it replaces, or null for a missing name. The temporary is unnamed until complete where the
// file system allows (O_TMPFILE), named otherwise. kNoTemporary when the folder takes no new
// file or the old file's owner cannot be kept, so that the caller may write in place.
Replaced ReplaceWithTemporary(const Place& place, const struct stat* old, const Content& content) {
    if (!FitsSizeLimit(0, content.size)) return Replaced::kFailed;
    if (allowedTemporaries == Temporaries::kNamedOnly) return ReplaceWithNamed(place, old, content);
    // Open for reading too, for the copy made where it cannot be linked.
    FileDescriptor fd(openat(place.folder.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
    if (!fd.ok()) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) return NoTemporary();
        return ReplaceWithNamed(place, old, content);
    }
    if (old && !CopyAttributes(fd.get(), *old)) return Replaced::kNoTemporary;
    {
        // A limit lowered since it was checked fails the write instead of ending the process.
        SignalHold size(SignalHold::Which::kFileSize);
        if (!WriteAll(fd.get(), content, true, nullptr)) {
            size.DropFileSizeSignal();
            return Replaced::kFailed;
        }
    }
    if (fsync(fd.get()) != 0) return Replaced::kFailed;
    bool linkable = true;
    if (PublishUnnamed(fd.get(), place, linkable)) return fd.Close() ? Replaced::kDone : Replaced::kFailed;
    if (linkable) return Replaced::kFailed;
    // No way to name it (no /proc and no CAP_DAC_READ_SEARCH, in a container, say): its bytes
    // go into a named temporary, which has the old file's attributes copied again.
    const int unnamed = fd.get();
    const ByteSource copy = [&](const ByteSink& write) { return CopyFile(unnamed, content.size, write); };
    return ReplaceWithNamed(place, old, {content.size, copy});
}

// Rewrites an open regular file in place. Nothing changes until the size limit is known to
// allow the new content and its space is reserved, so a full disk or a low `ulimit -f` leaves
// it as it was; every ending signal is then held to the last byte, and one pending when the
// first is due abandons the save (EINTR). Once begun, the rewrite is finished: stopping would
// leave half a file.
bool RewriteInPlace(int fd, const struct stat& st, const Content& content) {
    const off_t size = static_cast<off_t>(content.size);
    if (!FitsSizeLimit(0, content.size) || !ReserveSpace(fd, 0, content.size, st)) return false;
    SignalHold hold(SignalHold::Which::kEnding);
    if (hold.EndingSignalPending()) return errno = EINTR, false;
    if (lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, content, true, &hold) && ftruncate(fd, size) == 0 &&
        fsync(fd) == 0) {
        return true;
    }
    hold.DropFileSizeSignal();
    return false;
}

// Writes through a descriptor the process holds (/dev/stdout and the like) at its offset, or at
// the end where it appends, without truncating: a regular file behind it is written as an
// in-place rewrite is, after what it holds; anything else is written through.
bool WriteToDescriptor(int number, const Content& content) {
    const int flags = fcntl(number, F_GETFL);
    if (flags < 0) return false;
    if ((flags & O_ACCMODE) == O_RDONLY) return errno = EBADF, false;
    FileDescriptor fd(fcntl(number, F_DUPFD_CLOEXEC, 0));
    struct stat st{};
    if (!fd.ok() || fstat(fd.get(), &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) return WriteAll(fd.get(), content, false, nullptr) && fd.Close();
    const off_t at = (flags & O_APPEND) ? st.st_size : lseek(fd.get(), 0, SEEK_CUR);
    if (at < 0 || !FitsSizeLimit(at, content.size) || !ReserveSpace(fd.get(), at, content.size, st)) return false;
    SignalHold hold(SignalHold::Which::kEnding);
    if (hold.EndingSignalPending()) return errno = EINTR, false;
    if (WriteAll(fd.get(), content, false, &hold) && fsync(fd.get()) == 0) return fd.Close();
    hold.DropFileSizeSignal();
    return false;
}

}  // namespace

void LimitTemporaries(Temporaries allowed) { allowedTemporaries = allowed; }

bool WriteFileAtomically(const std::string& path, uint64_t size, const ByteSource& produce) {
    if (size > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return errno = EFBIG, false;
    const Content content{size, produce};
    Place place;
    if (!LocateDestination(path, place)) return false;
    if (place.descriptor >= 0) return WriteToDescriptor(place.descriptor, content);
    if (!place.exists) return ReplaceWithTemporary(place, nullptr, content) == Replaced::kDone;
    if (S_ISDIR(place.st.st_mode)) return errno = EISDIR, false;
    // What open(O_WRONLY) refuses is refused; the descriptor serves an in-place rewrite or a
    // write through a FIFO or device. A FIFO waits here for its reader, as a shell's > would.
    FileDescriptor fd(openat(place.folder.get(), place.name.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.ok()) return false;
    if (!S_ISREG(place.st.st_mode)) return WriteAll(fd.get(), content, false, nullptr) && fd.Close();
    if (place.st.st_nlink == 1) {
        const Replaced replaced = ReplaceWithTemporary(place, &place.st, content);
        if (replaced != Replaced::kNoTemporary) return replaced == Replaced::kDone;
    }
    return RewriteInPlace(fd.get(), place.st, content) && fd.Close();
}

bool WriteFileAtomically(const std::string& path, std::initializer_list<ByteSpan> spans) {
    uint64_t size = 0;
    for (const ByteSpan& span : spans) size += span.size;
    return WriteFileAtomically(path, size, [spans](const ByteSink& write) {
        for (const ByteSpan& span : spans) {
            if (span.size > 0 && !write(span.data, span.size)) return false;
        }
        return true;
    });
}

}  // namespace sdfgen
