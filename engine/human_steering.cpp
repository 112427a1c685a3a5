/*
 * Applies one key press to the human players' directions, which the tick later adds to their
 * heads.
 */
#include "engine/human_steering.hpp"

void TurnTo(PlayerRecord& player, int16_t dx, int16_t dy) {
    if (dx == 0) {
        player.dx = 0;
        // A player moving at dy 1 and asked for -1 keeps 1, since reversing would run it into its
        // own trail.
        if (player.dy != -dy) player.dy = dy;
    } else {
        if (player.dx != -dx) player.dx = dx;
        player.dy = 0;
    }
}

bool SteerHumans() {
    ReadGameKey();
    const bool playOn = lastKey != 32 && lastKey != 13;
    for (int i = 1; i <= 4; ++i) {
        PlayerRecord& p = players[i];
        if (p.isComputer != 0) continue;
        // Every matching key applies, in this order, each on the one before.
        if (lastKey == p.keyUp) TurnTo(p, 0, -1);
        if (lastKey == p.keyDown) TurnTo(p, 0, 1);
        if (lastKey == p.keyLeft) TurnTo(p, -1, 0);
        if (lastKey == p.keyRight) TurnTo(p, 1, 0);
    }
    return playOn;
}
