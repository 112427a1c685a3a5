// The headless host: no window, scripted keys, a virtual clock that moves
// only while the game waits, a log of the speaker and PNG shots of the screen.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace headless {

// Halt ends the program by throwing this, so a test regains control.
struct HaltException {
    int code;
};
// The game waits for a key that the script will never give.
struct ScriptExhausted : std::runtime_error {
    ScriptExhausted() : std::runtime_error("the game waits for a key beyond the end of the script") {}
};

inline constexpr int64_t kMs = 1'000'000;
inline constexpr int64_t kSecond = 1'000'000'000;

// Puts the whole PC back to its state at program start.
void Reset();

// Keys typed when the game is ready for them: each one enters the keyboard
// buffer once the buffer is empty.
void Type(std::string_view characters);
void TypeExtended(uint8_t scan);
// Keys typed at a virtual time (nanoseconds of the virtual clock); they enter
// the buffer at that time and are lost when it is full.
void TypeAt(int64_t atNs, uint8_t character, uint8_t scan = 0);
// Ctrl-Break (or a window close, or a signal) at the next wait.
void BreakAt(int64_t atNs);
size_t ScriptLeft();

// The virtual clock.
int64_t Now();
void SetTimeOfDay(int hour, int minute, int second, int hundredths);
// From now on the time of day is the local time (TZ) of this Unix time,
// moving on with the virtual clock, daylight-saving changes included.
void SetLocalClock(int64_t unixSeconds);
// Lets virtual time pass, firing timer ticks, as a wait of the game would.
void Advance(int64_t ns);
int64_t TimerTicksFired();

void SetDisplayAvailable(bool available);
bool DisplayOpen();

struct SpeakerEvent {
    int64_t timeNs;
    bool on;
    uint32_t divisor;
    double hz;
};
const std::vector<SpeakerEvent>& SpeakerLog();

// Everything the program wrote to standard output.
const std::string& ConsoleOutput();
// From now on every write to standard output fails and is lost, as on a
// full disk or a closed pipe.
void FailStdoutWrites(bool fail);

// Writes the framebuffer (or, after CloseGraph, the text screen) as PNG.
bool SavePng(const std::string& path);

}  // namespace headless
