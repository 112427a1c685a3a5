// What threads other than the game's may ask of a host that serves them
// (the SDL host): each is carried out on the game's thread at its next look
// at input, and ends a wait for input as input does. Safe from any thread.
#pragma once
#include <cstdint>
#include <string>

namespace host {

// A keystroke for the keyboard buffer, as if typed here. Dropped before the
// display is open.
void PushKeyFromAfar(uint8_t character, uint8_t scan);
// Ends a wait for input, with nothing to take.
void WakeFromAfar();
// The window's title becomes "VUSK: words" ("VUSK" for none), now or when
// the window opens.
void SetTitleFromAfar(const std::string& words);

// The game controllers plugged in now, before any window: a joiner's pads,
// told to the host as it joins. On the game's thread.
int GamepadsPluggedIn();

}  // namespace host
