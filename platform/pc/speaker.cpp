/*
 * Holds the speaker's state in atomics, so that the audio callback can read it while the program
 * changes it.
 */
#include "platform/pc/speaker.hpp"

#include "platform/host/host.hpp"

namespace {
std::atomic<bool> on{false};
std::atomic<uint32_t> divisor{0};
}  // namespace

void Sound(unsigned hz) {
    if (hz <= 18) return;  // the divisor would not fit the timer's 16 bits
    // Whole division: 440 Hz gives 2711, which SpeakerHz reads back as about 440.13.
    divisor.store(kSoundDivisorClock / hz);
    on.store(true);
    host::SpeakerChanged();
}

void NoSound() {
    on.store(false);
    host::SpeakerChanged();
}

bool SpeakerOn() { return on.load(); }
uint32_t SpeakerDivisor() { return divisor.load(); }
double SpeakerHz() {
    const uint32_t d = divisor.load();
    return on.load() && d != 0 ? static_cast<double>(kSpeakerClock) / d : 0.0;
}

void ResetSpeaker() {
    on = false;
    divisor = 0;
}
