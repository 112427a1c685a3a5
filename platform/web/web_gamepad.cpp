// Gamepads: the browser's pads of the "standard" mapping handed to the PC's
// gamepads (platform/pc/gamepads), which type the players' keys. They are
// read at each animation frame while one is connected; a page without pads
// only listens for one to come.
#include <emscripten.h>

#include "platform/pc/gamepads.hpp"
#include "platform/web/web_host.hpp"

// The page's side is web_gamepad_page.js; with the game in a worker it
// writes the moves into the shared block.
EM_JS(void, web_listen_pads, (), {
    if (Module.vuskShared) {
        Module.vuskPage("listenPads");
        return;
    }
    vuskPage.listenPads({
        connected: index => Module._web_pad_connected(index) !== 0,
        disconnected: index => Module._web_pad_disconnected(index),
        button: (index, button, down) => Module._web_pad_button(index, button, down ? 1 : 0) !== 0,
        stick: (index, axis, value) => Module._web_pad_stick(index, axis, value) !== 0,
        repeats: () => Module._web_pad_repeats() !== 0,
        wake: () => { if (Module.vuskWake) Module.vuskWake(); },
        stopped: () => !!Module.vuskStopped,
    });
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
