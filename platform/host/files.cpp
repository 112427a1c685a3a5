/*
 * Reads, compares and copies files through POSIX and Linux calls. A copy is read into memory,
 * written to a file from CreateUnseen, synced, and only then named by PutInPlace, so nobody finds
 * half a file under the final name. An empty `temporary` means the unseen file is reached by its
 * descriptor alone; otherwise it holds a hidden name that has to be renamed or unlinked. Failures
 * travel in errno until Reason turns them into text, so errno is saved before cleanup that could
 * change it.
 */
#include "platform/host/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

std::string Reason(int error) { return std::strerror(error); }

bool WriteAll(int fd, const std::vector<char>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // write may take fewer bytes than offered: if 4096 of 10000 went out, the next round
        // offers the remaining 5904.
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    // "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x".
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// ".NAME.xxxxxxxx" beside path; a new one at each call, so a name taken by
// another program is tried again under the next.
std::string HiddenNameBeside(const std::string& path) {
    // Counts up so that two calls that read the same clock value still get different names.
    static uint64_t count = 0;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const uint64_t mix = (static_cast<uint64_t>(getpid()) << 40) ^ static_cast<uint64_t>(now.tv_nsec) ^ (++count << 20);
    char tail[24];
    std::snprintf(tail, sizeof tail, ".%012llx", static_cast<unsigned long long>(mix & 0xFFFFFFFFFFFFull));
    const size_t slash = path.rfind('/');
    // Without a slash, npos + 1 wraps to 0, so the directory part is empty and the whole path is
    // the name: "a.txt" becomes ".a.txt." and twelve hex digits.
    return path.substr(0, slash + 1) + "." + path.substr(slash + 1) + tail;
}

constexpr int kTries = 100;

// Links an unnamed file under a name; EEXIST when it is taken.
int LinkUnnamed(int fd, const std::string& name) {
    // The entry in /proc is a symbolic link to the open file; AT_SYMLINK_FOLLOW makes linkat name
    // that file and not the entry itself.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
}

// Syncing the directory makes the new name last through a crash, as fsync on the file covers only
// its contents. Failure is ignored: the file already has its name.
void SyncDirectoryOf(const std::string& path) {
    const int dir = open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    fsync(dir);
    close(dir);
}

}  // namespace

