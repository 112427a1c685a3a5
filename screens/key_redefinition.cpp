#include "screens/key_redefinition.hpp"

#include <array>
#include <cstdint>
#include <string>

#include "platform/pc/calls.hpp"
#include "state/game_state.hpp"
#include "state/shared_keys.hpp"
#include "platform/pc/graphics.hpp"

namespace {

constexpr uint8_t kEsc = 27;
constexpr int kHeadingRow[5] = {0, 30, 90, 150, 210};

// Asks for one key at the given row; ESC keeps the key as it was.
void AskKey(const char* label, int row, uint8_t& key) {
    OutTextXY(5, row, label);
    ReadGameKey();
    if (lastKey != kEsc) key = lastKey;
    ShareSteeringKeys();
    OutTextXY(60, row, std::string(1, static_cast<char>(key)));
}

}  // namespace

void RedefineKeys() {
    ClearDevice();
    SetColor(7);
    OutTextXY(5, 10, "Press ESC if you don't want to change the key.");
    for (int i = 1; i <= 4; ++i) {
        const int row = kHeadingRow[i];
        SetColor(playerColour[i]);
        OutTextXY(5, row, "PLAYER " + IntToStr(i));
        SetColor(7);
        AskKey("Up:", row + 10, players[i].keyUp);
        AskKey("Down:", row + 20, players[i].keyDown);
        AskKey("Left:", row + 30, players[i].keyLeft);
        AskKey("Right:", row + 40, players[i].keyRight);
    }

    // All sixteen keys, whoever plays: ups, downs, lefts, rights.
    std::array<uint8_t, 17> keyCheckList{};
    for (int i = 1; i <= 4; ++i) {
        keyCheckList[i] = players[i].keyUp;
        keyCheckList[4 + i] = players[i].keyDown;
        keyCheckList[8 + i] = players[i].keyLeft;
        keyCheckList[12 + i] = players[i].keyRight;
    }
    // Every entry meets itself once; a second match is a repeated code.
    uint8_t duplicateFound = 0;
    for (int j = 1; j <= 15; ++j) {
        int16_t sameCount = 0;
        for (int i = 1; i <= 16; ++i) {
            if (keyCheckList[j] == keyCheckList[i] && ++sameCount > 1) duplicateFound = 1;
        }
    }
    if (duplicateFound == 1) {
        SetColor(12);
        OutTextXY(5, 280, "Warning: Some of the keys are the same !!! Press any key...");
    } else {
        SetColor(10);
        OutTextXY(5, 280, "All right. Press any key...");
    }
    // One character only: the second code of an extended key is left for
    // the settings screen.
    ReadKey();
    ClearDevice();
}
