// The game's state back to zero, as at program start: for tests, fuzz
// targets and benchmarks that run the game more than once in one process.
#pragma once
#include "files/tune.hpp"
#include "files/tune_position.hpp"
#include "screens/exit_report.hpp"
#include "state/game_state.hpp"

inline void ResetGameState() {
    players = {};
    settings = {};
    lastKey = 0;
    lastPixel = 0;
    tickDelay = 0;
    startSpacing = 0;
    startTime = {};
    endTime = {};
    tunePos = 0;
    tuneBuffer = nullptr;
    tuneLength = 0;
    savedTimerVector = nullptr;
}
