// What a host gives the PC: a display, input, a clock and sound.
// Implemented once per host: platform/sdl/ serves players, platform/web/
// the page, platform/headless/ the tests and vusk-replay's --fast.
#pragma once
#include <cstdint>
#include <limits>

namespace host {

// Monotonic time in nanoseconds; only differences matter. It stands still
// while the machine is suspended, so waits and ticks do not rush to catch up.
int64_t MonotonicNs();
// Like MonotonicNs, but going on while the machine is suspended: the time a
// program has run. Neither is moved by setting the time of day.
int64_t ElapsedNs();
// Local time of day, nanoseconds since midnight.
int64_t TimeOfDayNs();

// Opens the window (or its stand-in). False when there is no display.
bool OpenDisplay();
void CloseDisplay();

// Handles waiting input without waiting; shows the screen if it changed.
void Poll();
// Waits until input arrives (a key or a break into the keyboard buffer, a
// window event, a signal) or the deadline passes, showing the screen
// meanwhile; kNoDeadline waits for input alone. A host that cannot be woken
// by every input looks again in slices of its own. True when input came.
// When a wait may sleep is the idle rule's (platform/pc/idle.hpp).
inline constexpr int64_t kNoDeadline = std::numeric_limits<int64_t>::max();
bool WaitForInput(int64_t deadlineNs);
// Waits until the deadline, keeping the window alive and taking keys.
void WaitUntil(int64_t deadlineNs);

// The speaker's state changed (see speaker.hpp for the state).
void SpeakerChanged();
// A handler other than the start-up one was put on the timer vector:
// from now on the timer tick must fire (see timer.hpp).
void StartTimerTicks();

// Closes audio and takes the window off the screen; last step of every
// stop, after which the process end removes the window. CloseDisplay
// closes it for good.
void Shutdown();
// Ends the process with the exit code.
[[noreturn]] void Exit(int code);

}  // namespace host

#include <string_view>
namespace host {
// Standard output (UTF-8), and whether it is a terminal. False when the
// text could not all be written (a full disk, a closed pipe).
bool WriteStdout(std::string_view text);
bool StdoutIsTerminal();
}  // namespace host
