// The timer's interrupt vectors: 08h, the timer chip's own (IRQ 0), raised
// every 65536 / 1193182 s, whose handler at start (the BIOS's) raises 1Ch,
// the user timer tick that the game hooks.
#pragma once

using InterruptHandler = void (*)();
inline constexpr int kTimerVector = 0x1C;
inline constexpr int kIrq0Vector = 0x08;

InterruptHandler GetIntVec(int vector);
// Returns only when no previous handler is still running.
void SetIntVec(int vector, InterruptHandler handler);

// For the hosts: one timer tick (vector 08h). Never re-entered.
void FireTimerTick();
// The handler on 1Ch at program start, which does nothing.
void DefaultTimerHandler();
// Puts the start-up handler back on 1Ch (part of every stop).
void RestoreTimerVector();
