#include "engine/round_setup.hpp"

#include <cmath>
#include <string>

#include "platform/pc/calls.hpp"
#include "state/game_state.hpp"
#include "engine/round_outcome.hpp"
#include "files/tune_position.hpp"
#include "platform/pc/graphics.hpp"
#include "platform/pc/random.hpp"

namespace {

// The field cut in two, with a passage at columns 201-219 and 421-439.
// Drawn with the tick's thin line style.
void DrawDividedField() {
    SetColor(4);
    Line(1, 200, 200, 200);
    Line(220, 200, 420, 200);
    Line(440, 200, 639, 200);
}

// Six signs; reseeded at every set-up, so they change with the clock.
void DrawSigns() {
    Randomize();
    SetColor(12);
    SetTextStyle(0, 0, 2);
    for (int i = 0; i < 6; ++i) {
        int row = Random(200);
        if (row < 20) row = 20;
        const int column = Random(550);
        OutTextXY(column, row, "Zevra");
    }
}

// Sixty dots; not reseeded, so they go on with the generator's sequence.
void DrawDots() {
    for (int i = 0; i < 60; ++i) {
        int row = Random(480);
        if (row < 20) row = 20;
        const int column = Random(640);
        PutPixel(column, row, 15);
    }
}

void DrawLevel() {
    switch (settings.level) {
        case 2: DrawDividedField(); break;
        case 3: DrawSigns(); break;
        case 4: DrawDots(); break;
        default: break;
    }
}

// Drawn after the level, so it covers whatever reached the edges.
void DrawBorder() {
    SetLineStyle(0, 0, 3);
    SetColor(4);
    Line(1, 1, 640, 1);
    Line(1, 1, 1, 480);
    Line(638, 478, 638, 1);
    Line(638, 478, 1, 478);
    Line(1, 15, 639, 15);
    Line(470, 1, 470, 15);
}

void DrawStatusBar() {
    SetTextStyle(0, 0, 1);
    SetColor(9);
    OutTextXY(480, 5, "WINS");
    for (int i = 1; i <= 4; ++i) {
        SetColor(playerColour[i]);
        OutTextXY(winsCounterX[i], winsCounterY, IntToStr(players[i].wins));
    }
    SetTextStyle(0, 0, 1);
    SetColor(9);
    std::string title(titleName);
    title += titleCredit;
    OutTextXY(5, 5, title);
}

}  // namespace

void SetUpRound() {
    tunePos.store(0);
    switch (settings.gameSpeed) {
        case 1: tickDelay = 15; break;
        case 2: tickDelay = 10; break;
        case 3: tickDelay = 5; break;
        default: break;
    }
    lastKey = 55;
    startSpacing = static_cast<int16_t>(std::lround(640.0 / (settings.playerCount + 1)));
    for (int i = 1; i <= 4; ++i) {
        PlayerRecord& p = players[i];
        p.dx = 0;
        p.dy = -1;
        p.isOut = 0;
        p.x = static_cast<int16_t>(i * startSpacing);
        p.y = 400;
    }
    ClearDevice();
    DrawLevel();
    DrawBorder();
    DrawStatusBar();
}
