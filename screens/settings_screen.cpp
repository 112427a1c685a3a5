/*
 * Runs the settings page as a loop that draws everything again on each pass and handles at most
 * one waiting key in between. A hotkey blanks the old value and changes the settings or player
 * records, and the menu and columns drawn after it show the new value in the same pass. lastKey
 * both selects the hotkey and ends the loop. The key file is read before the first pass and
 * written after the last, whichever key closed the page, ESC included.
 */
#include "screens/settings_screen.hpp"

#include <string>
#include <string_view>

#include "platform/pc/calls.hpp"
#include "state/game_state.hpp"
#include "files/key_file.hpp"
#include "files/tune.hpp"
#include "platform/pc/cp437.hpp"
#include "platform/pc/graphics.hpp"
#include "screens/key_redefinition.hpp"
#include "state/shared_keys.hpp"

namespace {

constexpr int kDefaultFont = 0;
constexpr int kStrokedFont = 4;
constexpr int kHorizontal = 0;

constexpr std::string_view kCreditLine1 = "Made for you by the VUSK team.";
constexpr std::string_view kCreditLine2 = "Free to play and share.";
// These lengths centre the lines under the title.
static_assert(kCreditLine1.size() == 30);
static_assert(kCreditLine2.size() == 23);

constexpr auto kKeyOrderHelp = "Keys are in the order ▲,▼,«,»."_cp437;
constexpr auto kArrowHelp = "H, P, K, M for player one means ▲,▼,«,»."_cp437;

// Player columns 1 to 4: where the column and its keys text stand.
constexpr int kColumnX[5] = {0, 15, 170, 325, 480};
// 45 pixels right of the column: "Keys:" takes five characters of 8 pixels, 40 in all. Entry 0 is
// unused, as players count from 1.
constexpr int kKeysX[5] = {0, 60, 215, 370, 525};

// A run of full blocks: drawn in colour 0 it blanks 8 pixels a block.
std::string Blocks(int n) { return std::string(static_cast<size_t>(n), '\xDB'); }
std::string Character(char code) { return std::string(1, code); }

void DrawTitleBlock() {
    SetTextStyle(kDefaultFont, kHorizontal, 2);
    SetColor(13);
    OutTextXY(230, 10, "Quorl Games");
    SetTextStyle(kDefaultFont, kHorizontal, 1);
    SetColor(10);
    OutTextXY(290, 30, "PRESENT");
    SetColor(12);
    SetTextStyle(kDefaultFont, kHorizontal, 2);
    OutTextXY(265, 40, "V U S K");
    // The menu, the frames and the player columns set no text size of their own and rely on size 1
    // being left in force.
    SetTextStyle(kDefaultFont, kHorizontal, 1);
    SetColor(10);
    OutTextXY(285, 60, "FREEWARE");
    SetColor(15);
    OutTextXY(197, 80, kCreditLine1);
    OutTextXY(229, 90, kCreditLine2);
    SetColor(9);
    OutTextXY(50, 110, "SETTING");
}

// The five lines of a frame whose top edge leaves its caption free
// from column 45 to gapEnd.
void DrawFrameLines(int left, int top, int right, int bottom, int gapEnd) {
    // The caption starts at column 50. "PLAYERS" is 7 * 8 = 56 pixels wide and ends at 106, so its
    // gap runs to 110; the 20 characters of "COMPUTER IQ SETTINGS" end at 210, with the gap to
    // 215.
    Line(left, top, 45, top);
    Line(gapEnd, top, right, top);
    Line(left, top, left, bottom);
    Line(right, top, right, bottom);
    Line(left, bottom, right, bottom);
}

void ToggleComputer(int i) {
    // Eight blocks cover "Computer", the longer of the two words.
    OutTextXY(kColumnX[i], 300, Blocks(8));
    players[i].isComputer = players[i].isComputer == 1 ? 0 : 1;
}

void SetDefaultKeys() {
    for (int i = 1; i <= 4; ++i) {
        // kDefaultKeys counts players from 0 and players from 1; each row holds up, down, left,
        // right.
        players[i].keyUp = kDefaultKeys[i - 1][0];
        players[i].keyDown = kDefaultKeys[i - 1][1];
        players[i].keyLeft = kDefaultKeys[i - 1][2];
        players[i].keyRight = kDefaultKeys[i - 1][3];
    }
    ShareSteeringKeys();
}

// Colour 0 is in force: each value is erased before it changes.
void ApplyHotkey() {
    // Erasing a value means drawing the same text at the same place in colour 0, so the positions
    // here must match those in DrawMenu. If one moves alone, the old value stays visible under the
    // new one.
    switch (lastKey) {
        case 's':
            OutTextXY(60, 120, Character(settings.soundOn));
            settings.soundOn = settings.soundOn == 'Y' ? 'N' : 'Y';
            break;
        case 'p':
            OutTextXY(210, 130, IntToStr(settings.playerCount));
            if (++settings.playerCount > 4) settings.playerCount = 2;
            // Wipes columns 3 and 4, which may no longer be shown.
            for (int y : {290, 300, 310, 318}) OutTextXY(325, y, Blocks(33));
            break;
        case 'w':
            OutTextXY(320, 140, IntToStr(settings.winsToEnd));
            if (++settings.winsToEnd > 50) settings.winsToEnd = 1;
            break;
        case 'g':
            OutTextXY(225, 150, IntToStr(settings.gameSpeed));
            if (++settings.gameSpeed > 3) settings.gameSpeed = 1;
            break;
        case 'l':
            OutTextXY(60, 160, IntToStr(settings.level));
            if (++settings.level > 4) settings.level = 1;
            break;
        case '1':
        case '2':
        case '3':
        case '4':
            // The digit's code less that of '0' is the player number. Players 3 and 4 can be
            // switched even while their columns are hidden.
            ToggleComputer(lastKey - '0');
            break;
        case ';':  // also F1
            settings.ghostMode = settings.ghostMode == 0 ? 1 : 0;
            break;
        case 'r':
            // Returns with a cleared screen, so nothing is erased here. The title and the outer
            // frame were drawn earlier in this pass and come back on the next one.
            RedefineKeys();
            // The answers given there never close this page.
            lastKey = 'r';
            break;
        case 'd':
            SetDefaultKeys();
            // 76 blocks are 608 pixels, from 15 to 623: the keys text of all four columns,
            // stopping short of the frame's edge at 630.
            OutTextXY(15, 315, Blocks(76));
            break;
        default:
            break;
    }
}

void DrawMenu() {
    // The hotkey letters are drawn by themselves in colour 2. The texts in colour 7 leave a space
    // for theirs, as in "Number of  layers", or start just right of it, as "ound: " does.
    SetColor(2);
    OutTextXY(10, 120, "S");
    OutTextXY(92, 130, "p");
    OutTextXY(92, 140, "w");
    OutTextXY(10, 150, "G");
    OutTextXY(10, 160, "L");
    SetColor(7);
    OutTextXY(17, 120, "ound: ");
    OutTextXY(60, 120, Character(settings.soundOn));
    OutTextXY(10, 130, "Number of  layers (2-4):");
    OutTextXY(210, 130, IntToStr(settings.playerCount));
    OutTextXY(10, 140, "Number of  ins to end the game (1-50):");
    OutTextXY(320, 140, IntToStr(settings.winsToEnd));
    OutTextXY(10, 150, " ame speed (1-3,3=faster):");
    OutTextXY(225, 150, IntToStr(settings.gameSpeed));
    OutTextXY(10, 170, "1 - Clear screen.");
    OutTextXY(10, 180, "2 - Screen is divided into two parts.");
    OutTextXY(10, 190, "3 - Randomly located signs Zevra.");
    OutTextXY(10, 200, "4 - Randomly located dots.");
    OutTextXY(10, 160, " evel: ");
    OutTextXY(60, 160, IntToStr(settings.level));
}

void DrawPlayersFrame() {
    SetColor(9);
    OutTextXY(50, 220, "PLAYERS");
    DrawFrameLines(10, 223, 630, 450, 110);
    OutTextXY(50, 335, "COMPUTER IQ SETTINGS");
    DrawFrameLines(15, 338, 625, 445, 215);

    SetColor(12);
    OutTextXY(200, 385, "!!!  UNDER CONSTRUCTION  !!!");
    SetColor(2);
    OutTextXY(15, 260, "R");
    OutTextXY(15, 270, "D");
    SetColor(7);
    OutTextXY(15, 260, " edefine keys.");
    OutTextXY(15, 270, " efault keys.");
    OutTextXY(15, 250, kKeyOrderHelp);
    OutTextXY(15, 240, kArrowHelp);
    OutTextXY(15, 230, "To choose the Human/Computer press the number of the player.");
}

void DrawPlayerColumn(int i) {
    const int x = kColumnX[i];
    SetColor(playerColour[i]);
    OutTextXY(x, 290, "PLAYER " + IntToStr(i));
    SetColor(7);
    OutTextXY(x, 300, players[i].isComputer == 1 ? "Computer" : "Human");
    // Only a human's keys are shown.
    if (players[i].isComputer == 0) {
        OutTextXY(x, 315, "Keys:");
        const char keys[4] = {static_cast<char>(players[i].keyUp), static_cast<char>(players[i].keyDown),
                              static_cast<char>(players[i].keyLeft), static_cast<char>(players[i].keyRight)};
        // The length is given because the array has no terminating zero.
        OutTextXY(kKeysX[i], 315, std::string_view(keys, 4));
    } else {
        // Wipes the keys line of an earlier pass.
        SetColor(0);
        // Twelve blocks are 96 pixels, while the keys text ends 45 + 32 = 77 pixels into the
        // column.
        OutTextXY(x, 315, Blocks(12));
    }
}

bool IsClosingKey(uint8_t key) { return key == 13 || key == 32 || key == 27; }

}  // namespace

