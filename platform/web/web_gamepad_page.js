// Gamepads, the page's side: the browser's pads of the "standard" mapping,
// read at each animation frame while one is connected, their moves handed
// to a sink (the game's web_pad_* on the page, or the shared block when the
// game runs in a worker). A page without pads only listens for one to come,
// and only while it has the focus.
"use strict";
var vuskPage = vuskPage || {};
// The standard mapping's buttons in the order of GamepadButton: the D-pad's
// up, down, left and right, START, BACK and A; axes 0 and 1 the left stick.
vuskPage.listenPads = sink => {
  if (vuskPage.pads) return;
  const pads = vuskPage.pads = new Map();  // the browser's index: what was last handed on
  const buttons = [12, 13, 14, 15, 9, 8, 0];
  let frame = 0;
  const look = () => {
    frame = 0;
    if (sink.stopped()) return;
    const now = navigator.getGamepads();
    let typed = false;
    pads.forEach((last, index) => {
      const pad = now[index];
      if (!pad || !pad.connected) return;
      buttons.forEach((b, i) => {
        const down = !!(pad.buttons[b] && pad.buttons[b].pressed);
        if (down === last.buttons[i]) return;
        last.buttons[i] = down;
        typed = sink.button(index, i, down) || typed;
      });
      for (let a = 0; a < 2; ++a) {
        const value = Math.max(-32768, Math.min(32767, Math.round((pad.axes[a] || 0) * 32767)));
        if (value === last.axes[a]) continue;
        last.axes[a] = value;
        typed = sink.stick(index, a, value) || typed;
      }
    });
    typed = sink.repeats() || typed;
    if (typed) sink.wake();
    if (pads.size) frame = requestAnimationFrame(look);
  };
  const connect = pad => {
    if (!pad || pad.mapping !== "standard" || pads.has(pad.index)) return;
    // A fifth pad is the PC's to ignore, and stays ignored.
    if (!sink.connected(pad.index)) return;
    pads.set(pad.index, {buttons: buttons.map(() => false), axes: [0, 0]});
    if (!frame) frame = requestAnimationFrame(look);
  };
  const connected = event => connect(event.gamepad);
  const disconnected = event => {
    if (pads.delete(event.gamepad.index)) sink.disconnected(event.gamepad.index);
  };
  // A browser that is listened to for pads polls them all the time (Chromium:
  // a few percent of a core), so a page that is not the player's, and has no
  // pad, stops listening until it is again.
  let listening = false;
  const listen = on => {
    if (on === listening) return;
    listening = on;
    const change = on ? window.addEventListener : window.removeEventListener;
    change("gamepadconnected", connected);
    change("gamepaddisconnected", disconnected);
    // Pads the browser already showed the page before it listened.
    if (on && navigator.getGamepads) Array.from(navigator.getGamepads()).forEach(connect);
  };
  window.addEventListener("focus", () => listen(true));
  window.addEventListener("blur", () => listen(pads.size > 0));
  listen(document.hasFocus());
};
