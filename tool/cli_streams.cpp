#include "cli_streams.h"

#include <cerrno>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

bool CarriesStandardOutput(const std::string& destination) {
    if (destination == kStandardStream) return true;
    struct stat out{}, named{};
    // A destination that does not exist yet fails stat, so the answer is false.
    if (fstat(STDOUT_FILENO, &out) != 0 || stat(destination.c_str(), &named) != 0) return false;
    return out.st_dev == named.st_dev && out.st_ino == named.st_ino;
}

sdfgen::Status ReadStandardInput(std::vector<uint8_t>& bytes, uint64_t limit) try {
    bytes.clear();
    uint8_t piece[1 << 16];
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, piece, sizeof piece);
        if (n < 0) {
            if (errno == EINTR) continue;
            return sdfgen::Status::kReadFailed;
        }
        if (n == 0) return sdfgen::Status::kOk;
        // Checked before the append, so bytes never outgrows limit; input of exactly limit bytes
        // still passes.
        if (bytes.size() + static_cast<std::size_t>(n) > limit) return sdfgen::Status::kTooLarge;
        bytes.insert(bytes.end(), piece, piece + n);
    }
} catch (const std::bad_alloc&) {
    return sdfgen::Status::kOutOfMemory;
}
