// The game tick: one step of play.
#pragma once

enum TickResult { TickContinue, TickNewRound, TickEndMatch };

// Reads at most one key, steers, tests the heads, draws and moves them,
// settles the round and waits tickDelay milliseconds.
TickResult RunTick();
// Lowers tickDelay as players go out.
void UpdateTickDelay();
