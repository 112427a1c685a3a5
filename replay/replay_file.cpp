/*
 * Keeps one open replay in file-level state: OpenReplay fills the reader once the file has passed
 * its checks, and the source given to the player draws its records from that same reader.
 * OpenReplay must therefore have succeeded before the source is used.
 */
#include "replay/replay_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

tape::Reader reader;
std::string name;
void (*reportTo)(std::string_view) = nullptr;

player::Got NextRecord(tape::Record& out, uint64_t) {
    bool more = false;
    // A failed read and a plain end both reach the player as kEnd; only the reported line tells
    // them apart.
    const std::string error = tape::Next(reader, out, more);
    if (!error.empty() && reportTo) reportTo("vusk-replay: " + name + ": " + error);
    return error.empty() && more ? player::Got::kRecord : player::Got::kEnd;
}

}  // namespace

std::string OpenReplay(const std::string& path, tape::Summary& summary) {
    name = path;
    // Without O_NONBLOCK a FIFO with no writer would hold the open for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // close may change errno, so the reason is kept first.
        const int error = errno;
        ::close(fd);
        return std::strerror(error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return "not a regular file";
    }
    if (static_cast<uint64_t>(st.st_size) > kLargestReplay) {
        ::close(fd);
        return "too large for a replay (more than " + std::to_string(kLargestReplay >> 20) + " MiB)";
    }
    // Starts from a fresh reader, so nothing of an earlier one carries over.
    reader = tape::Reader{};
    reader.fd = fd;
    // What is there now: a file still growing is read up to here.
    reader.size = static_cast<uint64_t>(st.st_size);
    std::string error = tape::Open(reader);
    if (error.empty()) error = tape::Verify(reader, summary);
    return error;
}

player::Source ReplaySource(void (*report)(std::string_view line)) {
    reportTo = report;
    return &NextRecord;
}
