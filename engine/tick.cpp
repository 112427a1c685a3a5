/*
 * Advances a match by one step: steer, test the heads, mark who is out, draw, move, then settle
 * speed, outcome and score. The screen is the collision map, so a head is tested by the pixel
 * under it before its own is drawn. An x or y of 1 marks a player as out.
 */
#include "engine/tick.hpp"

#include "engine/computer_steering.hpp"
#include "platform/pc/calls.hpp"
#include "state/game_state.hpp"
#include "engine/human_steering.hpp"
#include "engine/round_outcome.hpp"
#include "platform/pc/graphics.hpp"
#include "screens/final_score.hpp"

namespace {

void Pin(PlayerRecord& p) {
    p.x = 1;
    p.y = 1;
}

bool HarmlessInGhostMode(int colour) {
    return colour == 0 || colour == 10 || colour == 13 || colour == 6 || colour == 3;
}

}  // namespace

TickResult RunTick() {
    SetLineStyle(0, 0, 1);
    SetColor(0);

    if (KeyPressed() && !SteerHumans()) return TickNewRound;

    for (int i = 1; i <= 4; ++i)
        if (players[i].isComputer == 1 && players[i].isOut == 0) SteerComputer(i);

    // Every head is tested before any is drawn: heads of one tick never
    // see each other's new pixel.
    for (int i = 1; i <= 4; ++i) {
        PlayerRecord& p = players[i];
        lastPixel = static_cast<int16_t>(GetPixel(p.x, p.y));
        const bool hit = settings.ghostMode == 1 ? !HarmlessInGhostMode(lastPixel) : lastPixel != 0;
        if (hit) Pin(p);
    }

    // Absent players are pinned again each tick, so they count as out from the first one.
    if (settings.playerCount == 2) {
        Pin(players[3]);
        Pin(players[4]);
    } else if (settings.playerCount == 3) {
        Pin(players[4]);
    }

    for (int i = 1; i <= 4; ++i)
        if (players[i].x == 1 || players[i].y == 1) players[i].isOut = 1;

    for (int i = 1; i <= 4; ++i) PutPixel(players[i].x, players[i].y, playerColour[i]);

    for (int i = 1; i <= 4; ++i) {
        // Out players move too: (1, 1) with dy -1 becomes (1, 0), and the remaining 1 still marks
        // them for ResolveRoundOutcome.
        players[i].x = static_cast<int16_t>(players[i].x + players[i].dx);
        players[i].y = static_cast<int16_t>(players[i].y + players[i].dy);
    }

    UpdateTickDelay();
    ResolveRoundOutcome();

    for (int i = 1; i <= 4; ++i) {
        if (players[i].wins == settings.winsToEnd) {
            ShowFinalScore();
            break;
        }
    }

    Delay(tickDelay);

    // SteerHumans lets ESC (27) through as play on, so it ends the match here, after a full tick.
    return lastKey == 32 || lastKey == 27 || lastKey == 13 ? TickEndMatch : TickContinue;
}

void UpdateTickDelay() {
    const int out = players[1].isOut + players[2].isOut + players[3].isOut + players[4].isOut;
    // With two players, out is already 2 in the first tick, so speed 1 drops from 15 to 10 at
    // once. At 0, 3 or 4 the delay stays as it was.
    if (out != 1 && out != 2) return;
    switch (settings.gameSpeed) {
        case 1: tickDelay = out == 1 ? 12 : 10; break;
        case 2: tickDelay = out == 1 ? 7 : 5; break;
        case 3: tickDelay = out == 1 ? 2 : 0; break;
        default: break;
    }
}
