// The settings screen that opens every match.
#pragma once
#include <array>
#include <cstdint>

// The default keys of hotkey d, player 1 to 4, each up, down, left, right:
// the arrows, the digits 8 5 4 6, d x z c and j n b m.
inline constexpr std::array<std::array<uint8_t, 4>, 4> kDefaultKeys{{
    {72, 80, 75, 77},
    {56, 53, 52, 54},
    {100, 120, 122, 99},
    {106, 110, 98, 109},
}};

// Loads the key file, lets the players change the settings and returns with
// lastKey 13 or 32 (start the match) or 27 (end the program). On the way out
// it starts the tune (sound on) and writes the key file.
void ShowSettingsScreen();
