// The players' four steering keys, for hosts that turn other devices
// (gamepads) into keystrokes. The game fills it whenever the keys change.
#pragma once
#include <cstdint>

inline constexpr int kSteeringPlayers = 4;
enum SteeringDirection { kSteerUp, kSteerDown, kSteerLeft, kSteerRight };

// Key codes as the game keeps them: a character, or for an extended key
// (0 followed by a second code) that second code alone.
void SetSteeringKeys(int player, uint8_t up, uint8_t down, uint8_t left, uint8_t right);
// The key of player 1..4 for the direction; 0 when none is set.
uint8_t SteeringKey(int player, SteeringDirection direction);
