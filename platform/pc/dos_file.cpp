/*
 * Carries out the DOS file calls on POSIX descriptors and turns their failures into a stop. A
 * DosFile goes from Assign through Reset, OpenForWriting or Create to the reads and writes, which
 * share the descriptor's own position, and ends in Close. A file from Create stays unseen until
 * Close has synced it and put it in place. When a call on an open file fails, FailFile closes it
 * and drops what is left before the runtime error.
 */
#include "platform/pc/dos_file.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/files.hpp"
#include "platform/pc/stop.hpp"

namespace {

// A write past a file-size limit must fail like a full disk, not kill us.
const bool kIgnoreFileSizeSignal = [] {
    // With the signal ignored, the write fails with EFBIG instead, and BlockWrite can stop with
    // its own error.
    std::signal(SIGXFSZ, SIG_IGN);
    return true;
}();

// Never waits for a writer or a reader at the other end of a pipe.
constexpr int kOpenFlags = O_NONBLOCK | O_CLOEXEC;

constexpr const char* kNoFile = "it is a pipe or a device, not a file";

// The file's name and what failed, on standard error, then the stop.
[[noreturn]] void Fail(DosFile& file, int code, CallSite site, const char* doing) {
    // A pipe or a device has no place to seek to or length to cut.
    const std::string why = errno == ESPIPE ? kNoFile : std::strerror(errno);
    TellStopCause(file.name + ": cannot " + doing + ": " + why);
    device::FailFile(file, code, site);
}

}  // namespace

void device::FailFile(DosFile& file, int code, CallSite site) {
    // RunError does not come back, so the cleanup has to stand before it.
    if (file.fd >= 0) ::close(file.fd);
    file.fd = -1;
    DropUnseen(file.temporary);
    file.unseen = false;
    RunError(code, site);
}

std::string device::ShortReadCause(const DosFile& file) {
    struct stat st {};
    // The descriptor must still be open here: after FailFile it is -1, fstat fails, and a plain
    // file would be called a pipe.
    const bool regular = ::fstat(file.fd, &st) == 0 && S_ISREG(st.st_mode);
    return file.name + (regular ? ": the file ends too soon" : ": cannot read it: " + std::string(kNoFile));
}

int DosErrorFromErrno(int error) {
    switch (error) {
        case ENOENT: return kErrFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP: return kErrPathNotFound;
        case EMFILE:
        case ENFILE: return kErrTooManyFiles;
        case ENOSPC:
        case EFBIG:
        case EDQUOT: return kErrWriteError;
        default: return kErrAccessDenied;  // EACCES, EPERM, EROFS, EISDIR, ...
    }
}

void Assign(DosFile& file, std::string name) {
    file.name = std::move(name);
    // A descriptor still open here is forgotten, not closed, so Close has to come before a second
    // Assign.
    file.fd = -1;
    file.unseen = false;
    file.temporary.clear();
}

void device::Reset(DosFile& file, CallSite site) {
    // Asks for both rights even if the caller only reads, so a file without write permission stops
    // with access denied.
    file.fd = ::open(file.name.c_str(), O_RDWR | kOpenFlags);
    if (file.fd < 0) Fail(file, DosErrorFromErrno(errno), site, "open it for reading and writing");
}

bool device::OpenForWriting(DosFile& file, CallSite site) {
    file.fd = ::open(file.name.c_str(), O_WRONLY | kOpenFlags);
    if (file.fd >= 0) return true;
    if (errno == ENOENT) return false;
    Fail(file, DosErrorFromErrno(errno), site, "open it for writing");
}

void device::Create(DosFile& file, CallSite site) {
    struct stat st {};
    // lstat sees the link itself, so even a link to a regular file is refused.
    if (::lstat(file.name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        TellStopCause(file.name + ": cannot create it: the name is taken by something that is not a file");
        RunError(kErrAccessDenied, site);
    }
    file.fd = CreateUnseen(file.name, 0666, file.temporary);
    if (file.fd < 0) Fail(file, DosErrorFromErrno(errno), site, "create it");
    file.unseen = true;
}

bool device::Eof(DosFile& file, CallSite site) {
    struct stat st {};
    const off_t at = ::lseek(file.fd, 0, SEEK_CUR);
    if (at < 0 || ::fstat(file.fd, &st) != 0) Fail(file, kErrReadError, site, "read it");
    return at >= st.st_size;
}

size_t device::BlockReadSome(DosFile& file, void* buffer, size_t count, CallSite site) {
    const ssize_t got = ReadNow(file.fd, buffer, count);
    if (got < 0) Fail(file, kErrReadError, site, "read it");
    return static_cast<size_t>(got);
}

void device::BlockWrite(DosFile& file, const void* buffer, size_t count, CallSite site) {
    const auto* bytes = static_cast<const char*>(buffer);
    size_t done = 0;
    // A write may take only a part: if 60 of 100 bytes went out, the next round offers the 40 from
    // offset 60.
    while (done < count) {
        const ssize_t n = ::write(file.fd, bytes + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that takes nothing sets no errno, and the cause told would be that of some
        // earlier call.
        if (n == 0) errno = ENOSPC;
        if (n <= 0) Fail(file, kErrWriteError, site, "write it");
        done += static_cast<size_t>(n);
    }
}

void device::Truncate(DosFile& file, CallSite site) {
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) Fail(file, kErrWriteError, site, "cut it to length");
    if (!S_ISREG(st.st_mode)) return;
    const off_t at = ::lseek(file.fd, 0, SEEK_CUR);
    // OpenForWriting keeps the old bytes: 60 written over a file of 100 leave 40 of the old ones
    // behind until this cuts it at 60.
    if (at < 0 || ::ftruncate(file.fd, at) != 0) Fail(file, kErrWriteError, site, "cut it to length");
}

void device::CommitFile(DosFile& file, CallSite site) {
    // EINVAL means that the descriptor is of a kind that cannot be synced, such as a pipe, not
    // that a write was lost.
    if (::fsync(file.fd) != 0 && errno != EINVAL) Fail(file, kErrWriteError, site, "write it to disk");
}

void device::Close(DosFile& file, CallSite site) {
    if (file.unseen) {
        // Whole and durable before it has a name.
        if (::fsync(file.fd) != 0) Fail(file, kErrWriteError, site, "write it to disk");
        // Done while the descriptor is open, since an unnamed file is gone once it is closed.
        if (const std::string why = PutInPlace(file.fd, file.temporary, file.name, true); !why.empty()) {
            TellStopCause(file.name + ": cannot put it in place: " + why);
            FailFile(file, kErrWriteError, site);
        }
        file.unseen = false;
    }
    const int fd = file.fd;
    // Cleared before the close, so that a failure does not make FailFile close the same number
    // again.
    file.fd = -1;
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) Fail(file, kErrWriteError, site, "close it");
}