bool ReadRegular(const std::string& path, bool follow, size_t limit, std::vector<char>& bytes) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before fstat could
    // refuse it.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) return false;
    struct stat st{};
    // The type is asked of the descriptor, not the path, so it belongs to the very file that is
    // read. Anything but a regular file gives EINVAL.
    int error = fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
    bytes.clear();
    char buffer[65536];
    while (error == 0 && bytes.size() < limit) {
        // Asks for no more than the limit leaves. Reaching the limit is not an error, so a caller
        // can't tell from the result that the file goes on.
        const ssize_t n = read(fd, buffer, std::min(sizeof buffer, limit - bytes.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    close(fd);
    // Set after close, which may change errno itself.
    errno = error;
    return error == 0;
}

std::string ProgramDirectory() {
    std::vector<char> path(4096);
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    // readlink cuts a long path without saying so, so a completely filled buffer is taken as cut
    // off.
    if (n <= 0 || static_cast<size_t>(n) >= path.size()) return "";
    const std::string exe(path.data(), static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    if (exe[0] != '/' || slash == std::string::npos) return "";
    return slash == 0 ? "/" : exe.substr(0, slash);
}

bool FileExists(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool SameCopy(const std::string& source, const std::string& copy) {
    std::vector<char> x, y;
    // The one byte beyond the source's length shows up a longer copy: for a 10-byte source up to
    // 11 are read, and the sizes then differ.
    return ReadRegular(source, true, SIZE_MAX, x) && ReadRegular(copy, false, x.size() + 1, y) && x == y;
}

std::string MakeDirectories(const std::string& path) {
    // The search starts at 1 to pass over a leading slash: "/a/b" makes "/a" and then, when no
    // slash is left, the whole "/a/b".
    for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        const std::string part = path.substr(0, at);
        if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return Reason(errno);
        if (at == std::string::npos) break;
    }
    struct stat st{};
    // EEXIST from mkdir may also mean a plain file has the name, so the finished path is checked
    // for being a directory.
    if (stat(path.c_str(), &st) != 0) return Reason(errno);
    return S_ISDIR(st.st_mode) ? "" : Reason(ENOTDIR);
}

int CreateUnseen(const std::string& path, mode_t mode, std::string& temporary) {
    temporary.clear();
    // Linking an unnamed file by name needs /proc.
    if (access("/proc/self/fd", X_OK) == 0) {
        // Made in the target's own directory, because neither link nor rename can cross file
        // systems.
        const int fd = open(DirectoryOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        // Older kernels take O_TMPFILE for O_DIRECTORY (EISDIR).
        if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    }
    for (int i = 0; i < kTries; ++i) {
        const std::string name = HiddenNameBeside(path);
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) temporary = name;
        // Only a taken name is worth another try. When the tries run out, errno is still EEXIST
        // from the last open.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

namespace {

// Puts an unnamed file over whatever has the name, in one step: under a
// name of its own first, then renamed over it. 0 or the errno.
int ReplaceWithUnnamed(int fd, const std::string& path) {
    for (int i = 0; i < kTries; ++i) {
        const std::string name = HiddenNameBeside(path);
        if (LinkUnnamed(fd, name) != 0) {
            if (errno == EEXIST) continue;
            return errno;
        }
        if (rename(name.c_str(), path.c_str()) == 0) return 0;
        // Kept before unlink, which may overwrite errno.
        const int error = errno;
        unlink(name.c_str());
        return error;
    }
    return EEXIST;
}

}  // namespace

std::string PutInPlace(int fd, std::string& temporary, const std::string& path, bool replace) {
    int error = 0;
    if (!temporary.empty()) {
        if (replace) {
            error = rename(temporary.c_str(), path.c_str()) == 0 ? 0 : errno;
        } else {
            // Unlike rename, link never replaces an existing name; finding it taken counts as
            // success, and the file there stays.
            error = link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST ? 0 : errno;
        }
        // A successful rename uses up the hidden name, but a link leaves it beside the new one, so
        // it is removed then, as it is after a failure.
        if (error != 0 || !replace) unlink(temporary.c_str());
        // With the name cleared, a later DropUnseen does nothing.
        temporary.clear();
    } else if (LinkUnnamed(fd, path) != 0) {
        error = errno;
        // linkat cannot overwrite either, so replacing takes the detour through a hidden name and
        // rename.
        if (error == EEXIST) error = replace ? ReplaceWithUnnamed(fd, path) : 0;
    }
    if (error == 0) SyncDirectoryOf(path);
    return error == 0 ? "" : Reason(error);
}

void DropUnseen(std::string& temporary) {
    if (!temporary.empty()) unlink(temporary.c_str());
    temporary.clear();
}

std::string CopyFileWhole(const std::string& from, const std::string& to, bool replace) {
    std::vector<char> bytes;
    if (!ReadRegular(from, true, SIZE_MAX, bytes)) return Reason(errno);
    std::string temporary;
    const int fd = CreateUnseen(to, 0644, temporary);
    if (fd < 0) return Reason(errno);
    // Synced before the file gets its name; otherwise a crash could leave the name on contents
    // that never reached the disk.
    std::string why = WriteAll(fd, bytes) && fsync(fd) == 0 ? "" : Reason(errno);
    if (why.empty()) why = PutInPlace(fd, temporary, to, replace);
    DropUnseen(temporary);
    // An earlier reason is kept over one from close. A failure here is reported although the copy
    // already has its name.
    if (close(fd) != 0 && why.empty()) why = Reason(errno);
    return why;
}

std::string ChangeDirectory(const std::string& path) { return chdir(path.c_str()) == 0 ? "" : Reason(errno); }

ssize_t ReadNow(int fd, void* buffer, size_t count) {
    auto* bytes = static_cast<char*>(buffer);
    size_t got = 0;
    while (got < count) {
        const ssize_t n = read(fd, bytes + got, count - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;  // nothing now is nothing more
        // A real error gives -1 even when earlier rounds have already put bytes in the buffer.
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}
