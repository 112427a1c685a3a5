// Keys, the page's side: keyboard events as PC places (scan codes, [scan,
// 1] for the keys behind E0), modifiers and the typed character, handed to
// a sink: the game's own web_key on the page, or the shared block when the
// game runs in a worker (web_worker_page.js). Ctrl+Pause is the break.
"use strict";
var vuskPage = vuskPage || {};
vuskPage.listenKeys = sink => {
  if (vuskPage.keys) return;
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
  vuskPage.keys = event => {
    if (sink.stopped()) return;
    if (event.code === "Pause" && event.ctrlKey) {
      sink.brk();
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
      if (!sink.key(place[0], place[1], mods, typed)) return;
      if (event.metaKey || (event.ctrlKey && !altGr) || browsers(event.code)) {
        sink.wake();
        return;
      }
    }
    event.preventDefault();
    sink.wake();
  };
  window.addEventListener("keydown", vuskPage.keys);
};
