#include "platform/host/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

std::string Reason(int error) { return std::strerror(error); }

// The whole file, or false with errno set.
bool ReadAll(const std::string& path, std::vector<char>& bytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            close(fd);
            errno = error;
            return false;
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    close(fd);
    return true;
}

bool WriteAll(int fd, const std::vector<char>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string ProgramDirectory() {
    std::vector<char> path(4096);
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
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

bool SameBytes(const std::string& a, const std::string& b) {
    std::vector<char> x, y;
    return ReadAll(a, x) && ReadAll(b, y) && x == y;
}

std::string MakeDirectories(const std::string& path) {
    for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        const std::string part = path.substr(0, at);
        if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return Reason(errno);
        if (at == std::string::npos) break;
    }
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) return Reason(errno);
    return S_ISDIR(st.st_mode) ? "" : Reason(ENOTDIR);
}

std::string CopyFileWhole(const std::string& from, const std::string& to, bool replace) {
    std::vector<char> bytes;
    if (!ReadAll(from, bytes)) return Reason(errno);
    // A file that must stay is made under its own name, exclusively: if
    // something is there, it stays. One that is replaced is written beside
    // it and renamed over it.
    const size_t slash = to.rfind('/');
    const std::string made = replace ? to.substr(0, slash + 1) + "." + to.substr(slash + 1) + ".new" : to;
    if (replace) unlink(made.c_str());
    const int fd = open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return !replace && errno == EEXIST ? "" : Reason(errno);
    int error = WriteAll(fd, bytes) && fsync(fd) == 0 ? 0 : errno;
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && replace && rename(made.c_str(), to.c_str()) != 0) error = errno;
    if (error != 0) unlink(made.c_str());
    return error == 0 ? "" : Reason(error);
}

std::string ChangeDirectory(const std::string& path) { return chdir(path.c_str()) == 0 ? "" : Reason(errno); }

ssize_t ReadNow(int fd, void* buffer, size_t count) {
    auto* bytes = static_cast<char*>(buffer);
    size_t got = 0;
    while (got < count) {
        const ssize_t n = read(fd, bytes + got, count - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;  // nothing now is nothing more
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}
