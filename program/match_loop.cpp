#include "program/match_loop.hpp"

#include "platform/pc/calls.hpp"
#include "state/game_state.hpp"
#include "engine/round_setup.hpp"
#include "engine/tick.hpp"
#include "files/tune.hpp"
#include "platform/pc/console.hpp"
#include "platform/pc/graphics.hpp"
#include "platform/pc/stop.hpp"
#include "screens/exit_report.hpp"
#include "screens/settings_screen.hpp"

// Call site of this file's runtime error (segment 2A00):
//   0010 write the start-up failure line
namespace {

constexpr uint16_t kSegment = 0x2A00;
constexpr uint8_t kEsc = 27;
// Keeps the settings screen open until a key is read there (the letter d,
// which acts only when read on the page itself).
constexpr uint8_t kSettingsMarker = 100;

void StartUp() {
    GetTime(startTime.hour, startTime.minute, startTime.second, startTime.hundredths);
    ClrScr();
    InitGraph(0, 0, "");
    if (GraphResult() != grOk) {
        WriteLine("Nepodarilo se zavest grafiku! Zkontrolujte, zda je u hry soubor EGAVGA.BGI.", {kSegment, 0x0010});
        Halt(1);
    }
    settings.soundOn = 'N';
    settings.playerCount = 2;
    settings.level = 1;
    settings.winsToEnd = 5;
    settings.gameSpeed = 2;
}

// Rounds until ESC during play or the final score screen ends the match.
void PlayRounds() {
    for (;;) {
        SetUpRound();
        TickResult result = TickContinue;
        do {
            result = RunTick();
        } while (result == TickContinue);
        if (result == TickEndMatch) return;
    }
}

}  // namespace

void RunMatchLoop() {
    StartUp();
    for (;;) {
        for (int i = 1; i <= 4; ++i) players[i].wins = 0;
        lastKey = kSettingsMarker;
        ShowSettingsScreen();
        if (lastKey == kEsc) break;
        PlayRounds();
        if (settings.soundOn == 'Y') StopTune();
    }
    ShowExitReport();
    Halt(0);
}
