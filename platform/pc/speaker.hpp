// The PC speaker on channel 2 of the PIT.
#pragma once
#include <atomic>
#include <cstdint>

void Sound(unsigned hz);
void NoSound();

inline constexpr uint32_t kSpeakerClock = 1193182;
inline constexpr uint32_t kSoundDivisorClock = 1193181;
// The speaker's state, read by the audio side.
bool SpeakerOn();
uint32_t SpeakerDivisor();
// The tone in Hz that the divisor gives, 0 when off.
double SpeakerHz();
void ResetSpeaker();
