/*
 * Turns the errno of a failed write into the library's status with one stateless switch, several
 * codes sharing a status where callers need no distinction.
 */
#include "system_status.h"

#include <cerrno>

namespace sdfgen {

Status WriteStatusOf(int error) {
    switch (error) {
    case ENOMEM: return Status::kOutOfMemory;
    case EINVAL: return Status::kInvalidArgument;
    case EACCES:
    case EPERM: return Status::kPermissionDenied;
    case EROFS: return Status::kReadOnlyFileSystem;
    case ENOSPC: return Status::kDiskFull;
    case EDQUOT: return Status::kQuotaExceeded;
    case EFBIG: return Status::kFileTooLarge;
    case EISDIR: return Status::kIsAFolder;
    // LocateDestination accepts a missing last name as the place for a new file, so ENOENT from
    // there normally means a missing folder on the way.
    case ENOENT: return Status::kNoSuchFolder;
    case ENOTDIR: return Status::kNotAFolder;
    case ENAMETOOLONG: return Status::kNameTooLong;
    case ELOOP: return Status::kTooManyLinks;
    case ETXTBSY: return Status::kFileBusy;
    case EBADF: return Status::kBadDescriptor;
    case EINTR: return Status::kInterrupted;
    default: return Status::kWriteFailed;
    }
}

}  // namespace sdfgen
