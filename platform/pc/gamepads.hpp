// Gamepads as the players' keys, the same for every host: up to four pads,
// players 1 to 4 in the order they were connected, whose D-pad and left
// stick type that player's steering keys (steering_keys) and whose START,
// BACK and A type ENTER, ESC and SPACE. A host tells of its pads' moves and
// calls RepeatGamepads as it looks at them.
#pragma once
#include <cstdint>

enum GamepadButton { kPadUp, kPadDown, kPadLeft, kPadRight, kPadStart, kPadBack, kPadA };
enum GamepadAxis { kPadStickX, kPadStickY };

// Where a pad's keystrokes go: PushKey, unless a host has a say first (the
// SDL host's Pause). A repeat is marked, as a held key's would be.
using GamepadTyping = void (*)(uint8_t character, uint8_t scan, bool repeat);
void SetGamepadTyping(GamepadTyping type);

// A pad came, under the host's own id: the player (1..4) it steers from now
// on, the lowest free one; 0 when it is ignored (a fifth, or one already in).
int ConnectGamepad(int64_t id);
void DisconnectGamepad(int64_t id);
// The player that the pad steers, 0 for none.
int GamepadPlayer(int64_t id);
// True when the move typed a key.
bool MoveGamepadButton(int player, GamepadButton button, bool down);
// The left stick along one axis, -32768..32767, negative to the left and up.
bool MoveGamepadStick(int player, GamepadAxis axis, int value);
// Types the repeats of held directions that are due; true when it typed.
bool RepeatGamepads();
// A pad that types here points somewhere: its repeats come due with no
// input to wake for them.
bool GamepadHeld();

// A pad whose moves come from afar: as its D-pad held towards a
// SteeringDirection alone, or let go (-1). True when it typed. Its buttons
// are MoveGamepadButton's.
bool PointGamepad(int player, int direction);
// Where the moves of the pads here go when another machine types for them:
// each with the pad's number here (1..4, in the order connected), and
// nothing is typed or repeated here. nullptr types here again.
struct GamepadForwarding {
    void (*plugged)(int pad);
    void (*pulled)(int pad);
    void (*pointed)(int pad, int direction);  // a SteeringDirection, or -1
    void (*pressed)(int pad, GamepadButton button);  // START, BACK or A
};
void ForwardGamepads(const GamepadForwarding* to);
// Forgets every pad (tests).
void ResetGamepads();
