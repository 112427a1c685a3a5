// Interrupt vector 1Ch, the user timer tick, raised every 65536 / 1193182 s.
#pragma once

using InterruptHandler = void (*)();
inline constexpr int kTimerVector = 0x1C;

InterruptHandler GetIntVec(int vector);
// Returns only when no previous handler is still running.
void SetIntVec(int vector, InterruptHandler handler);

// For the drivers: one timer tick. Never re-entered.
void FireTimerTick();
// The handler in force at program start, which does nothing.
void DefaultTimerHandler();
// Puts the start-up handler back (part of every stop).
void RestoreTimerVector();
