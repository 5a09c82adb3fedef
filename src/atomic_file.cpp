#include "atomic_file.h"

#include <cerrno>
#include <climits>
#include <limits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_descriptor.h"

namespace sdfgen {
namespace {

// Holds SIGINT, SIGTERM and SIGHUP back for its lifetime; one that arrives meanwhile is
// delivered when it ends.
class HoldSignals {
public:
    HoldSignals() {
        sigset_t held;
        sigemptyset(&held);
        for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, s);
        pthread_sigmask(SIG_BLOCK, &held, &saved_);
    }
    ~HoldSignals() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    HoldSignals(const HoldSignals&) = delete;
    HoldSignals& operator=(const HoldSignals&) = delete;

private:
    sigset_t saved_;
};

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

// Writes the whole content; false when a write fails, the producer gives up or its bytes do
// not add up to the size announced. In a regular file, written from offset 0, the writeback of
// every kWritebackStep bytes starts at once, so that the disk works while the rest is made and
// the final fsync waits only for the tail.
bool WriteAll(int fd, const Content& content, bool regular) {
    uint64_t written = 0, flushed = 0;
    const ByteSink sink = [&](const uint8_t* data, std::size_t size) {
        if (size > content.size - written) return false;
        if (!WriteBytes(fd, data, size)) return false;
        written += size;
        if (regular && written - flushed >= kWritebackStep) {
            // Only a hint: a file system without it leaves everything to fsync.
            sync_file_range(fd, static_cast<off_t>(flushed), static_cast<off_t>(written - flushed), SYNC_FILE_RANGE_WRITE);
            flushed = written;
        }
        return true;
    };
    return content.produce(sink) && written == content.size;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The path a chain of symbolic links ends at (the path itself when it is no link); false for a
// loop or an unreadable link.
bool FollowLinks(std::string& path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        const ssize_t n = readlink(path.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return false;
        const std::string link(target.data(), static_cast<std::size_t>(n));
        path = link[0] == '/' ? link : FolderOf(path) + "/" + link;
    }
    return false;
}

// A short name, so that a temporary beside a destination of any legal name is legal too.
std::string TemporaryName(const std::string& folder) {
    uint64_t bits = 0;
    if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        static uint64_t counter = 0;
        bits = (static_cast<uint64_t>(getpid()) << 32) ^ ++counter ^ reinterpret_cast<uintptr_t>(&bits);
    }
    char name[32];
    std::snprintf(name, sizeof name, "/.sdfgen-%012llx", static_cast<unsigned long long>(bits & 0xFFFFFFFFFFFFull));
    return folder + name;
}

// Gives `path` the content of an unnamed file in its folder (O_TMPFILE): a name is linked to
// it and renamed over the path with the signals held, so no interruption leaves it behind.
bool PublishUnnamed(int fd, const std::string& folder, const std::string& path) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    HoldSignals hold;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = TemporaryName(folder);
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        if (std::rename(name.c_str(), path.c_str()) == 0) return true;
        unlink(name.c_str());
        return false;
    }
    return false;
}

enum class Replaced { kDone, kFailed, kNoTemporary };

// Gives the new file the mode, owner and group of the one it replaces; false when the caller
// may not give it the owner or group.
bool CopyAttributes(int fd, const struct stat& old) {
    if ((old.st_uid != geteuid() || old.st_gid != getegid()) && fchown(fd, old.st_uid, old.st_gid) != 0) return false;
    return fchmod(fd, old.st_mode & 07777) == 0;
}

// Writes a temporary file in the folder and renames it over the path; `old` is the file it
// replaces, or null for a missing path. kNoTemporary when the folder takes no new file or the
// old file's owner cannot be kept, so that the caller may write in place.
Replaced ReplaceWithTemporary(const std::string& path, const struct stat* old, const Content& content) {
    const std::string folder = FolderOf(path);
    // Created with mode 0666 for the kernel to apply the umask, as for any new file.
    std::optional<HoldSignals> hold;
    FileDescriptor fd(open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    std::string name;
    if (!fd.ok()) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) {
            return errno == EACCES || errno == EPERM || errno == EROFS || errno == ENOSPC || errno == EDQUOT
                       ? Replaced::kNoTemporary
                       : Replaced::kFailed;
        }
        // No unnamed files here: a named temporary, created with the signals held until its
        // name is switched or removed.
        hold.emplace();
        for (int attempt = 0; attempt < 100 && !fd.ok(); ++attempt) {
            name = TemporaryName(folder);
            fd.Reset(open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666));
            if (!fd.ok() && errno != EEXIST) break;
        }
        if (!fd.ok()) {
            return errno == EACCES || errno == EPERM || errno == EROFS || errno == ENOSPC || errno == EDQUOT
                       ? Replaced::kNoTemporary
                       : Replaced::kFailed;
        }
    }
    auto fail = [&](Replaced how) {
        if (!name.empty()) unlink(name.c_str());
        return how;
    };
    if (old && !CopyAttributes(fd.get(), *old)) return fail(Replaced::kNoTemporary);
    if (!WriteAll(fd.get(), content, true) || fsync(fd.get()) != 0) return fail(Replaced::kFailed);
    if (name.empty()) {
        const bool published = PublishUnnamed(fd.get(), folder, path);
        return fd.Close() && published ? Replaced::kDone : Replaced::kFailed;
    }
    if (!fd.Close() || std::rename(name.c_str(), path.c_str()) != 0) return fail(Replaced::kFailed);
    return Replaced::kDone;
}

// Rewrites an open regular file in place: space for the new content is reserved before the
// first byte changes, so a full disk leaves it as it was.
bool RewriteInPlace(int fd, const Content& content) {
    const off_t size = static_cast<off_t>(content.size);
    if (size > 0 && fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP) return false;
    HoldSignals hold;
    return lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, content, true) && ftruncate(fd, size) == 0 && fsync(fd) == 0;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, uint64_t size, const ByteSource& produce) {
    if (size > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return false;
    const Content content{size, produce};
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) return false;
        // A missing file, or a link to one: the file is made where the link points.
        std::string target = path;
        return FollowLinks(target) && ReplaceWithTemporary(target, nullptr, content) == Replaced::kDone;
    }
    if (S_ISDIR(st.st_mode)) return false;
    // What open(O_WRONLY) refuses is refused; the descriptor serves an in-place rewrite or a
    // write through a FIFO or device. A FIFO waits here for its reader, as a shell's > would.
    FileDescriptor fd(open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (!fd.ok()) return false;
    if (!S_ISREG(st.st_mode)) return WriteAll(fd.get(), content, false) && fd.Close();
    // The file itself, behind any links, is replaced in its own folder.
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    if (real && st.st_nlink == 1) {
        const Replaced replaced = ReplaceWithTemporary(real.get(), &st, content);
        if (replaced != Replaced::kNoTemporary) return replaced == Replaced::kDone;
    }
    return RewriteInPlace(fd.get(), content) && fd.Close();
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
