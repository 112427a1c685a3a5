#include "platform/pc/dos_file.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/files.hpp"
#include "platform/pc/stop.hpp"

namespace {

// A write past a file-size limit must fail like a full disk, not kill us.
const bool kIgnoreFileSizeSignal = [] {
    std::signal(SIGXFSZ, SIG_IGN);
    return true;
}();

// Never waits for a writer or a reader at the other end of a pipe.
constexpr int kOpenFlags = O_NONBLOCK | O_CLOEXEC;

}  // namespace

void device::FailFile(DosFile& file, int code, CallSite site) {
    if (file.fd >= 0) ::close(file.fd);
    file.fd = -1;
    RunError(code, site);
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
    file.fd = -1;
}

void device::Reset(DosFile& file, CallSite site) {
    file.fd = ::open(file.name.c_str(), O_RDWR | kOpenFlags);
    if (file.fd < 0) RunError(DosErrorFromErrno(errno), site);
}

bool device::OpenForWriting(DosFile& file, CallSite site) {
    file.fd = ::open(file.name.c_str(), O_WRONLY | kOpenFlags);
    if (file.fd >= 0) return true;
    if (errno == ENOENT) return false;
    RunError(DosErrorFromErrno(errno), site);
}

void device::Create(DosFile& file, CallSite site) {
    file.fd = ::open(file.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | kOpenFlags, 0666);
    if (file.fd < 0) RunError(DosErrorFromErrno(errno), site);
}

bool device::Eof(DosFile& file, CallSite site) {
    struct stat st {};
    const off_t at = ::lseek(file.fd, 0, SEEK_CUR);
    if (at < 0 || ::fstat(file.fd, &st) != 0) FailFile(file, kErrReadError, site);
    return at >= st.st_size;
}

size_t device::BlockReadSome(DosFile& file, void* buffer, size_t count, CallSite site) {
    const ssize_t got = ReadNow(file.fd, buffer, count);
    if (got < 0) FailFile(file, kErrReadError, site);
    return static_cast<size_t>(got);
}

void device::BlockWrite(DosFile& file, const void* buffer, size_t count, CallSite site) {
    const auto* bytes = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(file.fd, bytes + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) FailFile(file, kErrWriteError, site);
        done += static_cast<size_t>(n);
    }
}

void device::Truncate(DosFile& file, CallSite site) {
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) FailFile(file, kErrWriteError, site);
    if (!S_ISREG(st.st_mode)) return;
    const off_t at = ::lseek(file.fd, 0, SEEK_CUR);
    if (at < 0 || ::ftruncate(file.fd, at) != 0) FailFile(file, kErrWriteError, site);
}

void device::CommitFile(DosFile& file, CallSite site) {
    if (::fsync(file.fd) != 0 && errno != EINVAL) FailFile(file, kErrWriteError, site);
}

void device::Close(DosFile& file, CallSite site) {
    const int fd = file.fd;
    file.fd = -1;
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) FailFile(file, kErrWriteError, site);
}
