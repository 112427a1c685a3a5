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

// The physical keys by their names in the page's events, as PC scan codes
// ([scan, 1] for the keys behind E0).
EM_JS(void, web_listen_keys, (), {
    if (Module.vuskKeys) return;
    const places = {
        Escape: 1, Minus: 12, Equal: 13, Backspace: 14, Tab: 15, BracketLeft: 26, BracketRight: 27, Enter: 28,
        Semicolon: 39, Quote: 40, Backquote: 41, Backslash: 43, Comma: 51, Period: 52, Slash: 53, Space: 57,
        NumpadMultiply: 55, F11: 87, F12: 88, IntlBackslash: 86, Numpad7: 71, Numpad8: 72, Numpad9: 73,
        NumpadSubtract: 74, Numpad4: 75, Numpad5: 76, Numpad6: 77, NumpadAdd: 78, Numpad1: 79, Numpad2: 80,
        Numpad3: 81, Numpad0: 82, NumpadDecimal: 83,
        NumpadEnter: [28, 1], NumpadDivide: [53, 1], Home: [71, 1], ArrowUp: [72, 1], PageUp: [73, 1],
        ArrowLeft: [75, 1], ArrowRight: [77, 1], End: [79, 1], ArrowDown: [80, 1], PageDown: [81, 1],
        Insert: [82, 1], Delete: [83, 1]
    };
    const letters = [30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44];
    for (let i = 0; i < 26; ++i) places["Key" + String.fromCharCode(65 + i)] = letters[i];
    for (let i = 1; i <= 9; ++i) places["Digit" + i] = i + 1;
    places.Digit0 = 11;
    for (let i = 1; i <= 10; ++i) places["F" + i] = 58 + i;
    // What stays the browser's even when the game takes it too: reload,
    // full screen, the developer tools, and every Ctrl or Meta chord.
    const browsers = code => code === "F5" || code === "F11" || code === "F12";
    Module.vuskKeys = event => {
        if (Module.vuskStopped) return;
        if (event.code === "Pause" && event.ctrlKey) {
            Module._web_break();
        } else {
            let place = places[event.code];
            if (place === undefined) return;
            if (typeof place === "number") place = [place, 0];
            const chars = Array.from(event.key || "");
            const typed = chars.length === 1 ? chars[0].codePointAt(0) : 0;
            const altGr = event.getModifierState("AltGraph");
            const mods = (event.shiftKey ? 1 : 0) | (event.ctrlKey && !altGr ? 2 : 0) | (event.altKey && !altGr ? 4 : 0) |
                         (altGr ? 8 : 0) | (event.getModifierState("CapsLock") ? 16 : 0) |
                         (event.getModifierState("NumLock") ? 32 : 0);
            if (!Module._web_key(place[0], place[1], mods, typed)) return;
            if (event.metaKey || (event.ctrlKey && !altGr) || browsers(event.code)) {
                if (Module.vuskWake) Module.vuskWake();
                return;
            }
        }
        event.preventDefault();
        if (Module.vuskWake) Module.vuskWake();
    };
    window.addEventListener("keydown", Module.vuskKeys);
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
void ListenToKeys() { web_listen_keys(); }
}  // namespace web

namespace host {

void Poll() {
    web::RunClockTicks();
    web::ScheduleFrame();
    web::YieldIfLongRun();
}

bool WaitForInput(int64_t deadline) {
    web::SleepUntil(std::max(deadline, MonotonicNs() + kShortestInputWaitNs), true);
    return !KeyBufferEmpty() || BreakRaised();
}

}  // namespace host
