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

// What a pad of another machine did, under an id of the caller's that no
// pad here has (a negative one): came (taking the lowest free player, as one
// plugged in here), went, pointed (value a SteeringDirection, -1 for none)
// or had a button pressed (value a GamepadButton: START, BACK or A).
enum class PadNews : uint8_t { kPlugged, kPulled, kPointed, kPressed };
void PadFromAfar(int64_t id, PadNews news, int value);

}  // namespace host
