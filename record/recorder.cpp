#include "record/recorder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "platform/host/host.hpp"
#include "platform/pc/calls.hpp"
#include "platform/pc/clock.hpp"
#include "platform/pc/console.hpp"
#include "platform/pc/graphics.hpp"
#include "platform/pc/keyboard.hpp"
#include "record/resident.hpp"
#include "record/screen_hash.hpp"
#include "record/tape.hpp"

namespace recorder {

namespace {

using namespace tape;

constexpr int64_t kSecondNs = 1'000'000'000;

// One block in the making: its length, then whole records, then room for
// its checksum. Static, so that a signal handler can write it out.
constexpr size_t kBufferSize = kMaxBlock + 4 + 4;
constexpr size_t kFlushAt = 64 * 1024;
uint8_t block[kBufferSize];
std::atomic<size_t> used{4};
std::atomic<bool> writing{false};
std::atomic<int> fd{-1};
// Recording: into the file while fd is one, and to the follower.
std::atomic<bool> on{false};
Follower follower = nullptr;
// The follower has the block's records up to here, and the calls done.
size_t published = 4;
uint64_t done = 0;
// The file's length up to its last whole block.
std::atomic<int64_t> whole{0};
uint32_t chain = 0;
DeltaState deltas;
uint64_t call = 0;
int64_t startNs = 0;
int64_t lastFrame = 0;
std::atomic<int64_t> ticksSince{0};
std::string recordPath;

// Where the program ends in its tracks: a fault, an abort, and the alarm
// with which the SDL host ends a program stuck in the system.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGALRM};
struct sigaction savedActions[std::size(kFatalSignals)];

void Publish(Mark mark) {
    if (!follower) return;
    follower(block + published, used.load() - published, done, mark);
    published = used.load();
}

// Async-signal-safe from a signal (the follower is left out then): only the
// static block, CRC arithmetic and write().
bool WriteBlock(bool fromSignal = false) {
    const size_t end = used.load();
    const int to = fd.load();
    if (end == 4 || (to < 0 && !follower)) return true;
    if (writing.exchange(true)) return true;
    const uint32_t crc = tape::SealBlock(block, end, chain);
    const bool ok = to < 0 || WriteAll(to, block, end + 4);
    if (ok) {
        chain = crc;
        whole += static_cast<int64_t>(end + 4);
    } else {
        // A block half written is cut off again: the file stays a replay.
        const int error = errno;
        [[maybe_unused]] const int cut = ::ftruncate(to, whole.load());
        errno = error;
    }
    if (!fromSignal) Publish(Mark::kBlockEnd);
    if (ok || follower) used = published = 4;
    writing = false;
    return ok;
}

// For a signal handler about to end the process: what is waiting, with
// the signal as the program's end. Async-signal-safe.
void WriteOnSignal(int signal) {
    if (fd.load() < 0 || writing.load()) return;
    const size_t at = used.load();
    if (at + kMaxRecord > kMaxBlock + 4) return;
    used = at + EncodeRecord(block + at, {call, kSignal, signal, 0, nullptr, 0}, deltas);
    WriteBlock(true);
}

void RestoreSignals() {
    for (size_t i = 0; i < std::size(kFatalSignals); ++i) sigaction(kFatalSignals[i], &savedActions[i], nullptr);
}

// The signal goes on to the handler it had before, or ends the process.
void OnFatalSignal(int signal) {
    WriteOnSignal(signal);
    RestoreSignals();
    raise(signal);
}

void CloseFile() {
    const int was = fd.exchange(-1);
    if (was >= 0) ::close(was);
}

void CloseRecording() {
    CloseFile();
    on = false;
    RestoreSignals();
    resident::HookOut();
}

// A file that cannot go on ends with one line; the game plays on, and so
// does a follower.
void GiveUp(const char* why) {
    std::string line = "vusk: recording the replay into " + recordPath + " stopped: " + why + "\n";
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
    if (follower) {
        CloseFile();
        return;
    }
    used = 4;
    CloseRecording();
}

// True while the recording goes on.
bool WriteOrGiveUp() {
    if (WriteBlock()) return true;
    GiveUp(std::strerror(errno));
    return on.load();
}

void Put(Kind kind, int64_t value = 0, uint64_t hash = 0, const uint8_t* bytes = nullptr, size_t count = 0) {
    if (!on.load()) return;
    if (count > kMaxBlock - kMaxRecord) {
        GiveUp("a read too large to record");
        return;
    }
    if (used.load() + kMaxRecord + count > kMaxBlock + 4 && !WriteOrGiveUp()) return;
    const size_t at = used.load();
    const size_t n = EncodeRecord(block + at, {call, kind, value, hash, bytes, count}, deltas);
    used = at + n;
    if (used.load() > kFlushAt) WriteOrGiveUp();
}

// A call returned: the time and the ticks since the previous one.
void Stamp() {
    const int64_t ns = host::MonotonicNs() - startNs;
    const int64_t frame = ns / kSecondNs * kFramesPerSecond + ns % kSecondNs * kFramesPerSecond / kSecondNs;
    if (frame > lastFrame) Put(kFrames, frame - lastFrame);
    lastFrame = std::max(frame, lastFrame);
    if (const int64_t n = ticksSince.exchange(0); n > 0) Put(kTicks, n);
}

// Every call the same way: it gets the next number and its device answers;
// then go down the time and ticks since the previous call, and what the
// note makes of the answer (Note(answer) or Note(answer, arguments...); a
// call without an answer: Note(arguments...)). Without a note the answer
// is the usual one and needs no record.
template <auto Device, auto Note, Mark Begins>
struct Recorded;

template <class Answer, class... Args, Answer (*Device)(Args...), auto Note, Mark Begins>
struct Recorded<Device, Note, Begins> {
    static constexpr bool kNoted = !std::is_null_pointer_v<decltype(Note)>;

