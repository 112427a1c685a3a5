#include "record/player.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/host/host.hpp"
#include "platform/pc/calls.hpp"
#include "platform/pc/clock.hpp"
#include "platform/pc/graphics.hpp"
#include "platform/pc/keyboard.hpp"
#include "platform/pc/stop.hpp"
#include "platform/pc/timer.hpp"
#include "record/resident.hpp"
#include "record/screen_hash.hpp"

namespace player {

namespace {

using namespace tape;

constexpr int64_t kSecondNs = 1'000'000'000;
constexpr double kTickNs = 1e9 * kTickDivisor / kPitHz;

Source source = nullptr;
Options options;
bool playing = false;
// The record the game comes to next, read ahead from the source.
Record ahead;
bool haveAhead = false, sourceEnded = false;
// A live source said that no record belongs to a call up to this one.
uint64_t noneThrough = 0;
// The tape that Start(Tape) plays.
Tape held;
size_t heldAt = 0;
uint64_t call = 0;
int64_t frame = 0;
int64_t baseNs = 0;
double lastTickNs = -1e18;
// The clock's last recorded reading, split as GetTime gives it: the
// computers read it at every step.
struct ClockReading {
    uint16_t hour, minute, second, hundredths;
} clockRead{};
void SetClock(int64_t value) {
    clockRead = {static_cast<uint16_t>(value / 360000), static_cast<uint16_t>(value / 6000 % 60),
             static_cast<uint16_t>(value / 100 % 60), static_cast<uint16_t>(value % 100)};
}
int pictures = 0;
int differing = 0;
// Set while the tape's own tick runs; the host's ticks do nothing.
thread_local bool firing = false;

const char* KindName(Kind kind) {
    switch (kind) {
        case kFrames: return "time going on";
        case kTicks: return "timer ticks";
        case kOtherAnswer: return "another answer";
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

void Unhook() {
    resident::HookOut();
    playing = false;
}

int Ending(int code) { return options.ending ? options.ending(code) : code; }

void Report(const std::string& line) {
    if (options.report) options.report(line);
}

int64_t FrameNs(int64_t f) { return f * kSecondNs / kFramesPerSecond; }

// Where a line is: the game time, to find it in a video, and the call.
std::string Where() {
    char at[64];
    std::snprintf(at, sizeof at, " at %.2f s (call %llu)", static_cast<double>(FrameNs(frame)) / kSecondNs,
                  static_cast<unsigned long long>(call));
    return at;
}

int Verdict() {
    if (differing == 0) Report(options.name + ": " + std::to_string(pictures) + " pictures, all equal");
    else Report(options.name + ": " + std::to_string(differing) + " of " + std::to_string(pictures) + " pictures differ");
    return differing == 0 ? 0 : 1;
}

[[noreturn]] void Finish(const std::string& why, bool failed) {
    Report(options.name + ": " + why);
    const int code = Ending(Verdict() != 0 || failed ? 1 : 0);
    Unhook();
    Halt(code);
}

const Record* Next();

[[noreturn]] void OutOfStep(const char* game) {
    const Record* r = Next();
    std::string holds = r ? std::string(KindName(r->kind)) + " for call " + std::to_string(r->call) : "nothing more";
    Finish("out of step at call " + std::to_string(call) + ": the game " + game + ", the recording has " + holds,
           true);
}

// The record ahead; nullptr when there are no more or (live) none yet for this call.
const Record* Next() {
    if (!haveAhead && !sourceEnded && noneThrough < call) {
        switch (source(ahead, call)) {
            case Got::kRecord: haveAhead = true; break;
            case Got::kNoneUpTo: noneThrough = call; break;
            case Got::kEnd: sourceEnded = true; break;
        }
    }
    return haveAhead ? &ahead : nullptr;
}
// The record Next gave is played; it stays readable until Next is called again.
void Take() { haveAhead = false; }
const Record* NextAt(Kind kind) {
    const Record* r = Next();
    return r && r->call == call && r->kind == kind ? r : nullptr;
}

void TimeTo(double ns) {
    if (!options.live) host::WaitUntil(baseNs + static_cast<int64_t>(ns));
}

// The host's own ticks are dropped; the tape's run the BIOS's handler.
void OnTimerTick() {
    if (firing) resident::PassTickOn();
}

void FireTapeTick() {
    firing = true;
    FireTimerTick();
    firing = false;
}

// The call took the time up to frame `to`, with `fired` ticks in it.
void PlayTime(int64_t to, int64_t fired) {
    // Ticks keep their own even pace within the time the call took, so the
    // tune sounds as it did.
    const double from = static_cast<double>(FrameNs(frame)), until = static_cast<double>(FrameNs(to));
    for (int64_t i = 0; i < fired; ++i) {
        lastTickNs = std::clamp(lastTickNs + kTickNs, from, until);
        TimeTo(lastTickNs);
        FireTapeTick();
    }
    if (to > frame) {
        if (options.frames) options.frames(to - frame);
        frame = to;
        TimeTo(until);
    }
}

// The call finds a record of an earlier call, or the recording's end.
[[noreturn]] void Stray(const Record* r, const char* game) {
    if (r && r->kind == kSignal) {
        Finish("the recorded program died of signal " + std::to_string(r->value) + " after call " +
                   std::to_string(r->call),
               false);
    }
    if (!r) Finish("the recording stops at call " + std::to_string(call - 1) + ", before the program's end", true);
    OutOfStep(game);
}

[[noreturn]] void Broken() {
    // A live match is left as the window closes.
    if (options.live) Abandon(255);
    Finish("stopped at call " + std::to_string(call), true);
}

// A call begins: its time and ticks are taken from the tape and played;
// gives its answer, if the tape holds one, without taking it.
const Record* Step(const char* game) {
    ++call;
    const Record* r = Next();
    if (r ? r->call < call : sourceEnded) Stray(r, game);
    int64_t to = frame, fired = 0;
    for (; (r = Next()) && r->call == call && (r->kind == kFrames || r->kind == kTicks); Take()) {
        if (r->kind == kFrames) to += r->value;
        else fired += r->value;
    }
    // Most calls take no time and see no tick.
    if (to > frame || fired > 0) PlayTime(to, fired);
    if (!options.behind || !options.behind()) host::Poll();
    if (BreakRaised()) Broken();
    r = Next();
    if (!r || r->call != call || r->kind == kPage || r->kind == kEnd || r->kind == kSignal) return nullptr;
    return r;
}

// The answer must be one of these kinds (or none).
const Record* Expect(const Record* r, const char* game, std::initializer_list<Kind> kinds) {
    if (!r) return nullptr;
    for (Kind k : kinds)
        if (r->kind == k) return r;
    OutOfStep(game);
}

// A file call's answer; a recorded failure fails it here the same way.
const Record* FileAnswer(const char* game, CallSite site, std::initializer_list<Kind> kinds) {
    const Record* r = Step(game);
    if (r && r->kind == kFail) RunError(static_cast<int>(r->value), site);
    r = Expect(r, game, kinds);
    if (r) Take();
    return r;
}

// ---- The calls, answered ----

bool KeyPressed() {
    if (!Expect(Step("asks KeyPressed"), "asks KeyPressed", {kOtherAnswer})) return false;
    Take();
    return true;
}

char ReadKey() {
    if (const Record* r = Expect(Step("reads a key"), "reads a key", {kKey})) {
        Take();
        return static_cast<char>(r->value);
    }
    // No key: the program was broken off in this read.
    const Record* end = NextAt(kEnd);
    if (!end || end->value != 255) OutOfStep("reads a key");
    RaiseBreak();
    return device::ReadKey();
}

void GetTime(uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& hundredths) {
    if (const Record* r = Expect(Step("reads the clock"), "reads the clock", {kClock})) {
        SetClock(r->value);
        Take();
    }
    hour = clockRead.hour;
    minute = clockRead.minute;
    second = clockRead.second;
    hundredths = clockRead.hundredths;
}

void Delay(unsigned) { Expect(Step("waits"), "waits", {}); }

int64_t RunningTimeNs() {
    const Record* r = Expect(Step("asks the running time"), "asks the running time", {kRunTime});
    if (!r) OutOfStep("asks the running time");
    Take();
    return r->value;
}

void InitGraph(int driver, int mode, std::string_view) {
    const bool failed = Expect(Step("starts graphics"), "starts graphics", {kOtherAnswer}) != nullptr;
    if (failed) Take();
    device::InitGraph(driver, mode, options.driverDirectory);
    if (GraphicsOpen() == failed) {
        Finish(failed ? "graphics start here, but they did not when recorded"
                      : "graphics do not start (is EGAVGA.BGI beside the program?)",
               true);
    }
}

void Reset(DosFile& file, CallSite site) {
    FileAnswer("opens a file", site, {});
    file.fd = -1;
}

bool OpenForWriting(DosFile& file, CallSite site) {
    file.fd = -1;
    return FileAnswer("opens a file for writing", site, {kOtherAnswer}) == nullptr;
}

void Create(DosFile& file, CallSite site) {
    FileAnswer("makes a file", site, {});
    file.fd = -1;
}

bool Eof(DosFile&, CallSite site) { return FileAnswer("asks for a file's end", site, {kOtherAnswer}) != nullptr; }

size_t BlockReadSome(DosFile&, void* buffer, size_t count, CallSite site) {
    const Record* r = Step("reads a file");
    if (r && r->kind == kFail) RunError(static_cast<int>(r->value), site);
    if (!r || r->kind != kBytes || r->bytes.size() > count) OutOfStep("reads a file");
    Take();
    if (!r->bytes.empty()) std::memcpy(buffer, r->bytes.data(), r->bytes.size());
    return r->bytes.size();
}

void BlockWrite(DosFile&, const void*, size_t, CallSite site) { FileAnswer("writes a file", site, {}); }
void Truncate(DosFile&, CallSite site) { FileAnswer("cuts a file", site, {}); }
void CommitFile(DosFile&, CallSite site) { FileAnswer("commits a file", site, {}); }

void Close(DosFile& file, CallSite site) {
    FileAnswer("closes a file", site, {});
    file.fd = -1;
}

bool WriteStdout(std::string_view) {
    // A recorded failure is taken by the runtime error that follows.
    const Record* r = Step("writes to the console");
    return !Expect(r, "writes to the console", {kFail});
}

// Every page compares the screen it clears.
void Clearing() {
    const Record* r = NextAt(kPage);
    if (!r) OutOfStep("clears the screen");
    Take();
    ++pictures;
    const bool equal = r->hash == ScreenHash();
    if (!equal) ++differing;
    if (!equal && options.differs) {
        Unhook();
        options.differs(pictures, Where());
        Halt(1);
    }
    Report("picture " + std::to_string(pictures) + Where() + ": " + (equal ? "equal" : "DIFFERS"));
}

constexpr Tap kTap{
    &KeyPressed, &ReadKey, &GetTime,  &Delay,    &RunningTimeNs, &InitGraph, &Reset,       &OpenForWriting, &Create,
    &Eof,        &BlockReadSome,      &BlockWrite, &Truncate, &CommitFile,         &Close,     &WriteStdout, &Clearing,
};

// The stop: the recorded runtime error, exit code and screen; the verdict.
int Stopped(int code, bool runError) {
    if (runError) {
        const Record* r = NextAt(kFail);
        if (!r || r->value != code) OutOfStep(("stops with runtime error " + std::to_string(code)).c_str());
        Take();
    }
    const Record* r = NextAt(kEnd);
    if (!r) OutOfStep(("stops with exit code " + std::to_string(code)).c_str());
    Take();
    ++pictures;
    const bool equal = r->hash == ScreenHash() && r->value == code;
    if (!equal) ++differing;
    Report("the stop" + Where() + ", exit code " + std::to_string(code) + ": " +
           (equal            ? "equal"
            : r->value == code ? "DIFFERS"
                               : "DIFFERS (recorded exit code " + std::to_string(r->value) + ")"));
    const int verdict = Ending(Verdict());
    Unhook();
    return verdict;
}

Got FromHeld(Record& out, uint64_t) {
    if (heldAt == held.records.size()) return Got::kEnd;
    out = std::move(held.records[heldAt++]);
    return Got::kRecord;
}

}  // namespace

void Start(Tape played, Options playOptions) {
    held = std::move(played);
    heldAt = 0;
    Start(&FromHeld, std::move(playOptions));
}

void Start(Source from, Options playOptions) {
    source = from;
    options = std::move(playOptions);
    haveAhead = sourceEnded = false;
    noneThrough = 0;
    call = 0;
    frame = 0;
    lastTickNs = -1e18;
    SetClock(0);
    pictures = differing = 0;
    baseNs = host::MonotonicNs();
    playing = true;
    resident::HookIn(kTap, &Stopped, &OnTimerTick);
}

bool Playing() { return playing; }

void Abandon(int code) {
    code = Ending(code);
    Unhook();
    Halt(code);
}

}  // namespace player
