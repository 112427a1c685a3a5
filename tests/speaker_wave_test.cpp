// The speaker as it is heard: pitch, volume, no clicks, no aliasing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "platform/pc/speaker.hpp"
#include "platform/host/speaker_wave.hpp"

namespace {

constexpr double kRate = 48000.0;
constexpr double kPeak = kWavePeak * 32767.0;
// What a square switched on or off at once would jump by.
constexpr double kNaiveStep = 2.0 * kPeak;

struct Wave {
    SpeakerWave wave;
    std::vector<int16_t> samples;
    Wave() { StartSpeakerWave(wave, kRate); }
    void Play(bool on, double hz, double seconds) {
        const size_t n = static_cast<size_t>(std::lround(seconds * kRate));
        const size_t from = samples.size();
        samples.resize(from + n);
        RenderSpeakerWave(wave, on, hz, samples.data() + from, n);
    }
};

// Rising zero crossings, at their interpolated sample positions.
std::vector<double> RisingCrossings(const std::vector<int16_t>& s, size_t from, size_t to) {
    std::vector<double> at;
    for (size_t i = from + 1; i < to; ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) at.push_back(i - 1 + double(-s[i - 1]) / (s[i] - s[i - 1]));
    }
    return at;
}

// All zero crossings, both ways.
std::vector<double> Crossings(const std::vector<int16_t>& s, size_t from, size_t to) {
    std::vector<double> at;
    for (size_t i = from + 1; i < to; ++i) {
        if ((s[i - 1] < 0) != (s[i] < 0)) at.push_back(i - 1 + double(s[i - 1]) / (s[i - 1] - s[i]));
    }
    return at;
}

double PitchByCrossings(const std::vector<int16_t>& s, size_t from, size_t to) {
    const auto at = RisingCrossings(s, from, to);
    if (at.size() < 2) return 0.0;
    return (at.size() - 1) * kRate / (at.back() - at.front());
}

// Amplitude of one frequency, through a Hann window.
double Amplitude(const std::vector<int16_t>& s, size_t from, size_t to, double hz) {
    std::complex<double> sum = 0.0;
    double weight = 0.0;
    const double n = static_cast<double>(to - from);
    for (size_t i = from; i < to; ++i) {
        const double k = static_cast<double>(i - from);
        const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * k / n);
        sum += w * s[i] * std::polar(1.0, -2 * std::numbers::pi * hz * k / kRate);
        weight += w;
    }
    return 2.0 * std::abs(sum) / weight;
}

int LargestStep(const std::vector<int16_t>& s, size_t from, size_t to) {
    int largest = 0;
    for (size_t i = std::max<size_t>(from, 1); i < to; ++i) largest = std::max(largest, std::abs(s[i] - s[i - 1]));
    return largest;
}

}  // namespace

TEST(SpeakerWave, SoundsThePitchAtAModerateVolume) {
    // 440 Hz as the game's Sound(440) gives it, and a high and a low tone.
    const double pitches[] = {double(kSpeakerClock) / (kSoundDivisorClock / 440), 2000.0, 100.0, 9000.0};
    for (double hz : pitches) {
        Wave w;
        w.Play(true, hz, 1.0);
        const size_t settled = 480;  // past the ramp
        EXPECT_NEAR(PitchByCrossings(w.samples, settled, w.samples.size()), hz, hz * 0.01) << hz;
        int peak = 0;
        for (size_t i = settled; i < w.samples.size(); ++i) peak = std::max(peak, std::abs(int(w.samples[i])));
        EXPECT_GT(peak, 0.2 * 32767) << hz;
        EXPECT_LT(peak, 0.35 * 32767) << hz;  // a high tone is nearly a sine of 4/pi the level
    }
}

TEST(SpeakerWave, IsSilentWhenOff) {
    Wave w;
    w.Play(false, 440.0, 0.1);
    w.Play(true, 440.0, 0.1);
    w.Play(false, 0.0, 0.1);
    const auto count = [&](size_t from, size_t to) {
        return std::count_if(w.samples.begin() + from, w.samples.begin() + to, [](int16_t v) { return v != 0; });
    };
    EXPECT_EQ(count(0, 4800), 0);
    EXPECT_GT(count(4800, 9600), 4000);
    // Once the fade is over (well within 10 ms) nothing sounds.
    EXPECT_EQ(count(9600 + 480, w.samples.size()), 0);
}

TEST(SpeakerWave, DoesNotClickAtOnAndOff) {
    // Switch at every point of the cycle: the first and the last sounding
    // samples must grow and fade, not jump.
    for (double offAfter : {0.1, 0.10057, 0.10113, 0.10171}) {
        Wave w;
        w.Play(false, 0.0, 0.01);
        w.Play(true, 440.0, offAfter);
        w.Play(false, 0.0, 0.02);
        const auto& s = w.samples;
        const size_t first = std::find_if(s.begin(), s.end(), [](int16_t v) { return v != 0; }) - s.begin();
        const size_t last = s.size() - 1 - (std::find_if(s.rbegin(), s.rend(), [](int16_t v) { return v != 0; }) - s.rbegin());
        ASSERT_LT(first, last);
        EXPECT_EQ(first, 480u);
        EXPECT_LT(LargestStep(s, first - 1, first + 8), 0.1 * kNaiveStep);
        EXPECT_LT(LargestStep(s, last - 8, last + 2), 0.1 * kNaiveStep) << offAfter;
        // The fade is short: the tone ends within 5 ms of the switch.
        EXPECT_LT(last, 480 + offAfter * kRate + 240) << offAfter;
    }
}

TEST(SpeakerWave, KeepsItsPhaseAcrossAPitchChange) {
    // Switch from 440 to 660 Hz just before a falling edge. A wave that
    // restarted its cycle there would hold the high half far too long.
    const size_t change = 2231;  // 20.45 cycles of 440 Hz
    Wave w;
    w.Play(true, 440.0, change / kRate);
    w.Play(true, 660.0, 0.05);
    const auto at = Crossings(w.samples, 480, w.samples.size());
    const double shortest = kRate / 660 / 2 - 1, longest = kRate / 440 / 2 + 1;
    for (size_t i = 1; i < at.size(); ++i) {
        EXPECT_GE(at[i] - at[i - 1], shortest) << "half cycle ending at " << at[i];
        EXPECT_LE(at[i] - at[i - 1], longest) << "half cycle ending at " << at[i];
    }
    // And the change itself jumps no more than the edges of a steady tone.
    Wave steady;
    steady.Play(true, 440.0, 0.1);
    EXPECT_LE(LargestStep(w.samples, change - 50, change + 50), 1.05 * LargestStep(steady.samples, 480, 4800));
}

TEST(SpeakerWave, HighTonesDoNotAlias) {
    // A naive 5 kHz square folds its 7th, 9th and 11th harmonics (35, 45 and
    // 55 kHz) back to 13, 3 and 7 kHz, at a seventh to an eleventh of the tone.
    Wave w;
    w.Play(true, 5000.0, 0.5);
    const size_t from = 480, to = w.samples.size();
    const double fundamental = Amplitude(w.samples, from, to, 5000.0);
    EXPECT_GT(fundamental, kPeak);  // a square's fundamental is 4/pi of its level
    for (double alias : {13000.0, 3000.0, 7000.0}) {
        EXPECT_LT(Amplitude(w.samples, from, to, alias), fundamental * 1e-3) << alias;
    }
    // The harmonics that belong to the tone are kept.
    EXPECT_NEAR(Amplitude(w.samples, from, to, 15000.0), fundamental / 3, fundamental * 0.05);
}
