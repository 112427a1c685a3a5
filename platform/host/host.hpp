// What a host gives the PC: a display, input, a clock and sound.
// Implemented once per host: platform/sdl/ serves players, platform/web/
// the page, platform/headless/ the tests and vusk-replay's --fast.
#pragma once
#include <cstdint>

namespace host {

// Monotonic time in nanoseconds; only differences matter.
int64_t MonotonicNs();
// Local time of day, nanoseconds since midnight.
int64_t TimeOfDayNs();

// Opens the window (or its stand-in). False when there is no display.
bool OpenDisplay();
void CloseDisplay();

// Handles waiting input without waiting; shows the screen if it changed.
void Poll();
// Waits until an input event arrives or the deadline passes, showing the
// screen meanwhile. Returns true when input arrived.
bool WaitForInput(int64_t deadlineNs);
// The same for a program with nothing to do but wait for input, its screen
// drawn: a driver whose waits wake for every event and signal waits until
// the input comes; others return by capNs.
bool WaitIdle(int64_t capNs);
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
