// The game in a worker (web_worker.js, web_worker_page.js): the page's news
// taken from the shared block, and the blocking wait on its wake word.
#include <emscripten.h>

#include "platform/web/web_host.hpp"

namespace {

int inWorker = -1;

}  // namespace

EM_JS(int, web_in_worker, (), { return Module.vuskShared ? 1 : 0; });

// A save to IndexedDB (web_files.js) goes on only while the worker's own
// task loop runs.
EM_JS(int, web_saving, (), { return typeof vuskSyncing !== "undefined" && vuskSyncing ? 1 : 0; });

// The events the page wrote, handed to the devices; the wake word as it was
// before, for the wait that follows. 1 when the worklet has started.
EM_JS(int, web_take_events, (), {
    const s = Module.vuskShared, l = s.layout, w = s.words, k = s.events;
    s.seen = Atomics.load(w, l.wake);
    let read = Atomics.load(w, l.eventsRead);
    const written = Atomics.load(w, l.eventsWritten);
    for (; read !== written; read = (read + 1) | 0) {
        const at = l.events + (read & (l.eventCount - 1)) * l.eventSize;
        const a = w[at + 1], b = w[at + 2], c = w[at + 3], d = w[at + 4];
        switch (w[at]) {
            case k.key: Module._web_key(a, b, c, d); break;
            case k.brk: Module._web_break(); break;
            case k.padConnected: Module._web_pad_connected(a); break;
            case k.padDisconnected: Module._web_pad_disconnected(a); break;
            case k.padButton: Module._web_pad_button(a, b, c); break;
            case k.padStick: Module._web_pad_stick(a, b, c); break;
            case k.padRepeats: Module._web_pad_repeats(); break;
        }
    }
    Atomics.store(w, l.eventsRead, read);
    return Atomics.load(w, l.audioState) === 1 ? 1 : 0;
});

// Sleeps until the time or until the page bumps the wake word; 1 when the
// time came.
EM_JS(int, web_block, (double ms), {
    const s = Module.vuskShared;
    return Atomics.wait(s.words, s.layout.wake, s.seen, ms) === "timed-out" ? 1 : 0;
});

namespace web {

bool InWorker() {
    if (inWorker < 0) inWorker = web_in_worker();
    return inWorker != 0;
}

bool Blocking() { return InWorker() && !web_saving(); }

void TakePageNews(bool waiting) {
    if (!InWorker()) return;
    if (web_take_events()) StartSharedAudio();
    if (waiting) FeedAudio();
}

bool Block(double ms) { return web_block(ms) != 0; }

}  // namespace web
