#include "platform/host/speaker_wave.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr unsigned kMask = kWaveTaps - 1;
static_assert((kWaveTaps & kMask) == 0, "the rings wrap by mask");
// A step is centred this many samples after its edge, so that it can rise
// before it; the naive square joins it one sample after the centre.
constexpr int kDelay = kWaveTaps / 2;
constexpr int kHalfWidth = kDelay - 2;
// Sub-sample positions of an edge; between two of them we interpolate.
constexpr int kPhases = 64;
// Cut off just below the Nyquist frequency; the window's transition band then
// folds back only above 20 kHz, where nobody hears it.
constexpr double kCutoff = 0.45;  // cycles per sample

using StepTable = std::array<std::array<float, kWaveTaps>, kPhases + 1>;

// The low-pass impulse: a sinc under a Blackman-Harris window.
double Impulse(double x) {
    if (std::abs(x) >= kHalfWidth) return 0.0;
    const double pi = std::numbers::pi;
    const double arg = pi * 2.0 * kCutoff * x;
    const double sinc = x == 0.0 ? 1.0 : std::sin(arg) / arg;
    const double t = 2.0 * pi * (x / kHalfWidth + 1.0) / 2.0;
    const double window = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
    return 2.0 * kCutoff * sinc * window;
}

// For each sub-sample position of an edge, what the band-limited step adds
// to the naive one at each of the coming samples.
const StepTable& Residues() {
    static const StepTable table = [] {
        const int cells = 2 * kHalfWidth * kPhases;
        const double h = 1.0 / kPhases;
        std::vector<double> step(cells + 1, 0.0);
        double sum = 0.0;
        for (int i = 0; i < cells; ++i) {
            const double a = -kHalfWidth + i * h;
            sum += h / 6.0 * (Impulse(a) + 4.0 * Impulse(a + h / 2) + Impulse(a + h));
            step[i + 1] = sum;
        }
        StepTable residues{};
        for (int q = 0; q <= kPhases; ++q) {
            for (int k = 0; k < kWaveTaps; ++k) {
                // The step at x = k - kDelay - q / kPhases samples from its centre.
                const int index = (k - kDelay + kHalfWidth) * kPhases - q;
                const double value = index <= 0 ? 0.0 : index >= cells ? 1.0 : step[index] / sum;
                residues[q][k] = static_cast<float>(value - (k >= kDelay + 1 ? 1.0 : 0.0));
            }
        }
        return residues;
    }();
    return table;
}

// An edge of height delta at frac (0..1) of the way to the next sample.
void AddStep(SpeakerWave& wave, double frac, double delta) {
    const double position = frac * kPhases;
    const int q = std::min(static_cast<int>(position), kPhases - 1);
    const double t = position - q;
    const auto& a = Residues()[q];
    const auto& b = Residues()[q + 1];
    for (int k = 0; k < kWaveTaps; ++k) {
        wave.residue[(wave.at + k) & kMask] += static_cast<float>(delta * (a[k] + t * (b[k] - a[k])));
    }
    wave.settle[(wave.at + kDelay + 1) & kMask] += static_cast<float>(delta);
}

}  // namespace

void StartSpeakerWave(SpeakerWave& wave, double sampleRate) {
    Residues();  // built here, not in the audio callback
    wave = SpeakerWave{};
    wave.sampleRate = sampleRate;
}

void RenderSpeakerWave(SpeakerWave& wave, bool on, double hz, int16_t* out, size_t count) {
    const bool audible = on && hz > 0.0 && hz <= kWaveHighestHz;
    if (audible) wave.hz = hz;
    const double target = audible ? 1.0 : 0.0;
    const double ramp = 1.0 / (kWaveRampSeconds * wave.sampleRate);
    const double scale = kWavePeak * 32767.0;
    for (size_t i = 0; i < count; ++i) {
        if (audible || wave.gain > 0.0) {
            const double step = wave.hz / wave.sampleRate;
            const double from = wave.phase;
            const double to = from + step;
            for (double edge = from < 0.5 ? 0.5 : 1.0; edge <= to; edge += 0.5) {
                const bool falling = edge - std::floor(edge) == 0.5;
                AddStep(wave, (edge - from) / step, falling ? -2.0 : 2.0);
            }
            wave.phase = to - std::floor(to);
        }
        const unsigned slot = wave.at & kMask;
        wave.level += wave.settle[slot];
        const double value = wave.level + wave.residue[slot];
        wave.settle[slot] = 0.0f;
        wave.residue[slot] = 0.0f;
        ++wave.at;
        wave.gain = wave.gain < target ? std::min(target, wave.gain + ramp) : std::max(target, wave.gain - ramp);
        const double sample = std::round(value * wave.gain * scale);
        out[i] = static_cast<int16_t>(std::clamp(sample, -32768.0, 32767.0));
    }
}
