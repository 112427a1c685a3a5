// Gamepads: the browser's pads of the "standard" mapping handed to the PC's
// gamepads (platform/pc/gamepads), which type the players' keys. They are
// read at each animation frame while one is connected; a page without pads
// only listens for one to come.
#include <emscripten.h>

#include "platform/pc/gamepads.hpp"
#include "platform/web/web_host.hpp"

// The standard mapping's buttons in the order of GamepadButton: the D-pad's
// up, down, left and right, START, BACK and A; axes 0 and 1 the left stick.
EM_JS(void, web_listen_pads, (), {
    if (Module.vuskPads) return;
    const pads = Module.vuskPads = new Map();  // the browser's index: what was last handed on
    const buttons = [12, 13, 14, 15, 9, 8, 0];
    let frame = 0;
    const look = () => {
        frame = 0;
        if (Module.vuskStopped) return;
        const now = navigator.getGamepads();
        let typed = false;
        pads.forEach((last, index) => {
            const pad = now[index];
            if (!pad || !pad.connected) return;
            buttons.forEach((b, i) => {
                const down = !!(pad.buttons[b] && pad.buttons[b].pressed);
                if (down === last.buttons[i]) return;
                last.buttons[i] = down;
                typed = Module._web_pad_button(index, i, down) !== 0 || typed;
            });
            for (let a = 0; a < 2; ++a) {
                const value = Math.max(-32768, Math.min(32767, Math.round((pad.axes[a] || 0) * 32767)));
                if (value === last.axes[a]) continue;
                last.axes[a] = value;
                typed = Module._web_pad_stick(index, a, value) !== 0 || typed;
            }
        });
        typed = Module._web_pad_repeats() !== 0 || typed;
        if (typed && Module.vuskWake) Module.vuskWake();
        if (pads.size) frame = requestAnimationFrame(look);
    };
    const connect = pad => {
        if (!pad || pad.mapping !== "standard" || pads.has(pad.index)) return;
        // A fifth pad is the PC's to ignore, and stays ignored.
        if (!Module._web_pad_connected(pad.index)) return;
        pads.set(pad.index, {buttons: buttons.map(() => false), axes: [0, 0]});
        if (!frame) frame = requestAnimationFrame(look);
    };
    window.addEventListener("gamepadconnected", event => connect(event.gamepad));
    window.addEventListener("gamepaddisconnected", event => {
        if (pads.delete(event.gamepad.index)) Module._web_pad_disconnected(event.gamepad.index);
    });
    // Pads the browser already showed the page before it listened.
    if (navigator.getGamepads) Array.from(navigator.getGamepads()).forEach(connect);
});

extern "C" {

EMSCRIPTEN_KEEPALIVE int web_pad_connected(int index) { return ConnectGamepad(index) != 0; }
EMSCRIPTEN_KEEPALIVE void web_pad_disconnected(int index) { DisconnectGamepad(index); }

EMSCRIPTEN_KEEPALIVE int web_pad_button(int index, int button, int down) {
    const int player = GamepadPlayer(index);
    return player && MoveGamepadButton(player, static_cast<GamepadButton>(button), down != 0);
}

EMSCRIPTEN_KEEPALIVE int web_pad_stick(int index, int axis, int value) {
    const int player = GamepadPlayer(index);
    return player && MoveGamepadStick(player, static_cast<GamepadAxis>(axis), value);
}

EMSCRIPTEN_KEEPALIVE int web_pad_repeats() { return RepeatGamepads(); }

}  // extern "C"

namespace web {
void ListenToGamepads() { web_listen_pads(); }
}  // namespace web
