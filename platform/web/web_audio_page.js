// Audio, the page's side: the AudioContext (browsers let a page make one
// only after a gesture, so at a key) and the worklet that plays the
// speaker's samples. The samples come from the game (web_audio.cpp): on the
// page, as chunks posted to the worklet, a queue about 60 ms deep (a
// ScriptProcessor where there is no worklet); when the game runs in a
// worker, through a ring in the shared block that the worklet reads
// directly and whose low water wakes the game to fill it.
"use strict";
var vuskPage = vuskPage || {};
// source: {render() -> Float32Array chunk or null, started()} on the page,
// {shared, layout} from a worker. 0 when the key was no gesture.
vuskPage.openAudio = (rate, chunk, source) => {
  const Context = window.AudioContext || window.webkitAudioContext;
  if (!Context) return 1;
  // Keys such as Esc are no gesture: wait for one that is.
  if (navigator.userActivation && !navigator.userActivation.isActive) return 0;
  // Started in a task of its own 50 ms on, still within the key's
  // activation, so that the key's own picture (from a worker too) is
  // painted first; the context is made here only when it was not made
  // before (vuskPage.makeAudio).
  setTimeout(() => { if (!Module.vuskStopped && !Module.vuskAudioClosed) make(); }, 50);
  return 1;
  function make() {
    const audio = Module.vuskAudio = {ctx: vuskPage.audioContext || new Context({sampleRate: rate, latencyHint: "interactive"}), queued: 0};
    const lead = 6 * chunk;
    const usable = () => !Module.vuskStopped && audio.ctx.state !== "closed";
    const processor = () => {
      const node = audio.node = audio.ctx.createScriptProcessor(2 * chunk, 0, 1);
      node.onaudioprocess = e => {
        const out = e.outputBuffer.getChannelData(0);
        for (let i = 0; i < out.length; i += chunk) {
          const samples = source.render();
          if (samples) out.set(samples, i); else out.fill(0, i);
        }
      };
      node.connect(audio.ctx.destination);
      source.started();
    };
    const worklet = () => {
      const options = source.shared ? {shared: source.shared, layout: source.layout} : {};
      const node = audio.node = new AudioWorkletNode(audio.ctx, "vusk-speaker",
                                                     {numberOfInputs: 0, outputChannelCount: [1], processorOptions: options});
      node.connect(audio.ctx.destination);
      if (source.shared) {
        const words = new Int32Array(source.shared);
        Atomics.store(words, source.layout.audioState, 1);
        Atomics.add(words, source.layout.wake, 1);
        Atomics.notify(words, source.layout.wake);
        return;
      }
      const feed = () => {
        while (audio.queued < lead) {
          const samples = source.render();
          if (!samples) return;
          node.port.postMessage(samples, [samples.buffer]);
          audio.queued += chunk;
        }
      };
      node.port.onmessage = e => { audio.queued -= e.data; feed(); };
      source.started();
      feed();
    };
    if (!audio.ctx.audioWorklet) {
      if (!source.shared) processor();
    } else {
      const url = URL.createObjectURL(new Blob([vuskPage.speakerSource], {type: "application/javascript"}));
      audio.ctx.audioWorklet.addModule(url).then(() => { if (usable()) worklet(); },
                                                 () => { if (usable() && !source.shared) processor(); });
    }
    audio.ctx.resume().catch(() => {});
  }
};

// Making an audio context takes the browser tens of milliseconds (it opens
// the output) that a key's picture must not wait for: it is made ahead,
// suspended until the first key that is a gesture resumes it; at once
// (while a worker loads the game), or once the page is idle.
vuskPage.makeAudio = (rate, atOnce) => {
  const Context = window.AudioContext || window.webkitAudioContext;
  if (!Context || vuskPage.audioContext) return;
  const make = () => {
    if (Module.vuskAudio || Module.vuskStopped) return;
    vuskPage.audioContext = new Context({sampleRate: rate, latencyHint: "interactive"});
    vuskPage.audioContext.suspend().catch(() => {});
  };
  if (atOnce) make();
  else if (window.requestIdleCallback) requestIdleCallback(make, {timeout: 1000});
  else setTimeout(make, 200);
};

vuskPage.closeAudio = () => {
  Module.vuskAudioClosed = true;
  const audio = Module.vuskAudio;
  if (!audio) return;
  if (audio.node) audio.node.disconnect();
  audio.ctx.close();
};

// The worklet: a queue of posted chunks, telling how many samples it has
// played every 512; or the shared ring, whose reader it is.
vuskPage.speakerSource = `
  class VuskSpeaker extends AudioWorkletProcessor {
    constructor(options) {
      super();
      const o = options.processorOptions || {};
      this.chunks = []; this.at = 0; this.played = 0;
      this.calls = 0; this.burst = 0; this.most = 1; this.last = 0; this.playing = false;
      if (o.shared) {
        this.layout = o.layout;
        this.words = new Int32Array(o.shared);
        this.ring = new Float32Array(o.shared, o.layout.ring, o.layout.ringSize);
        this.read = Atomics.load(this.words, o.layout.audioRead);
      } else {
        this.port.onmessage = e => this.chunks.push(e.data);
      }
    }
    process(inputs, outputs) {
      const out = outputs[0][0];
      if (this.words) return this.fromRing(out);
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
    // The output takes its quanta in bursts (a callback of the device's
    // buffer at once): the ring must hold a burst and some. The first calls
    // play silence while the burst is measured; a quantum short of samples
    // later on makes the lead one quantum longer.
    fromRing(out) {
      const l = this.layout, w = this.words, size = l.ringSize;
      let lead = Atomics.load(w, l.audioLead);
      const written = Atomics.load(w, l.audioWritten);
      const queued = (written - this.read) | 0;
      const wake = () => { Atomics.add(w, l.wake, 1); Atomics.notify(w, l.wake); };
      if (!this.playing) {
        const now = Date.now();
        if (now - this.last > 1) this.burst = 0;
        this.last = now;
        ++this.burst;
        // The first calls come quicker, as the output starts.
        if (this.calls >= 16) this.most = Math.max(this.most, this.burst);
        out.fill(0);
        if (++this.calls === 48) Atomics.store(w, l.audioLead, lead = (this.most + 1) * out.length);
        if (this.calls >= 48 && queued >= lead) this.playing = true;
        wake();
        return true;
      }
      const n = Math.max(0, Math.min(out.length, queued));
      const at = this.read & (size - 1), first = Math.min(n, size - at);
      out.set(this.ring.subarray(at, at + first));
      if (first < n) out.set(this.ring.subarray(0, n - first), first);
      out.fill(0, n);
      this.read = (this.read + n) | 0;
      Atomics.store(w, l.audioRead, this.read);
      if (n < out.length && lead < size / 2) Atomics.store(w, l.audioLead, lead + out.length);
      // The game fills the ring when two quanta are left: once a burst.
      if (queued - n <= 2 * out.length) wake();
      return true;
    }
  }
  registerProcessor("vusk-speaker", VuskSpeaker);`;
