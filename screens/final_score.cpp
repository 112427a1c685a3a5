#include "screens/final_score.hpp"

#include <utility>

#include "platform/pc/calls.hpp"
#include "state/game_state.hpp"
#include "platform/pc/graphics.hpp"

namespace {

constexpr int kDefaultFont = 0;
constexpr int kHorizontal = 0;

// Highest wins first; only wins and playerNo move, and equal wins keep
// the order of the player numbers.
void SortByWins() {
    for (int pass = 0; pass < 3; ++pass) {
        for (int k = 1; k <= 3; ++k) {
            if (players[k + 1].wins > players[k].wins) {
                std::swap(players[k].wins, players[k + 1].wins);
                std::swap(players[k].playerNo, players[k + 1].playerNo);
            }
        }
    }
}

// A run of equal wins shares the place of its first row.
void GivePlaces() {
    for (int k = 1; k <= 4; ++k) players[k].place = static_cast<uint8_t>(k);
    for (int k = 2; k <= 4; ++k) {
        if (players[k - 1].wins == players[k].wins) players[k].place = players[k - 1].place;
    }
}

void DrawRow(int k) {
    const PlayerRecord& row = players[k];
    const int y = 50 + 40 * k;
    SetColor(playerColour[row.playerNo]);
    OutTextXY(40, y, IntToStr(row.place));
    OutTextXY(45, y, ". is player number");
    OutTextXY(200, y, IntToStr(row.playerNo));
    OutTextXY(220, y, "with");
    OutTextXY(260, y, IntToStr(row.wins));
    OutTextXY(280, y, "wins.");
    // The label belongs to the player named in the row, not to the slot.
    OutTextXY(325, y, players[row.playerNo].isComputer == 1 ? "(Computer)" : "(Human)");
}

}  // namespace

void ShowFinalScore() {
    for (int i = 1; i <= 4; ++i) players[i].playerNo = static_cast<uint8_t>(i);
    SortByWins();
    SetTextStyle(kDefaultFont, kHorizontal, 1);
    GivePlaces();

    ClearDevice();
    SetColor(9);
    OutTextXY(40, 20, "FINAL SCORE");
    SetColor(4);
    OutTextXY(40, 460, "Press: SPACE, ENTER or ESC.");
    DrawRow(1);
    DrawRow(2);
    if (settings.playerCount > 2) DrawRow(3);
    if (settings.playerCount > 3) DrawRow(4);

    do {
        ReadGameKey();
    } while (lastKey != 32 && lastKey != 27 && lastKey != 13);
    SetTextStyle(kDefaultFont, kHorizontal, 1);
}
