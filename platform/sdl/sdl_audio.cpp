// The PIT: the speaker and the timer tick. A thread keeps the tick against
// the monotonic clock. With an audio device the callback counts the tick in
// samples, so each tone of a tick lasts exactly one tick, and the thread
// takes a tick only when the callback is late with it (a device lost or
// stalled). A device that calls back faster than real time is held back.
// The device opens on a thread of its own: the first tick never waits for it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/pc/clock.hpp"
#include "platform/host/host.hpp"
#include "platform/sdl/sdl_host.hpp"
#include "platform/pc/speaker.hpp"
#include "platform/host/speaker_wave.hpp"
#include "platform/pc/timer.hpp"

namespace {

constexpr int kRate = 48000;
// 5.3 ms a buffer: a tick's tone is heard that much sooner than with the
// usual 512, and a loaded machine still fills it in time.
constexpr int kBufferSamples = 256;
// About what a device holds beyond the buffer being filled.
constexpr int kLatencyMs = 50;
// Time is counted in 1/kPitHz of a sample: a sample is kPitHz of them and a
// tick kRate * kTickDivisor, so no tick drifts.
constexpr int64_t kTickUnits = int64_t{kRate} * kTickDivisor;
constexpr double kTickNs = 1e9 * kTickDivisor / kPitHz;
// How far the callback may run ahead of the clock (a device fills its
// buffers ahead of what it plays), and how late it may be with a tick
// before the thread takes it.
constexpr int64_t kEarlyNs = 50 * sdl::kMs;
constexpr int64_t kLateNs = 40 * sdl::kMs;
// A tick may come this early from the callback: beyond the lead that the
// pacing allows, so that a paced device keeps its ticks to the sample.
constexpr int64_t kTickEarlyNs = kEarlyNs + 100 * sdl::kMs;

bool subsystemOpen = false;
SDL_AudioDeviceID audioDevice = 0;
std::thread opener;
std::atomic<bool> playing{false};  // a device is open and calling back
std::atomic<bool> closing{false};
std::atomic<bool> ticking{false};
std::atomic<bool> audible{false};  // the callback's last buffer held sound
std::atomic<int64_t> callbacksDone{0};

// The ticks: tick n is due at tickStart + n * kTickNs. Fired under fireLock,
// by the callback or by the thread, never both.
std::mutex fireLock;
std::atomic<int64_t> tickStart{0};
std::atomic<int64_t> ticksFired{0};

int64_t DueNs(int64_t tick) { return tickStart.load() + std::llround(static_cast<double>(tick) * kTickNs); }

// Fires tick n unless it was fired already.
bool FireTick(int64_t n) {
    std::lock_guard lock(fireLock);
    if (ticksFired.load() != n - 1 || !ticking.load()) return false;
    ticksFired = n;
    FireTimerTick();
    return true;
}

// The callback's own.
SpeakerWave wave;
int64_t sinceTick = 0;
bool counting = false;
int64_t paceStart = 0;
int64_t rendered = 0;

// Holds a callback back that is more than kEarlyNs ahead of the clock.
void Pace(int64_t samples) {
    const int64_t now = host::MonotonicNs();
    if (paceStart == 0 || now - paceStart - rendered * 1'000'000'000 / kRate > 2 * kEarlyNs) {
        // The first call, or after a stall: the clock starts again here.
        paceStart = now;
        rendered = 0;
    }
    rendered += samples;
    const int64_t until = paceStart + rendered * 1'000'000'000 / kRate - kEarlyNs;
    // Not while the device closes: SDL waits for the lock that the callback
    // holds, and a fast device takes it again at once.
    while (!closing.load() && host::MonotonicNs() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void Render(void*, Uint8* stream, int length) {
    auto* out = reinterpret_cast<int16_t*>(stream);
    int64_t left = length / static_cast<int>(sizeof(int16_t));
    Pace(left);
    // A lost device still calls back, at a pace of whole milliseconds, into
    // a buffer nobody plays: the thread keeps the tick then.
    const bool keepsTime = ticking.load() && SDL_GetAudioDeviceStatus(audioDevice) == SDL_AUDIO_PLAYING;
    while (left > 0) {
        if (keepsTime != counting) {
            counting = !counting;
            // The count starts where the clock is within its tick, so that
            // the callback's ticks fall on the thread's.
            const int64_t into = host::MonotonicNs() - DueNs(ticksFired.load());
            sinceTick = std::clamp<int64_t>(into * kRate / 1'000'000'000 * kPitHz, 0, kTickUnits - 1);
        }
        const int64_t run = counting ? std::min(left, (kTickUnits - sinceTick + kPitHz - 1) / kPitHz) : left;
        const double hz = SpeakerHz();
        RenderSpeakerWave(wave, hz > 0.0, hz, out, static_cast<size_t>(run));
        out += run;
        left -= run;
        if (!counting) continue;
        sinceTick += run * kPitHz;
        if (sinceTick < kTickUnits) continue;
        sinceTick -= kTickUnits;
        const int64_t n = ticksFired.load() + 1;
        const int64_t early = DueNs(n) - kTickEarlyNs - host::MonotonicNs();
        if (early > 0) {
            // Ahead of the clock (the thread took the last tick, or the
            // device runs fast): this tick's boundary moves to its time.
            sinceTick = kTickUnits - std::min(kTickUnits, early * kRate / 1'000'000'000 * kPitHz);
            continue;
        }
        FireTick(n);
    }
    audible = wave.gain > 0.0;
    ++callbacksDone;
}

std::thread timerThread;
std::mutex timerLock;
std::condition_variable timerWake;
bool timerStop = false;

bool DevicePlays() { return playing.load() && SDL_GetAudioDeviceStatus(audioDevice) == SDL_AUDIO_PLAYING; }

void TimerThread() {
    std::unique_lock lock(timerLock);
    while (!timerStop) {
        const int64_t n = ticksFired.load() + 1;
        // A device that plays keeps the tick itself, unless it is late.
        const int64_t at = DueNs(n) + (DevicePlays() ? kLateNs : 0);
        const auto wake = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(at));
        if (timerWake.wait_until(lock, wake, [&] { return timerStop; })) return;
        if (host::MonotonicNs() < at || ticksFired.load() != n - 1) continue;
        lock.unlock();
        FireTick(n);
        {
            // After a stall (a suspended machine) the lost ticks stay lost.
            std::lock_guard fire(fireLock);
            const auto behind = static_cast<int64_t>(static_cast<double>(host::MonotonicNs() - tickStart.load()) / kTickNs);
            if (behind - ticksFired.load() > 3) ticksFired = behind - 1;
        }
        lock.lock();
    }
}

void OpenDevice() {
    subsystemOpen = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!subsystemOpen) {
        std::fprintf(stderr, "vusk: no sound: %s\n", SDL_GetError());
        return;
    }
    // The dummy device paces its callback by whole milliseconds and plays
    // nothing; the timer thread alone is as silent.
    if (std::strcmp(SDL_GetCurrentAudioDriver(), "dummy") == 0) return;
    StartSpeakerWave(wave, kRate);
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kBufferSamples;
    want.callback = &Render;
    SDL_AudioSpec have{};
    audioDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (audioDevice == 0) {
        std::fprintf(stderr, "vusk: no sound: %s\n", SDL_GetError());
        return;
    }
    playing = true;
    SDL_PauseAudioDevice(audioDevice, 0);
}

void OpenAudio() {
    if (opener.joinable()) return;
    // Hints are not for two threads at once.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    opener = std::thread(&OpenDevice);
}

}  // namespace

namespace sdl {

void CloseAudio() {
    ticking = false;
    if (opener.joinable()) opener.join();
    if (timerThread.joinable()) {
        {
            std::lock_guard lock(timerLock);
            timerStop = true;
        }
        timerWake.notify_all();
        timerThread.join();
        timerStop = false;
    }
    if (DevicePlays()) {
        // Let the tone fade out and the device play the fade: a device
        // closed on a sounding buffer clicks. A callback already running may
        // have read the speaker before it went off, so only one begun after
        // this tells whether the sound has ended.
        const int64_t from = callbacksDone.load();
        const int64_t until = host::MonotonicNs() + 100 * kMs;
        bool sounded = audible.load();
        while ((callbacksDone.load() < from + 2 || audible.load()) && host::MonotonicNs() < until) {
            sounded |= audible.load();
            SDL_Delay(2);
        }
        if (sounded) SDL_Delay(kLatencyMs);
    }
    closing = true;
    if (audioDevice != 0) SDL_CloseAudioDevice(audioDevice);  // waits for a running callback
    audioDevice = 0;
    playing = false;
    if (subsystemOpen) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystemOpen = false;
    paceStart = 0;
    counting = false;
    audible = false;
    closing = false;
}

}  // namespace sdl

namespace {
// A program that ends by returning from main must not leave the tick running.
struct StopAtExit {
    ~StopAtExit() { sdl::CloseAudio(); }
} stopAtExit;
}  // namespace

namespace host {

void SpeakerChanged() {
    // Audio opens at the first tone; the callback reads the speaker itself.
    if (SpeakerOn()) OpenAudio();
}

void StartTimerTicks() {
    OpenAudio();
    if (ticking.load()) return;
    {
        std::lock_guard lock(fireLock);
        tickStart = MonotonicNs();
        ticksFired = 0;
        ticking = true;
    }
    if (!timerThread.joinable()) timerThread = std::thread(&TimerThread);
}

}  // namespace host
