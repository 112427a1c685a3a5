/*
 * Keeps each player's four key codes in a zero-filled table; players count from 1, so player 1 is
 * row 0.
 */
#include "platform/pc/steering_keys.hpp"

#include <array>

namespace {

std::array<std::array<uint8_t, 4>, kSteeringPlayers> keys{};

}  // namespace

void SetSteeringKeys(int player, uint8_t up, uint8_t down, uint8_t left, uint8_t right) {
    if (player < 1 || player > kSteeringPlayers) return;
    // The order must match SteeringDirection, which indexes the row.
    keys[player - 1] = {up, down, left, right};
}

uint8_t SteeringKey(int player, SteeringDirection direction) {
    if (player < 1 || player > kSteeringPlayers) return 0;
    return keys[player - 1][direction];
}
