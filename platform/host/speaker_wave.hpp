// The PC speaker as heard: a square wave drawn with band-limited steps, so
// high tones do not alias, with continuous phase across pitch changes and
// short ramps at on and off, so nothing clicks.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr int kWaveTaps = 64;  // length of one band-limited step, in samples
inline constexpr double kWaveRampSeconds = 0.0025;
inline constexpr double kWavePeak = 0.25;  // of full scale
// Tones above this are silent: a real speaker gives them no sound either.
inline constexpr double kWaveHighestHz = 20000.0;

struct SpeakerWave {
    double sampleRate = 48000.0;
    double phase = 0.0;  // within the cycle: [0, 0.5) high, [0.5, 1) low
    double hz = 0.0;     // the tone sounding; kept while it fades out
    double gain = 0.0;   // the ramp, 0..1
    double level = 1.0;  // the square after the steps that have passed
    // What the steps still owe to the coming samples.
    std::array<float, kWaveTaps> residue{};
    std::array<float, kWaveTaps> settle{};
    unsigned at = 0;
};

void StartSpeakerWave(SpeakerWave& wave, double sampleRate);
// Renders count samples of the speaker at (on, hz).
void RenderSpeakerWave(SpeakerWave& wave, bool on, double hz, int16_t* out, size_t count);
