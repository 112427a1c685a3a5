// The game's state: global, alive for the whole run.
#pragma once
#include <array>
#include <cstdint>
#include <string>

struct PlayerRecord {
    int16_t x;
    int16_t y;
    int16_t probeX;
    int16_t probeY;
    uint8_t isOut;
    uint8_t wins;
    uint8_t playerNo;
    uint8_t place;
    int16_t dx;
    int16_t dy;
    uint8_t keyUp;
    uint8_t keyDown;
    uint8_t keyLeft;
    uint8_t keyRight;
    uint8_t isComputer;
};

struct MatchSettings {
    uint8_t playerCount;
    uint8_t level;
    uint8_t gameSpeed;
    uint8_t winsToEnd;
    char soundOn;
    uint8_t ghostMode;
};

struct TimeOfDay {
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t hundredths;
};

// Players 1 to 4; entry 0 is unused so that players[i] is player i.
extern std::array<PlayerRecord, 5> players;
inline constexpr std::array<uint8_t, 5> playerColour{0, 10, 13, 6, 3};
extern MatchSettings settings;

extern uint8_t lastKey;
extern int16_t lastPixel;
extern uint8_t tickDelay;
extern int16_t startSpacing;
extern TimeOfDay startTime;

std::string IntToStr(int32_t n);
void ReadGameKey();

