/*
 * Plays the host for tests, with a scripted keyboard and a clock that is only a number. The waits
 * and Advance move that clock through AdvanceTo, which fires the timer ticks on the way and lets
 * Release hand over script entries as they fall due. The host functions serve the game, while
 * those in headless set up the script, clock and faults and read the logs. All of it is shared
 * global state, so a test calls Reset to start afresh.
 */
#include <ctime>
#include <deque>

#include "platform/pc/clock.hpp"
#include "platform/pc/console.hpp"
#include "platform/host/host.hpp"
#include "platform/pc/graphics.hpp"
#include "platform/pc/heap.hpp"
#include "platform/headless/headless.hpp"
#include "platform/pc/keyboard.hpp"
#include "platform/pc/random.hpp"
#include "platform/pc/speaker.hpp"
#include "platform/pc/timer.hpp"

namespace {

struct ScriptEntry {
    int64_t at;  // -1: typed when the buffer is empty
    bool isBreak;
    uint8_t character;
    uint8_t scan;
};

constexpr int64_t kDay = 86'400 * headless::kSecond;
constexpr int64_t kDefaultTimeOfDay = 10 * 3600 * headless::kSecond;
// How long the game may wait for keys once the script has run dry.
constexpr int64_t kIdleLimit = 2 * headless::kSecond;

std::deque<ScriptEntry> script;
int64_t now = 0;
int64_t timeOfDayAtZero = kDefaultTimeOfDay;
bool localClock = false;
int64_t unixAtZero = 0;
int64_t idle = 0;
int64_t ticksFired = 0;
bool displayAvailable = true;
bool displayOpen = false;
std::vector<headless::SpeakerEvent> speakerLog;
std::string console;
bool stdoutFails = false;

// Ticks are numbered on the time of day, not from virtual time 0, so SetTimeOfDay also shifts when
// the next one falls. SetLocalClock does not.
int64_t TickIndex(int64_t t) { return TicksIn(timeOfDayAtZero + t); }
int64_t TickTime(int64_t index) { return TickBeginsNs(index) - timeOfDayAtZero; }

void Release() {
    while (!script.empty()) {
        const ScriptEntry& e = script.front();
        // The front entry holds back those behind it, even ones already due: the script is not
        // sorted by time. An untimed key waits for an empty buffer, so each pass lets in one at
        // most; a timed one goes in whatever the buffer holds.
        if (e.at >= 0 ? e.at > now : !KeyBufferEmpty()) return;
        if (e.isBreak) RaiseBreak();
        else PushKey(e.character, e.scan);
        script.pop_front();
        idle = 0;
    }
}

void AdvanceTo(int64_t target) {
    // The clock stops at each tick so that its handler sees the tick's own time. With ticks at 30
    // and 85 and a target of 100, now becomes 30, 85 and then 100. Keys due by a tick arrive
    // before it fires.
    for (int64_t next = TickTime(TickIndex(now) + 1); next <= target; next = TickTime(TickIndex(now) + 1)) {
        now = next;
        Release();
        ++ticksFired;
        FireTimerTick();
    }
    // A target already past leaves the clock where it is.
    now = std::max(now, target);
    Release();
}

bool InputWaiting() { return !KeyBufferEmpty() || BreakRaised(); }

}  // namespace

