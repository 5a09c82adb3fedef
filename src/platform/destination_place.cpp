#include "destination_place.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace sdfgen {
namespace {

// As many links as the kernel follows in one path walk.
constexpr int kMaxLinks = 40;

bool ParseNumber(const std::string& text, std::size_t from, int& number) {
    if (from >= text.size() || text.size() - from > 9) return false;
    number = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        number = number * 10 + (text[i] - '0');
    }
    return true;
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// Opens the folder of `path`, looked up from `at`, and takes its last name; a path that ends
// in a folder ("x/", "x/.", "..") is refused as one.
bool OpenPlace(int at, const std::string& path, Place& place) {
    const std::size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        FileDescriptor whole(openat(at, path.empty() ? "." : path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (whole.ok()) errno = EISDIR;
        return false;
    }
    const int fd = openat(at, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    place.folder.Reset(fd);
    place.name = std::move(name);
    return true;
}

// The text of the link at the place.
bool ReadLink(const Place& place, std::string& target) {
    std::vector<char> buffer(static_cast<std::size_t>(place.st.st_size > 0 ? place.st.st_size : PATH_MAX) + 1);
    for (;;) {
        const ssize_t n = readlinkat(place.folder.get(), place.name.c_str(), buffer.data(), buffer.size());
        if (n < 0) return false;
        if (static_cast<std::size_t>(n) < buffer.size()) {
            target.assign(buffer.data(), static_cast<std::size_t>(n));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

bool NamesOwnDescriptor(const std::string& path, int& descriptor) {
    const char* const standard[] = {"/dev/stdin", "/dev/stdout", "/dev/stderr"};
    for (int number = 0; number < 3; ++number) {
        if (path == standard[number]) {
            descriptor = number;
            return true;
        }
    }
    for (const char* folder : {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/"}) {
        if (StartsWith(path, folder)) return ParseNumber(path, std::string(folder).size(), descriptor);
    }
    const std::string own = "/proc/" + std::to_string(getpid()) + "/fd/";
    return StartsWith(path, own) && ParseNumber(path, own.size(), descriptor);
}

bool LocateDestination(const std::string& path, Place& place) {
    if (NamesOwnDescriptor(path, place.descriptor)) return true;
    if (!OpenPlace(AT_FDCWD, path, place)) return false;
    for (int links = 0; links <= kMaxLinks; ++links) {
        if (fstatat(place.folder.get(), place.name.c_str(), &place.st, AT_SYMLINK_NOFOLLOW) != 0) {
            // A missing name, at the end of any links, is where a new file goes.
            return errno == ENOENT;
        }
        if (!S_ISLNK(place.st.st_mode)) {
            place.exists = true;
            return true;
        }
        std::string target;
        if (!ReadLink(place, target)) return false;
        if (target.empty()) return errno = ENOENT, false;
        if (target[0] == '/' && NamesOwnDescriptor(target, place.descriptor)) return true;
        // A relative link is looked up from its own folder, whatever that folder's full path.
        Place next;
        if (!OpenPlace(target[0] == '/' ? AT_FDCWD : place.folder.get(), target, next)) return false;
        place.folder.Reset(next.folder.Release());
        place.name = std::move(next.name);
    }
    errno = ELOOP;
    return false;
}

}  // namespace sdfgen
