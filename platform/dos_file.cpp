/*
 * Carries out DOS-style file operations with POSIX calls on the descriptor in a DosFile. Assign
 * comes first, then Reset or Rewrite opens the file for the reads and writes, and Close gives the
 * descriptor up. Failures end in one of the two Fail functions, which do not return, so callers
 * get no error to check; only Erase ignores its result.
 */
#include "platform/dos_file.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A write past a file-size limit must fail like a full disk, not kill us.
const bool kIgnoreFileSizeSignal = [] {
    std::signal(SIGXFSZ, SIG_IGN);
    return true;
}();

[[noreturn]] void Fail(int code, CallSite site) { RunError(code, site); }

// A failed file is closed before the stop, so nothing stays open behind it.
[[noreturn]] void Fail(DosFile& file, int code, CallSite site) {
    if (file.fd >= 0) ::close(file.fd);
    // Cleared so that no later call uses a number the system may hand out again.
    file.fd = -1;
    if (file.temporary) ::unlink(file.name.c_str());
    RunError(code, site);
}

}  // namespace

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
    file.temporary = false;
}

void Reset(DosFile& file, CallSite site) {
    file.fd = ::open(file.name.c_str(), O_RDWR | O_CLOEXEC);
    // Nothing was opened, so this Fail leaves the file on disk alone, even a temporary one.
    if (file.fd < 0) Fail(DosErrorFromErrno(errno), site);
}

void Rewrite(DosFile& file, CallSite site) {
    file.fd = ::open(file.name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    // errno is turned into a DOS error before Fail runs, whose own close and unlink could change
    // it.
    if (file.fd < 0) Fail(file, DosErrorFromErrno(errno), site);
}

bool Eof(DosFile& file, CallSite site) {
    struct stat st {};
    const off_t at = ::lseek(file.fd, 0, SEEK_CUR);
    if (at < 0 || ::fstat(file.fd, &st) != 0) Fail(file, kErrReadError, site);
    return at >= st.st_size;
}

size_t BlockReadSome(DosFile& file, void* buffer, size_t count, CallSite site) {
    auto* bytes = static_cast<char*>(buffer);
    size_t got = 0;
    while (got < count) {
        const ssize_t n = ::read(file.fd, bytes + got, count - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail(file, kErrReadError, site);
        // Only the end of the file gives a short count: asked for 10 bytes with 6 left, the first
        // read brings 6, the next 0, and the result is 6.
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

void BlockRead(DosFile& file, void* buffer, size_t count, CallSite site) {
    if (BlockReadSome(file, buffer, count, site) != count) Fail(file, kErrReadError, site);
}

void BlockWrite(DosFile& file, const void* buffer, size_t count, CallSite site) {
    const auto* bytes = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(file.fd, bytes + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as a failure too, or the loop might never end.
        if (n <= 0) Fail(file, kErrWriteError, site);
        done += static_cast<size_t>(n);
    }
}

void Flush(DosFile& file, CallSite site) {
    // EINVAL means that the descriptor is of a kind that cannot be synced, which is no write
    // error.
    if (::fsync(file.fd) != 0 && errno != EINVAL) Fail(file, kErrWriteError, site);
}

void Close(DosFile& file, CallSite site) {
    const int fd = file.fd;
    // Cleared before the close, so that Fail does not close the same descriptor a second time.
    file.fd = -1;
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) Fail(file, kErrWriteError, site);
}

void Rename(DosFile& file, const std::string& to, CallSite site) {
    if (std::rename(file.name.c_str(), to.c_str()) != 0) Fail(file, DosErrorFromErrno(errno), site);
    file.name = to;
    // Under its new name the file is the finished one, and a later failure must not erase it.
    file.temporary = false;
}

void Erase(const std::string& name) { ::unlink(name.c_str()); }
