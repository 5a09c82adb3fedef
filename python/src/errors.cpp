/*
 * Turns library statuses into Python exceptions, so that callers can pass every result through
 * Raise and carry on when it returns. Memory, argument and file errors take separate branches, and
 * ErrnoOf supplies the number that lets Python pick a subclass of OSError. Everything here needs
 * the GIL held.
 */
#include "errors.h"

#include <cerrno>

#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace sdfgen_python {

namespace {

// The errno a write status was made from; 0 where the status names no single one.
int ErrnoOf(sdfgen::Status status) {
    switch (status) {
    case sdfgen::Status::kPermissionDenied: return EACCES;
    case sdfgen::Status::kReadOnlyFileSystem: return EROFS;
    case sdfgen::Status::kDiskFull: return ENOSPC;
    case sdfgen::Status::kQuotaExceeded: return EDQUOT;
    case sdfgen::Status::kFileTooLarge: return EFBIG;
    case sdfgen::Status::kIsAFolder: return EISDIR;
    case sdfgen::Status::kNoSuchFolder: return ENOENT;
    case sdfgen::Status::kNotAFolder: return ENOTDIR;
    case sdfgen::Status::kNameTooLong: return ENAMETOOLONG;
    case sdfgen::Status::kTooManyLinks: return ELOOP;
    case sdfgen::Status::kFileBusy: return ETXTBSY;
    case sdfgen::Status::kBadDescriptor: return EBADF;
    case sdfgen::Status::kInterrupted: return EINTR;
    case sdfgen::Status::kWriteFailed: return EIO;
    // Mostly statuses about reading or a file's contents; Raise then makes an OSError of text
    // alone.
    default: return 0;
    }
}

}  // namespace

void RaiseValue(const std::string& message) { throw py::value_error(message); }

void Raise(sdfgen::Status status, const std::string& what, const std::string& path) {
    if (status == sdfgen::Status::kOk) return;
    const std::string reason = sdfgen::StatusText(status);
    if (status == sdfgen::Status::kOutOfMemory) {
        PyErr_NoMemory();
        throw py::error_already_set();
    }
    // Without a path there is no file to blame, so even a status with an errno becomes a
    // ValueError.
    if (status == sdfgen::Status::kInvalidArgument || status == sdfgen::Status::kNoAlpha || path.empty()) {
        RaiseValue(what + ": " + reason);
    }
    // OSError(errno, text, filename) becomes PermissionError, FileNotFoundError and the like.
    const int code = ErrnoOf(status);
    // Both calls return a new reference, which reinterpret_steal takes over. The form without an
    // errno has no filename field, so the path goes into the text.
    py::object error = code != 0 ? py::reinterpret_steal<py::object>(PyObject_CallFunction(
                                       PyExc_OSError, "isO", code, (what + ": " + reason).c_str(), py::str(path).ptr()))
                                 : py::reinterpret_steal<py::object>(PyObject_CallFunction(
                                       PyExc_OSError, "s", (what + " " + path + ": " + reason).c_str()));
    if (!error) throw py::error_already_set();
    // The object's own type is raised, not PyExc_OSError, because the constructor may have
    // returned a subclass: EACCES gives PermissionError.
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
    throw py::error_already_set();
}

}  // namespace sdfgen_python