    static Answer Call(Args... args) {
        done = call;
        Publish(Begins);
        ++call;
        if constexpr (std::is_void_v<Answer>) {
            Device(args...);
            Stamp();
            if constexpr (kNoted) Note(args...);
        } else {
            const Answer answer = Device(args...);
            Stamp();
            if constexpr (!kNoted) {
            } else if constexpr (std::is_invocable_v<decltype(Note), Answer, Args...>) {
                Note(answer, args...);
            } else {
                Note(answer);
            }
            return answer;
        }
    }
};

template <auto Device, auto Note = nullptr, Mark Begins = Mark::kCall>
constexpr auto kRecorded = &Recorded<Device, Note, Begins>::Call;

void FlipWhenTrue(bool answer) {
    if (answer) Put(kOtherAnswer);
}
void FlipWhenFalse(bool answer) {
    if (!answer) Put(kOtherAnswer);
}
void NoteKey(char key) { Put(kKey, static_cast<uint8_t>(key)); }
void NoteRunningTime(int64_t ns) { Put(kRunTime, ns); }
void NoteClock(uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& hundredths) {
    const int64_t now = ((hour * 60LL + minute) * 60 + second) * 100 + hundredths;
    if (now != deltas.clock) Put(kClock, now);
}
void NoteGraphics(int, int, std::string_view) {
    if (!GraphicsOpen()) Put(kOtherAnswer);
}
void NoteBytes(size_t got, DosFile&, void* buffer, size_t, CallSite) {
    Put(kBytes, 0, 0, static_cast<const uint8_t*>(buffer), got);
}

// Each page is written out as it is cleared.
void PageCleared() {
    Put(kPage, 0, ScreenHash());
    WriteOrGiveUp();
}

constexpr Tap kTap{
    kRecorded<&device::KeyPressed, &FlipWhenTrue, Mark::kPoll>,
    kRecorded<&device::ReadKey, &NoteKey, Mark::kWait>,
    kRecorded<&device::GetTime, &NoteClock>,
    kRecorded<&device::Delay, nullptr, Mark::kWait>,
    kRecorded<&device::RunningTimeNs, &NoteRunningTime>,
    kRecorded<&device::InitGraph, &NoteGraphics>,
    kRecorded<&device::Reset>,
    kRecorded<&device::OpenForWriting, &FlipWhenFalse>,
    kRecorded<&device::Create>,
    kRecorded<&device::Eof, &FlipWhenTrue>,
    kRecorded<&device::BlockReadSome, &NoteBytes>,
    kRecorded<&device::BlockWrite>,
    kRecorded<&device::Truncate>,
    kRecorded<&device::CommitFile>,
    kRecorded<&device::Close>,
    kRecorded<&host::WriteStdout>,
    &PageCleared,
};

// The stop: a runtime error, the exit code and the screen, then the file closes.
int Stopped(int code, bool runError) {
    if (runError) Put(kFail, code);
    Put(kEnd, code, ScreenHash());
    done = call;
    const Follower told = follower;
    Stop();
    if (told) told(nullptr, 0, done, Mark::kStop);
    return code;
}

// The timer chip's tick, counted on its way to the BIOS's handler.
void CountTick() {
    ++ticksSince;
    resident::PassTickOn();
}

}  // namespace

bool WriteAll(int to, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(to, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

int OpenTarget(const std::string& path, std::string& why) {
    const int to = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (to < 0) {
        why = errno == ELOOP ? "Is a symbolic link" : std::strerror(errno);
        return -1;
    }
    struct stat st {};
    uint8_t magic[sizeof kMagic] = {};
    if (::fstat(to, &st) != 0) why = std::strerror(errno);
    else if (!S_ISREG(st.st_mode)) why = "Not a regular file";
    else if (st.st_size > 0 && (::pread(to, magic, sizeof magic, 0) != static_cast<ssize_t>(sizeof magic) ||
                                std::memcmp(magic, kMagic, sizeof magic) != 0))
        why = "Not a replay, left as it is";
    else if (::ftruncate(to, 0) != 0) why = std::strerror(errno);
    if (why.empty()) return to;
    ::close(to);
    return -1;
}

void StartIfAsked(Follower follow) {
    const char* path = std::getenv("VUSK_RECORD");
    if ((path && *path) || follow) Start(path ? path : "", follow);
}

bool Start(const std::string& path, Follower follow) {
    recordPath = path;
    std::string why;
    int to = path.empty() ? -1 : OpenTarget(path, why);
    uint8_t header[300];
    const size_t size = EncodeHeader(header, sizeof header, chain);
    if (to >= 0 && !WriteAll(to, header, size)) why = std::strerror(errno);
    if (!why.empty()) {
        const std::string line = "vusk: cannot record the replay into " + path + ": " + why + "\n";
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
        if (to >= 0) ::close(to);
        // A network match goes on without the file.
        if (!follow) return false;
        to = -1;
    }
    fd = to;
    follower = follow;
    on = true;
    whole = static_cast<int64_t>(size);
    used = published = 4;
    done = 0;
    deltas = {};
    call = 0;
    lastFrame = 0;
    ticksSince = 0;
    startNs = host::MonotonicNs();
    struct sigaction action {};
    action.sa_handler = &OnFatalSignal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kFatalSignals); ++i) sigaction(kFatalSignals[i], &action, &savedActions[i]);
    resident::HookIn(kTap, &Stopped, &CountTick);
    return true;
}

void Stop() {
    if (!on.load()) return;
    WriteOrGiveUp();
    CloseRecording();
    follower = nullptr;
}

bool Recording() { return on.load(); }

}  // namespace recorder
