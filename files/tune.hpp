// The background tune: vusk.zsn played on the PC speaker, one tone per
// timer tick, by TuneTick on vector 1Ch.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/pc/timer.hpp"

// 32,767 entries of 16 bits; the block is held only while the player is hooked.
inline constexpr size_t kTuneBufferBytes = 65534;
inline constexpr uint16_t kTuneEntries = 32767;

extern uint16_t* tuneBuffer;
extern uint16_t tuneLength;
extern InterruptHandler savedTimerVector;

// Loads vusk.zsn and hooks TuneTick onto the timer tick.
void StartTune();
// Unhooks the player, silences the speaker and frees the buffer.
void StopTune();
// One tone of the tune; runs at timer-tick time.
void TuneTick();
