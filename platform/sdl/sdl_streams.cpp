// The standard streams: always there, and standard output for the console.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/host.hpp"

namespace {

// A program started with a standard stream closed would hand its number to
// the next file it opens (the display connection, a game file), and the
// console text would go there. So each closed one is opened on /dev/null
// first. A constructor of the earliest priority runs before every static
// initializer of the program, and SDL opens nothing before InitGraph.
[[gnu::constructor(101)]] void OpenClosedStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number: fd itself, as every lower one is open.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

}  // namespace

namespace host {

bool WriteStdout(std::string_view text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Standard output that someone else made non-blocking: wait as a
        // blocking write would.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd out{STDOUT_FILENO, POLLOUT, 0};
            if (::poll(&out, 1, -1) >= 0 || errno == EINTR) continue;
        }
        return false;  // a full disk, a closed pipe (EPIPE: SIGPIPE is ignored), ...
    }
    return true;
}

bool StdoutIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

}  // namespace host
