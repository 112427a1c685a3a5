// The replay: while one records, every input that the platform hands the
// game is written down as it goes; while one plays, the same calls are
// answered from the file, so the game runs again exactly as it ran.
// The platform's calls hand over to the functions below only while `calls`
// is set: without a replay each costs one predictable branch.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "record/tape.hpp"
#include "platform/pc/stop.hpp"

struct DosFile;

namespace replay {

// Main thread: a replay records or plays (the stop, pictures, errors).
inline bool on = false;
// Main thread: input calls go through the replay. Off while the recorder
// makes the real call itself.
inline bool calls = false;
// Any thread: timer ticks go through the replay.
inline std::atomic<bool> ticks{false};

// Starts recording into the file that VUSK_RECORD names, when it is set.
void RecordIfAsked();
// False, with one line on standard error, when the file cannot be made.
bool StartRecording(const std::string& path);
// Writes what is waiting and closes the file (tests; the stop does it too).
void StopRecording();
bool Recording();
// For a signal handler about to end the process: writes what is waiting,
// with the signal as the program's end. Async-signal-safe.
void WriteOnSignal(int signal);

struct PlayOptions {
    // The name of the replay in the report lines.
    std::string name;
    // One line per picture compared, and the verdict. Required.
    void (*report)(std::string_view line) = nullptr;
    // The screen as it is stands for this many more frames of 1/70 s.
    void (*frames)(int64_t count) = nullptr;
    // Where the driver file lies: the player's own, not the game's directory.
    std::string driverDirectory;
};
// From now on the game's inputs come from the replay. At its end (the
// recorded stop, or out of step) the program halts with 0 when every
// picture was equal, else 1.
void StartPlaying(Replay replay, PlayOptions options);
bool Playing();
// Game time while playing, nanoseconds from the start.
int64_t PlayTimeNs();

// The calls that hand over (keyboard, clock, graphics, files, console).
bool KeyPressed();
char ReadKey();
void GetTime(uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& hundredths);
void Delay(unsigned ms);
int64_t RunningTimeNs();
void InitGraph(int driver, int mode, std::string_view path);
void Reset(DosFile& file, CallSite site);
bool OpenForWriting(DosFile& file, CallSite site);
void Create(DosFile& file, CallSite site);
bool Eof(DosFile& file, CallSite site);
size_t BlockReadSome(DosFile& file, void* buffer, size_t count, CallSite site);
void BlockWrite(DosFile& file, const void* buffer, size_t count, CallSite site);
void Truncate(DosFile& file, CallSite site);
void Flush(DosFile& file, CallSite site);
void Close(DosFile& file, CallSite site);
bool WriteStdout(std::string_view text);

// Notices while `on`: the screen is about to be cleared; the program stops
// (returns the exit code to end with); a runtime error stops it.
void ScreenCleared();
int Stopping(int code);
void RunErrorCame(int code);
// While `ticks`: a timer tick is about to run; false when it must not.
bool TickCame();

}  // namespace replay
