// Keys: the page's keyboard events as PC keys into the BIOS buffer (the
// table is the PC's own, platform/pc/pc_keys), Ctrl+Pause as a break. A key
// that the game takes is kept from the page, so arrows and space do not
// scroll it.
#include <emscripten.h>

#include <algorithm>

#include "platform/host/host.hpp"
#include "platform/pc/keyboard.hpp"
#include "platform/pc/pc_keys.hpp"
#include "platform/web/web_host.hpp"

namespace {

// A wait for input lasts at least this long unless input comes: each wake-up
// of a page costs the browser some 25 us of its own, so the settings page's
// 8 ms naps would cost 3% of a core; a key ends the wait at once all the same.
constexpr int64_t kShortestInputWaitNs = 50 * web::kMs;

enum Modifier { kShift = 1, kCtrl = 2, kAlt = 4, kAltGr = 8, kCapsLock = 16, kNumLock = 32 };

}  // namespace

// The page's side (web_input_page.js) hands each key to web_key, or, with
// the game in a worker, writes it into the shared block.
EM_JS(void, web_listen_keys, (), {
    if (Module.vuskShared) {
        Module.vuskPage("listenKeys");
        return;
    }
    vuskPage.listenKeys({
        key: (scan, prefixed, mods, typed) => Module._web_key(scan, prefixed, mods, typed) !== 0,
        brk: () => Module._web_break(),
        wake: () => { if (Module.vuskWake) Module.vuskWake(); },
        stopped: () => !!Module.vuskStopped,
    });
    // Audio opens at the first key: its context is made ready meanwhile.
    vuskPage.makeAudio(48000);
});

extern "C" {

EMSCRIPTEN_KEEPALIVE int web_key(int scan, int prefixed, int mods, int typed) {
    // The first key is the gesture that lets the page sound.
    web::OpenAudio();
    const PcModifiers modifiers{(mods & kShift) != 0,   (mods & kCtrl) != 0,     (mods & kAlt) != 0,
                                (mods & kAltGr) != 0,   (mods & kCapsLock) != 0, (mods & kNumLock) != 0};
    // The page's events name no unshifted character of the layout.
    const PcKeyPress press{{static_cast<uint8_t>(scan), prefixed != 0}, modifiers};
    const PcKeystroke key = TranslatePcKey(press, static_cast<char32_t>(typed));
    if (!key.valid) return 0;
    PushKey(key.character, key.scan);
    return 1;
}

EMSCRIPTEN_KEEPALIVE void web_break() { RaiseBreak(); }

}  // extern "C"

namespace web {
void ListenToKeys() {
    web_listen_keys();
    PrepareAudio();
}
}  // namespace web

namespace host {

void Poll() {
    web::TakePageNews(false);
    web::RunClockTicks();
    web::ScheduleFrame(false);
    web::YieldIfLongRun();
}

bool WaitForInput(int64_t deadline) {
    web::SleepUntil(std::max(deadline, MonotonicNs() + kShortestInputWaitNs), true);
    return !KeyBufferEmpty() || BreakRaised();
}

}  // namespace host
