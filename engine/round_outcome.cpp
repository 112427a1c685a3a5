#include "engine/round_outcome.hpp"

#include "state/game_state.hpp"
#include "platform/pc/graphics.hpp"

namespace {

// Out players stand at (1, 1) moved by one step, so x or y is 1.
bool AtRest(int i) { return players[i].x == 1 || players[i].y == 1; }

void Win(int w) {
    PlayerRecord& p = players[w];
    // Pinned now; the next tick marks it out, so the win counts once.
    p.x = 1;
    p.y = 1;
    SetColor(0);
    OutTextXY(winsCounterX[w], winsCounterY, IntToStr(p.wins));
    ++p.wins;
    SetColor(playerColour[w]);
    OutTextXY(winsCounterX[w], winsCounterY, IntToStr(p.wins));
    DrawRetryPrompt();
}

}  // namespace

void ResolveRoundOutcome() {
    if (players[1].isOut == 1 && players[2].isOut == 1 && players[3].isOut == 1 && players[4].isOut == 1) {
        DrawRetryPrompt();
    } else if (players[2].isOut == 1 && players[3].isOut == 1 && players[4].isOut == 1) {
        Win(1);
    } else if (AtRest(1) && AtRest(3) && AtRest(4)) {
        Win(2);
    } else if (AtRest(1) && AtRest(2) && AtRest(4)) {
        Win(3);
    } else if (AtRest(1) && AtRest(2) && AtRest(3)) {
        Win(4);
    }
}

void DrawRetryPrompt() {
    SetColor(15);
    SetTextStyle(0, 0, 2);
    OutTextXY(80, 230, "Retry:ENTER,SPACE  Quit:ESC");
    SetTextStyle(0, 0, 1);
}
