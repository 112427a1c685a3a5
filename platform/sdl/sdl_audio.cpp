// The PIT: the speaker and the timer tick. With an audio device the tick is
// counted in samples inside the audio callback, so each tone of a tick lasts
// exactly one tick; without one a thread keeps the tick, in silence.
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/clock.hpp"
#include "platform/driver.hpp"
#include "platform/sdl/sdl_driver.hpp"
#include "platform/speaker.hpp"
#include "platform/speaker_wave.hpp"
#include "platform/timer.hpp"

namespace {

constexpr int kRate = 48000;
constexpr int kBufferSamples = 512;
// About what a device holds beyond the buffer being filled.
constexpr int kLatencyMs = 50;
// Time is counted in 1/kPitHz of a sample: a sample is kPitHz of them and a
// tick kRate * kTickDivisor, so no tick drifts.
constexpr int64_t kTickUnits = int64_t{kRate} * kTickDivisor;
constexpr double kTickNs = 1e9 * kTickDivisor / kPitHz;

enum class Audio { Closed, Open, Silent };
std::atomic<Audio> state{Audio::Closed};
bool subsystemOpen = false;
SDL_AudioDeviceID device = 0;
std::atomic<bool> ticking{false};
std::atomic<bool> audible{false};  // the callback's last buffer held sound

// The callback's own.
SpeakerWave wave;
int64_t sinceTick = 0;

std::thread timerThread;
std::mutex timerLock;
std::condition_variable timerWake;
bool timerStop = false;

void Render(void*, Uint8* stream, int length) {
    auto* out = reinterpret_cast<int16_t*>(stream);
    int64_t left = length / static_cast<int>(sizeof(int16_t));
    while (left > 0) {
        const bool counting = ticking.load();
        const int64_t run = counting ? std::min(left, (kTickUnits - sinceTick + kPitHz - 1) / kPitHz) : left;
        const double hz = SpeakerHz();
        RenderSpeakerWave(wave, hz > 0.0, hz, out, static_cast<size_t>(run));
        out += run;
        left -= run;
        if (!counting) continue;
        sinceTick += run * kPitHz;
        if (sinceTick >= kTickUnits) {
            sinceTick -= kTickUnits;
            FireTimerTick();
        }
    }
    audible = wave.gain > 0.0;
}

void TimerThread() {
    const int64_t start = driver::MonotonicNs();
    std::unique_lock lock(timerLock);
    for (int64_t tick = 1;; ++tick) {
        const int64_t at = start + std::llround(tick * kTickNs);
        timerWake.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(at)),
                             [&] { return timerStop || driver::MonotonicNs() >= at; });
        if (timerStop) return;
        lock.unlock();
        FireTimerTick();
        lock.lock();
        // After a stall (a suspended machine) the lost ticks stay lost.
        const int64_t behind = static_cast<int64_t>((driver::MonotonicNs() - start) / kTickNs);
        tick = std::max(tick, behind - 1);
    }
}

void OpenAudio() {
    if (state.load() != Audio::Closed) return;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    subsystemOpen = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    // The dummy device paces its callback by whole milliseconds, which would
    // run the tick fast; the timer thread keeps it better and is as silent.
    const char* name = subsystemOpen ? SDL_GetCurrentAudioDriver() : nullptr;
    if (name && std::strcmp(name, "dummy") != 0) {
        StartSpeakerWave(wave, kRate);
        sinceTick = 0;
        SDL_AudioSpec want{};
        want.freq = kRate;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = kBufferSamples;
        want.callback = &Render;
        SDL_AudioSpec have{};
        device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    }
    if (device == 0) {
        state = Audio::Silent;
        return;
    }
    state = Audio::Open;
    SDL_PauseAudioDevice(device, 0);
}

}  // namespace

namespace sdl {

void CloseAudio() {
    ticking = false;
    if (device != 0 && audible.load()) {
        // Let the tone fade out and the device play the fade: a device
        // closed on a sounding buffer clicks.
        const int64_t until = driver::MonotonicNs() + 100 * kMs;
        while (audible.load() && driver::MonotonicNs() < until) SDL_Delay(2);
        SDL_Delay(kLatencyMs);
    }
    if (device != 0) SDL_CloseAudioDevice(device);  // waits for a running callback
    device = 0;
    if (timerThread.joinable()) {
        {
            std::lock_guard lock(timerLock);
            timerStop = true;
        }
        timerWake.notify_all();
        timerThread.join();
        timerStop = false;
    }
    if (subsystemOpen) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystemOpen = false;
    state = Audio::Closed;
}

}  // namespace sdl

namespace {
// A program that ends by returning from main must not leave the tick running.
struct StopAtExit {
    ~StopAtExit() { sdl::CloseAudio(); }
} stopAtExit;
}  // namespace

namespace driver {

void SpeakerChanged() {
    // Audio opens at the first tone; the callback reads the speaker itself.
    if (SpeakerOn() && state.load() == Audio::Closed) OpenAudio();
}

void StartTimerTicks() {
    OpenAudio();
    if (state.load() == Audio::Open) {
        ticking = true;
    } else if (!timerThread.joinable()) {
        timerThread = std::thread(&TimerThread);
    }
}

}  // namespace driver
