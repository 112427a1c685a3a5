// A match of four computer players on level 4, on the headless PC: the same
// rounds, read for read, every time it is started.
#pragma once
#include <cstdint>

// A fresh PC and game state, the surface open, the match's settings made.
void StartComputerMatch();
// One round, from its set-up until no head is left moving; returns the
// ticks played and adds the time spent in them (set-up excluded) to tickNs.
int PlayRound(int64_t& tickNs);
// Rounds that every figure of the tick is taken over.
inline constexpr int kMatchRounds = 40;
