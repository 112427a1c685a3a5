/*
 * Defines the state that steering, ticks and round set-up share, and one reset that puts it all
 * back to its starting values.
 */
#include "engine/game_state.hpp"

#include "engine/match_loop.hpp"
#include "files/tune_position.hpp"
#include "platform/keyboard.hpp"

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
    // A first 0 is only a prefix, so 0 then 72 stores 72.
    if (lastKey == 0) lastKey = static_cast<uint8_t>(ReadKey());
}

void ResetGameState() {
    players = {};
    settings = {};
    lastKey = 0;
    lastPixel = 0;
    tickDelay = 0;
    startSpacing = 0;
    startTime = {};
    tunePos = 0;
    ResetMatchLoop();
}
