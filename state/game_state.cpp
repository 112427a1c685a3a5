/*
 * Defines the game's zero-initialised global state, with two small helpers.
 */
#include "state/game_state.hpp"

#include "platform/pc/calls.hpp"

std::array<PlayerRecord, 5> players{};
MatchSettings settings{};
uint8_t lastKey = 0;
int16_t lastPixel = 0;
uint8_t tickDelay = 0;
int16_t startSpacing = 0;
TimeOfDay startTime{};

std::string IntToStr(int32_t n) { return std::to_string(n); }

void ReadGameKey() {
    lastKey = static_cast<uint8_t>(ReadKey());
    // An extended key arrives as 0 and then its code, so the up arrow leaves 72.
    if (lastKey == 0) lastKey = static_cast<uint8_t>(ReadKey());
}
