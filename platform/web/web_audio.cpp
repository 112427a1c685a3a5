// The PIT through Web Audio: the speaker's band-limited square wave is
// rendered here, a little ahead of what the page plays (some 60 ms on the
// page; from a worker, a burst of the output and a quantum), and the timer tick
// is counted in those samples, so each tone of a tick lasts exactly one tick
// (as with the SDL host). An AudioWorklet plays the samples; where there
// is none, a ScriptProcessor. Browsers let a page sound only after a
// gesture, so audio opens at the first key; until then the clock keeps the
// tick (web_clock.cpp).
#include <emscripten.h>

#include <algorithm>
#include <array>

#include "platform/pc/clock.hpp"
#include "platform/host/host.hpp"
#include "platform/pc/speaker.hpp"
#include "platform/host/speaker_wave.hpp"
#include "platform/pc/timer.hpp"
#include "platform/web/web_host.hpp"

namespace {

constexpr int kRate = 48000;
constexpr int kChunk = 512;
// The worklet's own block of samples: the ring is filled in these.
constexpr int kQuantum = 128;
constexpr int64_t kTickUnits = int64_t{kRate} * kTickDivisor;

bool opened = false;
bool running = false;
SpeakerWave wave;
int64_t sinceTick = 0;
std::array<int16_t, kChunk> rendered{};
std::array<float, kChunk> chunk{};

}  // namespace

// The context and worklet are the page's (web_audio_page.js). On the page
// they take chunks of this side's samples; from a worker the page opens
// them itself at the first key that is a gesture, and they read the ring.
EM_JS(int, web_audio_open, (int rate, int chunk), {
    if (Module.vuskShared) return 1;
    const render = () => {
        const from = Module._web_audio_render(chunk);
        if (!from) return null;
        return HEAPF32.slice(from >> 2, (from >> 2) + chunk);
    };
    return vuskPage.openAudio(rate, chunk, {render, started: () => Module._web_audio_started()});
});

// Room in the shared ring up to the lead, in samples.
EM_JS(int, web_audio_room, (), {
    const s = Module.vuskShared, l = s.layout;
    const queued = (Atomics.load(s.words, l.audioWritten) - Atomics.load(s.words, l.audioRead)) | 0;
    return Math.max(0, Atomics.load(s.words, l.audioLead) - queued);
});

EM_JS(void, web_audio_put, (const float* samples, int count), {
    const s = Module.vuskShared, l = s.layout, mask = l.ringSize - 1;
    const ring = s.ring || (s.ring = new Float32Array(s.shared, l.ring, l.ringSize));
    const written = Atomics.load(s.words, l.audioWritten);
    for (let i = 0; i < count; ++i) ring[(written + i) & mask] = HEAPF32[(samples >> 2) + i];
    Atomics.store(s.words, l.audioWritten, (written + count) | 0);
});

EM_JS(void, web_audio_close, (), {
    if (Module.vuskShared) Module.vuskPage("closeAudio");
    else vuskPage.closeAudio();
});

extern "C" {

EMSCRIPTEN_KEEPALIVE void web_audio_started() {
    running = true;
    web::HandTicksToAudio();
}

// Renders the next samples (at most a chunk), firing the ticks that fall in
// them; as floats, or null once audio is closed.
EMSCRIPTEN_KEEPALIVE float* web_audio_render(int count) {
    if (!running) return nullptr;
    count = std::min(count, kChunk);
    int16_t* out = rendered.data();
    int64_t left = count;
    while (left > 0) {
        const bool counting = web::TicksRunning();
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
    for (int i = 0; i < count; ++i) chunk[static_cast<size_t>(i)] = rendered[static_cast<size_t>(i)] / 32768.0f;
    return chunk.data();
}

}  // extern "C"

namespace web {

void PrepareAudio() {
    if (!opened) StartSpeakerWave(wave, kRate);
}

void OpenAudio() {
    if (opened) return;
    StartSpeakerWave(wave, kRate);
    sinceTick = 0;
    opened = web_audio_open(kRate, kChunk) != 0;
}

bool AudioRunning() { return running; }

void StartSharedAudio() {
    if (opened && !running) web_audio_started();
}

void FeedAudio() {
    if (!running) return;
    for (int room = web_audio_room(); room >= kQuantum; room -= kQuantum) {
        web_audio_put(web_audio_render(kQuantum), kQuantum);
    }
}

void CloseAudio() {
    running = false;
    if (opened) web_audio_close();
}

}  // namespace web

namespace host {

// The renderer reads the speaker itself.
void SpeakerChanged() {}

}  // namespace host
