// What the files of the SDL driver share among themselves.
#pragma once
#include <SDL.h>

#include <cstdint>

namespace sdl {

inline constexpr int64_t kMs = 1'000'000;

// sdl_video.cpp
bool WindowOpen();
SDL_Window* Window();
// Shows the screen if it changed and a display refresh has passed since the
// last time.
void PresentIfDue();
// When PresentIfDue will next have something to do; INT64_MAX for never.
int64_t NextPresentNs();
// The window needs drawing again (exposed, resized, moved between displays).
void RedrawWindow();
void ToggleFullscreen();

// sdl_input.cpp
// Handles every waiting event. True when a key or a break came in by them.
bool HandleEvents();
// Sleeps until an event comes or the time passes (short slices, so that a
// break is seen), handling events and showing the screen. True on input.
bool WaitEvents(int64_t untilNs);

// sdl_clock.cpp
// Sleeps until the time; precise ends within microseconds of it, for Delay.
void SleepUntil(int64_t monotonicNs, bool precise);

// sdl_icon.cpp
// Gives the window the picture that the build made for it.
void SetWindowIcon(SDL_Window* window);

// sdl_audio.cpp
// Stops the timer tick and closes audio; no handler runs after it returns.
void CloseAudio();

}  // namespace sdl
