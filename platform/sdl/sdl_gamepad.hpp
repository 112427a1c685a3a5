// Gamepads as keys, the Pause key and Print Screen: what they share with
// the event loop of sdl_input.cpp.
#pragma once
#include <SDL.h>

#include <cstdint>

namespace sdl {

// sdl_gamepad.cpp
// On every pass over the events: opens the gamepads the first time and
// types the repeats of held directions that are due. True when it typed.
bool PollGamepads();
// A controller was added or removed, or moved a button or an axis. True
// when that typed a key.
bool HandleGamepadEvent(const SDL_Event& event);
// The player (1..4) that a controller steers, 0 for none.
int GamepadPlayer(SDL_JoystickID id);

// sdl_pause.cpp
// The Pause key: waits for the next key press, which is swallowed; the
// timer tick plays on, and a break ends the wait.
void Pause();
bool Paused();
// A key came from a gamepad while paused: a new press ends the pause.
void KeyWhilePaused(bool repeat);

// sdl_print_screen.cpp
// Saves the screen as shown as vusk-YYYYMMDD-HHMMSS.png in the current
// directory, never over a file; a failure is one line on standard error.
void PrintScreen();

// sdl_more_pads.cpp: pads that are no devices; a program may link its own.
// True when there are such pads, to be fed at every look at the pads.
bool MorePads();
void FeedMorePads();

}  // namespace sdl
