// The PIT through Web Audio: the speaker's band-limited square wave is
// rendered here, a little ahead of what the page plays, and the timer tick
// is counted in those samples, so each tone of a tick lasts exactly one tick
// (as with the SDL host). An AudioWorklet plays the samples; where there
// is none, a ScriptProcessor. Browsers let a page sound only after a
// gesture, so audio opens at the first key; until then the clock keeps the
// tick (web_clock.cpp).
#include <emscripten.h>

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
constexpr int64_t kTickUnits = int64_t{kRate} * kTickDivisor;

bool opened = false;
bool running = false;
SpeakerWave wave;
int64_t sinceTick = 0;
std::array<int16_t, kChunk> rendered{};
std::array<float, kChunk> chunk{};

}  // namespace

// The worklet keeps a queue of chunks and tells how many samples it has
// played (every 512, a chunk); the page renders as many again, about 60 ms
// ahead.
EM_JS(int, web_audio_open, (int rate, int chunk), {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return 1;
    // Keys such as Esc are no gesture: wait for one that is.
    if (navigator.userActivation && !navigator.userActivation.isActive) return 0;
    // Made in a task of its own, still within the key's activation: making
    // an audio context takes tens of milliseconds, which the key's own
    // picture must not wait for.
    setTimeout(() => { if (!Module.vuskStopped && !Module.vuskAudioClosed) make(); }, 0);
    return 1;
    function make() {
        const audio = Module.vuskAudio = {ctx: new Context({sampleRate: rate, latencyHint: "interactive"}), queued: 0};
        const lead = 6 * chunk;
        const render = () => {
            const from = Module._web_audio_render();
            if (!from) return null;
            return HEAPF32.slice(from >> 2, (from >> 2) + chunk);
        };
        const started = () => Module._web_audio_started();
        const processor = () => {
            const node = audio.node = audio.ctx.createScriptProcessor(2 * chunk, 0, 1);
            node.onaudioprocess = e => {
                const out = e.outputBuffer.getChannelData(0);
                for (let i = 0; i < out.length; i += chunk) {
                    const samples = render();
                    if (samples) out.set(samples, i); else out.fill(0, i);
                }
            };
            node.connect(audio.ctx.destination);
            started();
        };
        const worklet = () => {
            const node = audio.node = new AudioWorkletNode(audio.ctx, "vusk-speaker",
                                                           {numberOfInputs: 0, outputChannelCount: [1]});
            const feed = () => {
                while (audio.queued < lead) {
                    const samples = render();
                    if (!samples) return;
                    node.port.postMessage(samples, [samples.buffer]);
                    audio.queued += chunk;
                }
            };
            node.port.onmessage = e => { audio.queued -= e.data; feed(); };
            node.connect(audio.ctx.destination);
            started();
            feed();
        };
        if (!audio.ctx.audioWorklet) {
            processor();
        } else {
            const source = `
                class VuskSpeaker extends AudioWorkletProcessor {
                    constructor() {
                        super();
                        this.chunks = []; this.at = 0; this.played = 0;
                        this.port.onmessage = e => this.chunks.push(e.data);
                    }
                    process(inputs, outputs) {
                        const out = outputs[0][0];
                        let i = 0;
                        while (i < out.length && this.chunks.length) {
                            const c = this.chunks[0];
                            const n = Math.min(out.length - i, c.length - this.at);
                            out.set(c.subarray(this.at, this.at + n), i);
                            i += n; this.at += n;
                            if (this.at >= c.length) { this.chunks.shift(); this.at = 0; }
                        }
                        out.fill(0, i);
                        this.played += out.length;
                        if (this.played >= 512) { this.port.postMessage(this.played); this.played = 0; }
                        return true;
                    }
                }
                registerProcessor("vusk-speaker", VuskSpeaker);`;
            const url = URL.createObjectURL(new Blob([source], {type: "application/javascript"}));
            const usable = () => !Module.vuskStopped && audio.ctx.state !== "closed";
            audio.ctx.audioWorklet.addModule(url).then(() => { if (usable()) worklet(); },
                                                       () => { if (usable()) processor(); });
        }
        audio.ctx.resume().catch(() => {});
    }
});

EM_JS(void, web_audio_close, (), {
    Module.vuskAudioClosed = true;
    const audio = Module.vuskAudio;
    if (!audio) return;
    if (audio.node) audio.node.disconnect();
    audio.ctx.close();
});

extern "C" {

EMSCRIPTEN_KEEPALIVE void web_audio_started() {
    running = true;
    web::HandTicksToAudio();
}

// Renders the next chunk, firing the ticks that fall in it; its samples as
// floats, or null once audio is closed.
EMSCRIPTEN_KEEPALIVE float* web_audio_render() {
    if (!running) return nullptr;
    int16_t* out = rendered.data();
    int64_t left = kChunk;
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
    for (int i = 0; i < kChunk; ++i) chunk[static_cast<size_t>(i)] = rendered[static_cast<size_t>(i)] / 32768.0f;
    return chunk.data();
}

}  // extern "C"

namespace web {

void OpenAudio() {
    if (opened) return;
    StartSpeakerWave(wave, kRate);
    sinceTick = 0;
    opened = web_audio_open(kRate, kChunk) != 0;
}

bool AudioRunning() { return running; }

void CloseAudio() {
    running = false;
    if (opened) web_audio_close();
}

}  // namespace web

namespace host {

// The renderer reads the speaker itself.
void SpeakerChanged() {}

}  // namespace host
