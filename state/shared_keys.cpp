/*
 * Passes on the keys of players 1 to 4, skipping the unused entry 0.
 */
#include "state/shared_keys.hpp"

#include "platform/pc/steering_keys.hpp"
#include "state/game_state.hpp"

void ShareSteeringKeys() {
    for (int i = 1; i <= 4; ++i) {
        SetSteeringKeys(i, players[i].keyUp, players[i].keyDown, players[i].keyLeft, players[i].keyRight);
    }
}
