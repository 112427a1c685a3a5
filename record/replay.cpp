/*
 * Records a run of the game as numbered calls with their answers, and plays such a tape back by
 * giving the same answers at the same call numbers. When recording, a call goes Begin, the real
 * device under RealCall, Stamp, then Put for an answer that differs from the usual one; Put
 * gathers records in a static block that WriteBlock seals and writes. When playing, Step takes the
 * time and ticks of the call, and the call then takes its answer at the cursor. Both modes share
 * the switches on, calls and ticks, and an open fd tells recording from playing.
 */
#include "record/replay.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/pc/clock.hpp"
#include "platform/pc/console.hpp"
#include "platform/pc/dos_file.hpp"
#include "platform/host/host.hpp"
#include "platform/pc/graphics.hpp"
#include "platform/pc/keyboard.hpp"
#include "platform/pc/timer.hpp"
#include "record/screen_hash.hpp"

namespace replay {

namespace {

constexpr int64_t kSecondNs = 1'000'000'000;
// One timer tick in nanoseconds: the chip's input clock divided by kTickDivisor gives the tick
// rate, and this is its inverse.
constexpr double kTickNs = 1e9 * kTickDivisor / kPitHz;

// Turns the input calls off while the recorder makes the real one.
struct RealCall {
    RealCall() { calls = false; }
    // Goes back to the value of on, not to true, so a recording or a play that has ended leaves
    // the calls off.
    ~RealCall() { calls = on; }
    RealCall(const RealCall&) = delete;
    RealCall& operator=(const RealCall&) = delete;
};

void Off() {
    on = calls = false;
    ticks = false;
}

// ---- Recording ----

// One block in the making: its length, then whole records, then room for
// its checksum. Static, so that a signal handler can write it out.
constexpr size_t kBufferSize = kMaxBlock + 4 + 4;
// Well below the buffer's size, so a block goes out soon after it passes 64 KiB, while one large
// read may still make a longer block.
constexpr size_t kFlushAt = 64 * 1024;
uint8_t block[kBufferSize];
// The end of the records in block. It starts at 4 because the first four bytes are kept for the
// length, so 4 means an empty block.
std::atomic<size_t> used{4};
// Set while WriteBlock works, so that a signal arriving then does not start on the same block
// again.
std::atomic<bool> writing{false};
std::atomic<int> fd{-1};
// The file's length up to its last whole block.
std::atomic<int64_t> whole{0};
// The checksum of the last block written. It seeds that of the next one, so the blocks check out
// only in their order.
uint32_t chain = 0;
// What EncodeRecord carries from one record to the next. It must start afresh with each recording.
DeltaState deltas;
uint64_t recordCall = 0;
int64_t startNs = 0;
int64_t lastFrame = 0;
// Ticks counted by TickCame that no call has noted yet; Stamp takes them and sets zero in one
// step, so a tick arriving just then is neither lost nor counted twice.
std::atomic<int64_t> ticksSince{0};
std::string recordPath;

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// The handlers found at the start, one for each entry of kFatalSignals and in the same order.
struct sigaction savedActions[sizeof kFatalSignals / sizeof *kFatalSignals];

// Goes on after a short write from where it ended and repeats a write that a signal broke off. A
// write that takes nothing counts as failed, else the loop could spin for good.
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

// Async-signal-safe: only the static block, CRC arithmetic and write().
bool WriteBlock() {
    const size_t end = used.load();
    const int to = fd.load();
    // Nothing waiting, or no file: both count as success, so callers need not ask first.
    if (end == 4 || to < 0) return true;
    if (writing.exchange(true)) return true;
    // The length leaves out its own four bytes and is stored low byte first. With used at 304 it
    // is 300, stored as 2C 01 00 00; the checksum covers all 304 bytes, goes in at 304 to 307, and
    // 308 bytes are written.
    const uint32_t length = static_cast<uint32_t>(end - 4);
    for (int i = 0; i < 4; ++i) block[i] = static_cast<uint8_t>(length >> (8 * i));
    const uint32_t crc = Crc32(chain, block, end);
    for (int i = 0; i < 4; ++i) block[end + i] = static_cast<uint8_t>(crc >> (8 * i));
    const bool ok = WriteAll(to, block, end + 4);
    if (ok) {
        chain = crc;
        used = 4;
        whole += static_cast<int64_t>(end + 4);
    } else {
        // A block half written is cut off again: the file stays a replay.
        const int error = errno;
        // The cut may change errno, which Flush still needs for its message, so it is kept around
        // the call.
        [[maybe_unused]] const int cut = ::ftruncate(to, whole.load());
        errno = error;
    }
    writing = false;
    return ok;
}

void RestoreSignals() {
    for (size_t i = 0; i < std::size(kFatalSignals); ++i) sigaction(kFatalSignals[i], &savedActions[i], nullptr);
}

void CloseRecording() {
    // The descriptor is taken out of fd before it is closed, so a fatal signal in between finds -1
    // and does not write to a closed file. A second call finds -1 too and closes nothing.
    const int was = fd.exchange(-1);
    if (was >= 0) ::close(was);
    RestoreSignals();
    Off();
}

// A recording that cannot go on ends with one line; the game plays on.
void GiveUp(const char* why) {
    std::string line = "vusk: recording the replay into " + recordPath + " stopped: " + why + "\n";
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
    // Drops the records still waiting; they have no file to go to.
    used = 4;
    CloseRecording();
}

// False means that the recording is over and its file closed, so the caller must not add to the
// block.
bool Flush() {
    if (WriteBlock()) return true;
    GiveUp(std::strerror(errno));
    return false;
}

// Adds one record under the number of the last call begun. Does nothing without an open file, so
// the notices may call it at any time.
void Put(Kind kind, int64_t value = 0, uint64_t hash = 0, const uint8_t* bytes = nullptr, size_t count = 0) {
    if (fd.load() < 0) return;
    // Such a record would not fit even into an empty block, so writing out the current one would
    // not help.
    if (count > kMaxBlock - kMaxRecord) {
        GiveUp("a read too large to record");
        return;
    }
    // Room is reckoned with the largest record head plus the bytes, before encoding, so
    // EncodeRecord cannot run past the block. The 4 is the length field, which used counts as
    // well.
    if (used.load() + kMaxRecord + count > kMaxBlock + 4 && !Flush()) return;
    const size_t at = used.load();
    const size_t n = EncodeRecord(block + at, {recordCall, kind, value, hash, bytes, count}, deltas);
    // Moves only after the record is complete, so the bytes below used are whole records whenever
    // a signal looks at them.
    used = at + n;
    if (used.load() > kFlushAt) Flush();
}

// A call begins: it gets the next number.
void Begin() { ++recordCall; }

// A call returned: the time and the ticks since the previous one.
void Stamp() {
    const int64_t ns = host::MonotonicNs() - startNs;
    // Whole seconds and the rest are converted apart, which keeps the products small and loses no
    // fraction between them. At 70 frames a second, 2.5 s gives 140 + 35 = 175.
    const int64_t frame = ns / kSecondNs * kFramesPerSecond + ns % kSecondNs * kFramesPerSecond / kSecondNs;
    // Goes down as the step from the last frame noted, and not at all within the same frame.
    if (frame > lastFrame) Put(kFrames, frame - lastFrame);
    lastFrame = std::max(frame, lastFrame);
    if (const int64_t n = ticksSince.exchange(0); n > 0) Put(kTicks, n);
}

// The signal is blocked while its handler runs, so the one raised here waits until the return and
// then meets the restored action. Restoring must come first, or this handler would be entered
// again.
void OnFatalSignal(int signal) {
    WriteOnSignal(signal);
    RestoreSignals();
    raise(signal);
}

// ---- Playing ----

Replay tape;
PlayOptions options;
// The first record not taken yet. Each record must be taken by the call or notice it belongs to,
// or the next Step finds it left over and ends the play.
size_t cursor = 0;
uint64_t playCall = 0;
// The recorded time reached so far, in frames since the start; baseNs is the host's time at frame
// 0.
int64_t frame = 0;
int64_t baseNs = 0;
// So far in the past that the first tick is brought up to the start of its call's time.
double lastTickNs = -1e18;
// Kept between calls, since a reading equal to the last one has no record.
int64_t clockValue = 0;
int pictures = 0;
int differing = 0;
// True around FireTimerTick, for TickCame. Being one per thread, it stays false for a tick that
// comes on another thread at the same moment.
thread_local bool firing = false;

const char* KindName(Kind kind) {
    switch (kind) {
        case kFrames: return "time going on";
        case kTicks: return "timer ticks";
        case kFlip: return "another answer";
        case kKey: return "a key";
        case kClock: return "a clock reading";
        case kRunTime: return "a running time";
        case kBytes: return "bytes read";
        case kFail: return "a runtime error";
        case kPage: return "a picture";
        case kEnd: return "the program's stop";
        case kSignal: return "a fatal signal";
        case kKinds: break;
    }
    return "?";
}

void Report(const std::string& line) {
    if (options.report) options.report(line);
}

int64_t FrameNs(int64_t f) { return f * kSecondNs / kFramesPerSecond; }

// Where a line is: the game time, to find it in a video, and the call.
std::string Where() {
    char at[64];
    std::snprintf(at, sizeof at, " at %.2f s (call %llu)", static_cast<double>(FrameNs(frame)) / kSecondNs,
                  static_cast<unsigned long long>(playCall));
    return at;
}

// Reports the tally and gives the exit code: 0 when no picture differed, else 1.
int Verdict() {
    if (differing == 0) Report(options.name + ": " + std::to_string(pictures) + " pictures, all equal");
    else Report(options.name + ": " + std::to_string(differing) + " of " + std::to_string(pictures) + " pictures differ");
    return differing == 0 ? 0 : 1;
}

// Ends the play before the game's own stop. The verdict is asked first so that its line is
// reported even when failed is set; Off comes before Halt so that nothing on the way out is
// answered from the tape.
[[noreturn]] void Finish(const std::string& why, bool failed) {
    Report(options.name + ": " + why);
    const int code = Verdict() != 0 || failed ? 1 : 0;
    Off();
    Halt(code);
}

// The game and the tape disagree on what happens at this call. No later answer could be matched,
// so the play ends here with code 1.
[[noreturn]] void OutOfStep(const char* game) {
    std::string holds = cursor < tape.records.size()
                            ? std::string(KindName(tape.records[cursor].kind)) + " for call " +
                                  std::to_string(tape.records[cursor].call)
                            : "nothing more";
    Finish("out of step at call " + std::to_string(playCall) + ": the game " + game + ", the recording has " + holds,
           true);
}

const Record* Next() { return cursor < tape.records.size() ? &tape.records[cursor] : nullptr; }
// The next record if it is of this kind and belongs to the current call. It is not taken; the
// caller moves the cursor.
const Record* NextAt(Kind kind) {
    const Record* r = Next();
    return r && r->call == playCall && r->kind == kind ? r : nullptr;
}

void TimeTo(double ns) { host::WaitUntil(baseNs + static_cast<int64_t>(ns)); }

// A call begins: its time and ticks are taken from the tape and played;
// gives its answer, if the tape holds one, without taking it.
const Record* Step(const char* game) {
    ++playCall;
    const Record* r = Next();
    // Must come before the check for leftover records, which this one would also fail. A signal
    // noted during call 12 shows at the start of call 13; until then call 12 is played as one
    // without an answer.
    if (r && r->kind == kSignal && r->call < playCall) {
        Finish("the recorded program died of signal " + std::to_string(r->value) + " after call " +
                   std::to_string(r->call),
               false);
    }
    if (!r) {
        Finish("the recording stops at call " + std::to_string(playCall - 1) + ", before the program's end", true);
    }
    // A record of an earlier call was not taken: the recorded game got an answer there that this
    // one did not ask for. A record of a later call is no error and means the usual answer here.
    if (r && r->call < playCall) OutOfStep(game);
    int64_t to = frame, fired = 0;
    for (; (r = Next()) && r->call == playCall && (r->kind == kFrames || r->kind == kTicks); ++cursor) {
        if (r->kind == kFrames) to += r->value;
        else fired += r->value;
    }
    // Ticks keep their own even pace within the time the call took, so the
    // tune sounds as it did.
    const double from = static_cast<double>(FrameNs(frame)), until = static_cast<double>(FrameNs(to));
    for (int64_t i = 0; i < fired; ++i) {
        // With ticks 20 ms apart and a call lasting from 0 to 100 ms, the first three ticks fall
        // at 0, 20 and 40 ms. One that would fall after 100 ms is fired at 100 ms, and one due
        // before the call began is fired at its start.
        lastTickNs = std::clamp(lastTickNs + kTickNs, from, until);
        TimeTo(lastTickNs);
        firing = true;
        FireTimerTick();
        firing = false;
    }
    // The rest of the recorded time is waited out after the ticks, so the answer comes no earlier
    // than it did.
    if (to > frame) {
        if (options.frames) options.frames(to - frame);
        frame = to;
        TimeTo(until);
    }
    host::Poll();
    if (BreakRaised()) Finish("stopped at call " + std::to_string(playCall), true);
    r = Next();
    // Pictures, the stop and a signal come after the call and are no answer to it. They stay at
    // the cursor for ScreenCleared, Stopping or the next Step.
    if (!r || r->call != playCall || r->kind == kPage || r->kind == kEnd || r->kind == kSignal) return nullptr;
    return r;
}

// The answer must be one of these kinds (or none).
const Record* Expect(const Record* r, const char* game, std::initializer_list<Kind> kinds) {
    // No record means the usual answer, which fits any call. With an empty list of kinds any
    // answer at all is out of step.
    if (!r) return nullptr;
    for (Kind k : kinds)
        if (r->kind == k) return r;
    OutOfStep(game);
}

// A file call's answer; a recorded failure fails it here the same way.
const Record* FileAnswer(const char* game, CallSite site, std::initializer_list<Kind> kinds) {
    const Record* r = Step(game);
    // The record stays at the cursor, because RunErrorCame checks its code and takes it.
    if (r && r->kind == kFail) RunError(static_cast<int>(r->value), site);
    r = Expect(r, game, kinds);
    if (r) ++cursor;
    return r;
}

}  // namespace

// ---- Recording ----

void RecordIfAsked() {
    const char* path = std::getenv("VUSK_RECORD");
    if (path && *path) StartRecording(path);
}

bool StartRecording(const std::string& path) {
    recordPath = path;
    const int to = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    uint8_t header[300];
    const size_t size = EncodeHeader(header, sizeof header, chain);
    if (to < 0 || !WriteAll(to, header, size)) {
        const std::string line = "vusk: cannot record the replay into " + path + ": " + std::strerror(errno) + "\n";
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
        if (to >= 0) ::close(to);
        return false;
    }
    fd = to;
    // The header counts as whole, so a first block that fails is cut back to it.
    whole = static_cast<int64_t>(size);
    used = 4;
    deltas = {};
    recordCall = 0;
    lastFrame = 0;
    ticksSince = 0;
    startNs = host::MonotonicNs();
    struct sigaction action {};
    action.sa_handler = &OnFatalSignal;
    sigemptyset(&action.sa_mask);
    // The handlers go in after the block, the file and the counters are set, since OnFatalSignal
    // uses them at once.
    for (size_t i = 0; i < std::size(kFatalSignals); ++i) sigaction(kFatalSignals[i], &action, &savedActions[i]);
    on = calls = true;
    ticks = true;
    return true;
}

void StopRecording() {
    if (fd.load() < 0) return;
    // When Flush fails, GiveUp has closed the recording already.
    if (Flush()) CloseRecording();
}

bool Recording() { return fd.load() >= 0; }

void WriteOnSignal(int signal) {
    // Gives up the record when a block is being written, as its bytes and length are in use then.
    // The next check does the same when the block lacks room, since flushing first is not done
    // here.
    if (fd.load() < 0 || writing.load()) return;
    const size_t at = used.load();
    if (at + kMaxRecord > kMaxBlock + 4) return;
    used = at + EncodeRecord(block + at, {recordCall, kSignal, signal, 0, nullptr, 0}, deltas);
    WriteBlock();
}

// ---- Playing ----

void StartPlaying(Replay replay, PlayOptions playOptions) {
    tape = std::move(replay);
    options = std::move(playOptions);
    cursor = 0;
    playCall = 0;
    frame = 0;
    lastTickNs = -1e18;
    clockValue = 0;
    pictures = differing = 0;
    baseNs = host::MonotonicNs();
    on = calls = true;
    ticks = true;
}

// Recording sets on as well; only the missing file tells a play from it.
bool Playing() { return on && fd.load() < 0; }
int64_t PlayTimeNs() { return FrameNs(frame); }

// ---- The calls ----

bool KeyPressed() {
    if (Playing()) {
        // False is the usual answer and has no record; a kFlip record stands for true.
        if (!Expect(Step("asks KeyPressed"), "asks KeyPressed", {kFlip})) return false;
        ++cursor;
        return true;
    }
    Begin();
    bool pressed;
    {
        RealCall real;
        pressed = ::KeyPressed();
    }
    Stamp();
    if (pressed) Put(kFlip);
    return pressed;
}

char ReadKey() {
    if (Playing()) {
        if (const Record* r = Expect(Step("reads a key"), "reads a key", {kKey})) {
            ++cursor;
            return static_cast<char>(r->value);
        }
        // No key: the program was broken off in this read.
        const Record* end = NextAt(kEnd);
        // The stop must belong to this very call and carry exit code 255; with anything else the
        // missing key is a mismatch.
        if (!end || end->value != 255) OutOfStep("reads a key");
        // Raised before the real ReadKey is called, so that it finds the break already there.
        RaiseBreak();
        RealCall real;
        return ::ReadKey();
    }
    Begin();
    char key;
    {
        RealCall real;
        key = ::ReadKey();
    }
    Stamp();
    Put(kKey, static_cast<uint8_t>(key));
    return key;
}

void GetTime(uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& hundredths) {
    if (Playing()) {
        if (const Record* r = Expect(Step("reads the clock"), "reads the clock", {kClock})) {
            clockValue = r->value;
            ++cursor;
        }
        // Takes the hundredths since midnight apart again. 12:34:56.78 is recorded as 4529678:
        // 4529678 / 360000 = 12, / 6000 = 754 and 754 % 60 = 34, / 100 = 45296 and 45296 % 60 =
        // 56, and the rest is 78.
        hour = static_cast<uint16_t>(clockValue / 360000);
        minute = static_cast<uint16_t>(clockValue / 6000 % 60);
        second = static_cast<uint16_t>(clockValue / 100 % 60);
        hundredths = static_cast<uint16_t>(clockValue % 100);
        return;
    }
    Begin();
    {
        RealCall real;
        ::GetTime(hour, minute, second, hundredths);
    }
    Stamp();
    const int64_t now = ((hour * 60LL + minute) * 60 + second) * 100 + hundredths;
    // An unchanged reading is left out; the player then repeats its last clockValue.
    if (now != deltas.clock) Put(kClock, now);
}

void Delay(unsigned ms) {
    if (Playing()) {
        // Step has waited the recorded time of this call by now, so ms is not used.
        Expect(Step("waits"), "waits", {});
        return;
    }
    Begin();
    {
        RealCall real;
        ::Delay(ms);
    }
    Stamp();
}

int64_t RunningTimeNs() {
    if (Playing()) {
        const Record* r = Expect(Step("asks the running time"), "asks the running time", {kRunTime});
        // The recorder notes a running time at each such call, so here a missing record is a
        // mismatch and not the usual answer.
        if (!r) OutOfStep("asks the running time");
        ++cursor;
        return r->value;
    }
    Begin();
    int64_t ns;
    {
        RealCall real;
        ns = ::RunningTimeNs();
    }
    Stamp();
    Put(kRunTime, ns);
    return ns;
}

void InitGraph(int driver, int mode, std::string_view path) {
    if (Playing()) {
        // The flip stands for graphics that did not open. The real InitGraph is called in either
        // case, as the pictures compared later come from the real screen, but with the player's
        // own driver directory in place of the game's path.
        const bool failed = Expect(Step("starts graphics"), "starts graphics", {kFlip}) != nullptr;
        if (failed) ++cursor;
        {
            RealCall real;
            ::InitGraph(driver, mode, options.driverDirectory);
        }
        // The two are equal exactly when this start went otherwise than the recorded one: open
        // here but failed then, or the reverse.
        if (GraphicsOpen() == failed) {
            Finish(failed ? "graphics start here, but they did not when recorded"
                          : "graphics do not start (is EGAVGA.BGI beside the program?)",
                   true);
        }
        return;
    }
    Begin();
    {
        RealCall real;
        ::InitGraph(driver, mode, path);
    }
    Stamp();
    if (!GraphicsOpen()) Put(kFlip);
}

void Reset(DosFile& file, CallSite site) {
    if (Playing()) {
        FileAnswer("opens a file", site, {});
        // Playing opens no file; the later file calls are answered from the tape.
        file.fd = -1;
        return;
    }
    Begin();
    {
        RealCall real;
        ::Reset(file, site);
    }
    Stamp();
}

bool OpenForWriting(DosFile& file, CallSite site) {
    if (Playing()) {
        file.fd = -1;
        // The flip means that the file was not opened, so no record gives true.
        return FileAnswer("opens a file for writing", site, {kFlip}) == nullptr;
    }
    Begin();
    bool opened;
    {
        RealCall real;
        opened = ::OpenForWriting(file, site);
    }
    Stamp();
    if (!opened) Put(kFlip);
    return opened;
}

void Create(DosFile& file, CallSite site) {
    if (Playing()) {
        FileAnswer("makes a file", site, {});
        file.fd = -1;
        return;
    }
    Begin();
    {
        RealCall real;
        ::Create(file, site);
    }
    Stamp();
}

bool Eof(DosFile& file, CallSite site) {
    if (Playing()) return FileAnswer("asks for a file's end", site, {kFlip}) != nullptr;
    Begin();
    bool end;
    {
        RealCall real;
        end = ::Eof(file, site);
    }
    Stamp();
    if (end) Put(kFlip);
    return end;
}

size_t BlockReadSome(DosFile& file, void* buffer, size_t count, CallSite site) {
    if (Playing()) {
        const Record* r = Step("reads a file");
        if (r && r->kind == kFail) RunError(static_cast<int>(r->value), site);
        // A read has a record even when it got nothing, so none is a mismatch. More bytes than
        // count would overrun the game's buffer.
        if (!r || r->kind != kBytes || r->bytes.size() > count) OutOfStep("reads a file");
        ++cursor;
        // r points into the tape, which does not change, so it holds after the cursor has moved
        // on. An empty read is skipped because its data pointer may be null.
        if (!r->bytes.empty()) std::memcpy(buffer, r->bytes.data(), r->bytes.size());
        return r->bytes.size();
    }
    Begin();
    size_t got;
    {
        RealCall real;
        got = ::BlockReadSome(file, buffer, count, site);
    }
    Stamp();
    Put(kBytes, 0, 0, static_cast<const uint8_t*>(buffer), got);
    return got;
}

void BlockWrite(DosFile& file, const void* buffer, size_t count, CallSite site) {
    if (Playing()) {
        FileAnswer("writes a file", site, {});
        return;
    }
    Begin();
    {
        RealCall real;
        ::BlockWrite(file, buffer, count, site);
    }
    Stamp();
}

void Truncate(DosFile& file, CallSite site) {
    if (Playing()) {
        FileAnswer("cuts a file", site, {});
        return;
    }
    Begin();
    {
        RealCall real;
        ::Truncate(file, site);
    }
    Stamp();
}

void Flush(DosFile& file, CallSite site) {
    if (Playing()) {
        FileAnswer("flushes a file", site, {});
        return;
    }
    Begin();
    {
        RealCall real;
        ::Flush(file, site);
    }
    Stamp();
}

void Close(DosFile& file, CallSite site) {
    if (Playing()) {
        FileAnswer("closes a file", site, {});
        file.fd = -1;
        return;
    }
    Begin();
    {
        RealCall real;
        ::Close(file, site);
    }
    Stamp();
}

bool WriteStdout(std::string_view text) {
    if (Playing()) {
        // A recorded failure is taken by the runtime error that follows.
        const Record* r = Step("writes to the console");
        return !Expect(r, "writes to the console", {kFail});
    }
    Begin();
    bool written;
    {
        RealCall real;
        written = host::WriteStdout(text);
    }
    Stamp();
    // A failed write puts no record here; RunErrorCame notes it when the runtime error follows.
    return written;
}

// ---- Notices ----

void ScreenCleared() {
    if (Playing()) {
        // The picture carries the number of the last call begun, as clearing the screen is not
        // counted as a call itself.
        const Record* r = NextAt(kPage);
        if (!r) OutOfStep("clears the screen");
        ++cursor;
        ++pictures;
        const bool equal = r->hash == ScreenHash();
        // A picture that differs is counted and the play goes on, so the report covers the later
        // ones too.
        if (!equal) ++differing;
        Report("picture " + std::to_string(pictures) + Where() + ": " + (equal ? "equal" : "DIFFERS"));
        return;
    }
    Put(kPage, 0, ScreenHash());
    // Written out at each page, so a program that dies later leaves the file whole up to its last
    // page.
    Flush();
}

int Stopping(int code) {
    if (Playing()) {
        const Record* r = NextAt(kEnd);
        if (!r) OutOfStep(("stops with exit code " + std::to_string(code)).c_str());
        ++cursor;
        ++pictures;
        // The last picture counts as equal only if the exit code agrees too.
        const bool equal = r->hash == ScreenHash() && r->value == code;
        if (!equal) ++differing;
        Report("the stop" + Where() + ", exit code " + std::to_string(code) + ": " +
               (equal ? "equal" : r->value == code ? "DIFFERS" : "DIFFERS (recorded exit code " +
                                                                     std::to_string(r->value) + ")"));
        const int verdict = Verdict();
        Off();
        // While playing, the verdict takes the place of the game's own exit code.
        return verdict;
    }
    Put(kEnd, code, ScreenHash());
    StopRecording();
    return code;
}

void RunErrorCame(int code) {
    if (Playing()) {
        const Record* r = NextAt(kFail);
        // The error must come at the recorded call and with the same code. This takes the record
        // that FileAnswer, BlockReadSome and WriteStdout leave at the cursor.
        if (!r || r->value != code) OutOfStep(("stops with runtime error " + std::to_string(code)).c_str());
        ++cursor;
        return;
    }
    Put(kFail, code);
}

bool TickCame() {
    if (Recording()) {
        // Only counted here; the next Stamp puts the sum down under its call.
        ++ticksSince;
        return true;
    }
    // Playing: only the ticks of the tape run, never the driver's own.
    return firing;
}

}  // namespace replay
