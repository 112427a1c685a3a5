// What the files of the web host share among themselves. The page's
// JavaScript lives beside the C++ of each device (EM_JS), so one file is one
// device on both sides.
#pragma once
#include <cstdint>

namespace web {

inline constexpr int64_t kMs = 1'000'000;

// web_worker.cpp
// The game runs in a worker (the page is cross-origin isolated).
bool InWorker();
// Its waits may block: in a worker, while no save needs its task loop.
bool Blocking();
// Takes the keys, pads and audio start the page wrote, and in a wait tops
// up audio (between waits the game's own time is left alone).
void TakePageNews(bool waiting);
// Blocks until the milliseconds have passed or news came; true when they passed.
bool Block(double ms);

// web_clock.cpp
// Gives the browser its turn until the time, or until a key or a break comes
// when wakeOnInput; the page stays alive, and idles, meanwhile. Timer ticks
// that fall due meanwhile are fired.
void SleepUntil(int64_t monotonicNs, bool wakeOnInput);
// Lets the browser have a turn when the program has run long without one.
void YieldIfLongRun();
// Fires the timer ticks that are due by the clock, while no audio counts them.
void RunClockTicks();
// When the next clock tick is due; INT64_MAX when none is.
int64_t NextClockTickNs();
// The audio side counts the ticks from now on.
void HandTicksToAudio();
bool TicksRunning();

// web_input.cpp
void ListenToKeys();

// web_gamepad.cpp
void ListenToGamepads();

// web_video.cpp
// Asks for a frame when the screen changed since the last one shown; from
// a worker, hands it to the page at once in a wait, and between waits only
// when the last was handed over 20 ms ago (a loop that never waits).
void ScheduleFrame(bool waiting);
// Draws the screen now (the last picture of a stop).
void PresentNow();

// web_audio.cpp
// Builds what the wave needs ahead of the first key, so that key's picture
// does not wait for it.
void PrepareAudio();
// Opens audio; called within a key press, the gesture browsers ask for.
void OpenAudio();
// Audio plays and counts the timer ticks in its samples.
bool AudioRunning();
void CloseAudio();
// In a worker: the page's worklet has started; fills its ring.
void StartSharedAudio();
void FeedAudio();

}  // namespace web
