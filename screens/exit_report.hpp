// The exit report: the text screen with the running time and a credit line.
#pragma once
#include "state/game_state.hpp"

// The time of day when the exit report was shown.
extern TimeOfDay endTime;

// Stops the tune (sound on), leaves graphics, reports the running time and
// waits for a key.
void ShowExitReport();
