// The game in a worker, the page's side. Where the page is cross-origin
// isolated, vusk.js runs in a dedicated worker, whose waits block
// (Atomics.wait) on a word of a block of memory shared with the page:
// keys and pads are written into the block's ring of events, the changed
// rows of the screen are left in its framebuffer for the page to paint at
// the next animation frame, and the speaker's samples go through its ring
// straight to the audio worklet. Whoever has news for the game bumps the
// wake word. Everything else the game asks of the page comes as messages.
"use strict";
var vuskPage = vuskPage || {};
vuskPage.layout = (() => {
  const l = {
    wake: 0, eventsWritten: 1, eventsRead: 2,
    frameLock: 3, framePosted: 4,
    audioState: 5, audioWritten: 6, audioRead: 7, audioLead: 8,
    events: 16, eventCount: 64, eventSize: 8,  // in words
    frameSpans: 1024,  // words: each row's changed columns, left and right
    ring: 8192, ringSize: 4096,  // bytes from the start, floats
    firstLead: 640,  // samples the game keeps queued until the worklet has measured its output
  };
  l.pixels = l.ring + 4 * l.ringSize;
  l.bytes = l.pixels + 640 * 480 * 4;
  return l;
})();
vuskPage.events = {key: 1, brk: 2, padConnected: 3, padDisconnected: 4, padButton: 5, padStick: 6, padRepeats: 7};

// Module: the page's callbacks (onStop, onAbort, onSaved,
// monitorRunDependencies), as the game's own would be on the page.
vuskPage.startWorker = Module => {
  const layout = vuskPage.layout, kinds = vuskPage.events;
  const shared = new SharedArrayBuffer(layout.bytes);
  const words = new Int32Array(shared);
  for (let y = 0; y < 480; ++y) {
    words[layout.frameSpans + 2 * y] = 640;
    words[layout.frameSpans + 2 * y + 1] = -1;
  }
  words[layout.audioLead] = layout.firstLead;
  const wake = () => {
    Atomics.add(words, layout.wake, 1);
    Atomics.notify(words, layout.wake);
  };
  // A full ring drops the event, as the BIOS drops a key into a full buffer.
  const send = (kind, ...values) => {
    const written = Atomics.load(words, layout.eventsWritten);
    if (((written - Atomics.load(words, layout.eventsRead)) | 0) >= layout.eventCount) return;
    const at = layout.events + (written & (layout.eventCount - 1)) * layout.eventSize;
    words[at] = kind;
    values.forEach((v, i) => { words[at + 1 + i] = v; });
    Atomics.store(words, layout.eventsWritten, (written + 1) | 0);
    wake();
  };
  const stopped = () => !!Module.vuskStopped;
  const rate = 48000;
  let audioAsked = false;
  const keys = {
    // The page cannot ask the game whether it takes a key: it takes every
    // key of the table.
    key: (scan, prefixed, mods, typed) => {
      send(kinds.key, scan, prefixed, mods, typed);
      // The page looks for the key's picture from the next frame on.
      if (frame) frame();
      // The first key that is a gesture opens audio.
      if (!audioAsked) audioAsked = vuskPage.openAudio(rate, 0, {shared, layout}) !== 0;
      return true;
    },
    brk: () => send(kinds.brk),
    wake: () => {},
    stopped,
  };
  const pads = {
    connected: index => { send(kinds.padConnected, index); return true; },
    disconnected: index => send(kinds.padDisconnected, index),
    button: (index, button, down) => { send(kinds.padButton, index, button, down ? 1 : 0); return false; },
    stick: (index, axis, value) => { send(kinds.padStick, index, axis, value); return false; },
    repeats: () => { send(kinds.padRepeats); return false; },
    wake: () => {},
    stopped,
  };
  const worker = new Worker("vusk.js");
  let frame = null;
  const calls = {
    openCanvas: () => { vuskPage.openCanvas(); frame = vuskPage.framePainter(shared, layout); },
    listenKeys: () => vuskPage.listenKeys(keys),
    listenPads: () => vuskPage.listenPads(pads),
    frame: () => frame && frame(),
    closeAudio: () => vuskPage.closeAudio(),
    log: line => console.log(line),
    stop: code => {
      Module.vuskStopped = true;
      if (Module.onStop) Module.onStop(code);
    },
    saved: (name, ok) => { if (Module.onSaved) Module.onSaved(name, ok); },
    abort: what => { if (Module.onAbort) Module.onAbort(what); },
    deps: left => { if (Module.monitorRunDependencies) Module.monitorRunDependencies(left); },
  };
  worker.onmessage = event => calls[event.data[0]](...event.data.slice(1));
  worker.onerror = event => calls.abort(event.message);
  worker.postMessage({shared, layout, events: kinds});
  // The page has nothing else to do until the game has loaded.
  vuskPage.makeAudio(rate, true);
};