void ShowSettingsScreen() {
    ReadKeyFile();
    ClearDevice();
    // The page keeps no picture of its own: every pass draws it all again.
    do {
        DrawTitleBlock();
        DrawFrameLines(5, 113, 635, 455, 110);
        // Asking first keeps the loop from waiting in ReadGameKey while no key is there.
        if (KeyPressed()) {
            ReadGameKey();
            // The erasing in ApplyHotkey depends on this colour; the drawing after it sets its
            // own.
            SetColor(0);
            // No font file comes with the game: this falls back to the
            // 8x8 font at size 1, the style the erasing texts need.
            SetTextStyle(kStrokedFont, kHorizontal, 1);
            ApplyHotkey();
        }
        DrawMenu();
        DrawPlayersFrame();
        DrawPlayerColumn(1);
        DrawPlayerColumn(2);
        // Columns 3 and 4 appear only when that many play; the 'p' hotkey wipes them when the
        // number drops.
        if (settings.playerCount > 2) DrawPlayerColumn(3);
        if (settings.playerCount > 3) DrawPlayerColumn(4);
        SetColor(4);
        OutTextXY(5, 460, "Start: ENTER, SPACE" + std::string(51, ' ') + "Quit: ESC");
    } while (!IsClosingKey(lastKey));

    // The tune starts only after the page closes, by the sound setting as it was left.
    if (settings.soundOn == 'Y') StartTune();
    WriteKeyFile();
}
