// Human steering: the one key a tick reads during play.
#pragma once
#include <cstdint>

#include "state/game_state.hpp"

// Turns a player towards (dx, dy) unless that is straight back; the rule of
// every steering key, also used by the computer players.
void TurnTo(PlayerRecord& player, int16_t dx, int16_t dy);

// Reads one key into lastKey and turns every human player whose key it is.
// False when the key was SPACE or ENTER: a new round is wanted.
bool SteerHumans();