namespace host {

int64_t MonotonicNs() { return now; }
int64_t ElapsedNs() { return now; }
int64_t TimeOfDayNs() {
    if (localClock) {
        const int64_t t = unixAtZero + now;
        const time_t seconds = static_cast<time_t>(t / headless::kSecond);
        tm local{};
        // Worked out anew on each call, so a change of daylight saving shows as soon as the clock
        // passes it.
        localtime_r(&seconds, &local);
        return ((local.tm_hour * 60LL + local.tm_min) * 60 + local.tm_sec) * headless::kSecond + t % headless::kSecond;
    }
    // Wraps at midnight: a start at 23:00 plus two hours gives 1:00. The second modulo keeps a
    // negative sum within the day.
    return ((timeOfDayAtZero + now) % kDay + kDay) % kDay;
}

bool OpenDisplay() {
    displayOpen = displayAvailable;
    return displayOpen;
}
void CloseDisplay() { displayOpen = false; }

void Poll() { Release(); }

bool WaitForInput(int64_t deadline) {
    Release();
    if (InputWaiting()) return true;
    int64_t until = deadline;
    // With no input waiting, Release has already typed any untimed key at the front, so an entry
    // still there is timed. Waiting only up to it lets the game see it on time, and gives even a
    // wait without deadline an end.
    if (!script.empty() && script.front().at >= 0) until = std::min(until, std::max(script.front().at, now));
    // A wait with no end, and waits of more than kIdleLimit in all, beyond
    // the script's end: the test gives the game a key it never will.
    if (script.empty() && (until == kNoDeadline || (idle += std::max<int64_t>(until - now, 0)) > kIdleLimit)) {
        // Cleared so that a test that catches the exception can go on with a full allowance. Two
        // waits of 1.5 s add up to 3 s, so the second one throws.
        idle = 0;
        throw headless::ScriptExhausted();
    }
    AdvanceTo(until);
    return InputWaiting();
}

void WaitUntil(int64_t deadline) {
    // A plain delay shows that the game is not just waiting for keys, so the count starts again.
    idle = 0;
    AdvanceTo(deadline);
}

void SpeakerChanged() {
    const bool on = SpeakerOn();
    // While silent the divisor is logged as 0, so a change of pitch with the speaker off adds no
    // event.
    const uint32_t divisor = on ? SpeakerDivisor() : 0;
    if (!speakerLog.empty() && speakerLog.back().on == on && speakerLog.back().divisor == divisor) return;
    speakerLog.push_back({now, on, divisor, SpeakerHz()});
}

void StartTimerTicks() {}
void Shutdown() { displayOpen = false; }
// The exception unwinds the game's stack up to the test, and nothing after the call runs.
void Exit(int code) { throw headless::HaltException{code}; }
bool WriteStdout(std::string_view text) {
    if (stdoutFails) return false;
    console.append(text);
    return true;
}
bool StdoutIsTerminal() { return false; }

}  // namespace host

namespace headless {

void Reset() {
    script.clear();
    now = 0;
    timeOfDayAtZero = kDefaultTimeOfDay;
    // unixAtZero can keep its old value: it is read only while this flag is set.
    localClock = false;
    idle = 0;
    ticksFired = 0;
    displayAvailable = true;
    displayOpen = false;
    speakerLog.clear();
    console.clear();
    stdoutFails = false;
    ResetGraphics();
    ResetKeyboard();
    ResetClock();
    ResetSpeaker();
    RestoreTimerVector();
    SetRandSeed(0);
    ResetHeap();
    ResetConsole();
}

void Type(std::string_view characters) {
    for (char c : characters) script.push_back({-1, false, static_cast<uint8_t>(c), 0});
}
// Character 0 with a scan code marks an extended key; Type does the reverse and gives scan 0.
void TypeExtended(uint8_t scan) { script.push_back({-1, false, 0, scan}); }
void TypeAt(int64_t at, uint8_t character, uint8_t scan) { script.push_back({at, false, character, scan}); }
void BreakAt(int64_t at) { script.push_back({at, true, 0, 0}); }
size_t ScriptLeft() { return script.size(); }

int64_t Now() { return now; }
void SetTimeOfDay(int hour, int minute, int second, int hundredths) {
    const int64_t t = ((hour * 60LL + minute) * 60 + second) * kSecond + hundredths * (kSecond / 100);
    // Stored as the time at virtual 0: setting 12:00:00 when now is 5 s keeps 11:59:55.
    timeOfDayAtZero = t - now;
    localClock = false;
}
void SetLocalClock(int64_t unixSeconds) {
    unixAtZero = unixSeconds * kSecond - now;
    localClock = true;
}
void Advance(int64_t ns) { AdvanceTo(now + ns); }
int64_t TimerTicksFired() { return ticksFired; }

void SetDisplayAvailable(bool available) { displayAvailable = available; }
bool DisplayOpen() { return displayOpen; }
const std::vector<SpeakerEvent>& SpeakerLog() { return speakerLog; }
const std::string& ConsoleOutput() { return console; }
void FailStdoutWrites(bool fail) { stdoutFails = fail; }

}  // namespace headless
