#include "platform/pc/dos_file.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/files.hpp"
#include "platform/pc/stop.hpp"
#include "record/replay.hpp"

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
    file.fd = -1;
    RunError(code, site);
}

// Never waits for a writer or a reader at the other end of a pipe.
constexpr int kOpenFlags = O_NONBLOCK | O_CLOEXEC;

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
}

void Reset(DosFile& file, CallSite site) {
    if (replay::calls) [[unlikely]] return replay::Reset(file, site);
    file.fd = ::open(file.name.c_str(), O_RDWR | kOpenFlags);
    if (file.fd < 0) Fail(DosErrorFromErrno(errno), site);
}

bool OpenForWriting(DosFile& file, CallSite site) {
    if (replay::calls) [[unlikely]] return replay::OpenForWriting(file, site);
    file.fd = ::open(file.name.c_str(), O_WRONLY | kOpenFlags);
    if (file.fd >= 0) return true;
    if (errno == ENOENT) return false;
    Fail(DosErrorFromErrno(errno), site);
}

void Create(DosFile& file, CallSite site) {
    if (replay::calls) [[unlikely]] return replay::Create(file, site);
    file.fd = ::open(file.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | kOpenFlags, 0666);
    if (file.fd < 0) Fail(DosErrorFromErrno(errno), site);
}

bool Eof(DosFile& file, CallSite site) {
    if (replay::calls) [[unlikely]] return replay::Eof(file, site);
    struct stat st {};
    const off_t at = ::lseek(file.fd, 0, SEEK_CUR);
    if (at < 0 || ::fstat(file.fd, &st) != 0) Fail(file, kErrReadError, site);
    return at >= st.st_size;
}

size_t BlockReadSome(DosFile& file, void* buffer, size_t count, CallSite site) {
    if (replay::calls) [[unlikely]] return replay::BlockReadSome(file, buffer, count, site);
    const ssize_t got = ReadNow(file.fd, buffer, count);
    if (got < 0) Fail(file, kErrReadError, site);
    return static_cast<size_t>(got);
}

void BlockRead(DosFile& file, void* buffer, size_t count, CallSite site) {
    if (BlockReadSome(file, buffer, count, site) != count) Fail(file, kErrReadError, site);
}

void BlockWrite(DosFile& file, const void* buffer, size_t count, CallSite site) {
    if (replay::calls) [[unlikely]] return replay::BlockWrite(file, buffer, count, site);
    const auto* bytes = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(file.fd, bytes + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) Fail(file, kErrWriteError, site);
        done += static_cast<size_t>(n);
    }
}

void Truncate(DosFile& file, CallSite site) {
    if (replay::calls) [[unlikely]] return replay::Truncate(file, site);
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) Fail(file, kErrWriteError, site);
    if (!S_ISREG(st.st_mode)) return;
    const off_t at = ::lseek(file.fd, 0, SEEK_CUR);
    if (at < 0 || ::ftruncate(file.fd, at) != 0) Fail(file, kErrWriteError, site);
}

void Flush(DosFile& file, CallSite site) {
    if (replay::calls) [[unlikely]] return replay::Flush(file, site);
    if (::fsync(file.fd) != 0 && errno != EINVAL) Fail(file, kErrWriteError, site);
}

void Close(DosFile& file, CallSite site) {
    if (replay::calls) [[unlikely]] return replay::Close(file, site);
    const int fd = file.fd;
    file.fd = -1;
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) Fail(file, kErrWriteError, site);
}
