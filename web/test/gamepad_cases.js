// The page's gamepads in a real browser: a stand-in for the browser's pads
// (navigator.getGamepads and the connection events) that a case moves, and
// what the canvas shows of it.
"use strict";
const B = require("./browser");

const LIGHT_MAGENTA = 13;
const PLAYER_2_X = 426;
const START = 9, BACK = 8, A = 0, LEFT = 14, RIGHT = 15;

function check(ok, why) {
  if (!ok) throw new Error(why);
}

// Runs in the page before its scripts: pads of the "standard" mapping, each
// at the lowest free index unless a case names one, as browsers give them.
function standIn() {
  const slots = [];
  Object.defineProperty(navigator, "getGamepads", {value: () => slots.slice(), configurable: true});
  const tell = (type, pad) => {
    const event = new Event(type);
    Object.defineProperty(event, "gamepad", {value: pad});
    window.dispatchEvent(event);
  };
  window.__pads = {
    connect(at) {
      const index = at !== undefined ? at : (slots.indexOf(null) >= 0 ? slots.indexOf(null) : slots.length);
      const pad = {index, id: "VUSK test pad", mapping: "standard", connected: true, timestamp: 0, axes: [0, 0, 0, 0],
                   buttons: Array.from({length: 17}, () => ({pressed: false, touched: false, value: 0}))};
      slots[index] = pad;
      tell("gamepadconnected", pad);
      return index;
    },
    disconnect(index) {
      const pad = slots[index];
      slots[index] = null;
      pad.connected = false;
      tell("gamepaddisconnected", pad);
    },
    button(index, b, down) { Object.assign(slots[index].buttons[b], {pressed: down, touched: down, value: down ? 1 : 0}); },
    axis(index, a, value) { slots[index].axes[a] = value; },
  };
}

async function openWithPads(env) {
  const page = await env.page();
  await page.evaluateOnNewDocument(standIn);
  await require("./run").openSettings(env, page, env.reference());
  return page;
}

const connect = (page, at) => page.evaluate(at => window.__pads.connect(at), at);
// Two animation frames: the page has looked at its pads since.
const frames = page => page.evaluate(() => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))));
async function hold(page, index, button, down = true) {
  await page.evaluate((i, b, d) => window.__pads.button(i, b, d), index, button, down);
  await frames(page);
}
async function tap(page, index, button) {
  await hold(page, index, button, true);
  await hold(page, index, button, false);
}

// Player 1 heading left and player 2 heading right, each from its own
// column and neither crossing to the other side of it.
async function turnedApart(page) {
  const {shotWhen, isRound, LIGHT_GREEN, PLAYER_1_X, PLAYFIELD} = require("./run");
  const [, top, right, bottom] = PLAYFIELD;
  const shot = await shotWhen(page, "player 1 heading left and player 2 right", s =>
    isRound(s) && B.count(s, LIGHT_GREEN, PLAYFIELD[0], top, PLAYER_1_X - 20, bottom) > 0 &&
    B.count(s, LIGHT_MAGENTA, PLAYER_2_X + 20, top, right, bottom) > 0);
  check(B.count(shot, LIGHT_GREEN, PLAYER_1_X + 1, top, right, bottom) === 0, "player 1's trail right of its column");
  check(B.count(shot, LIGHT_MAGENTA, PLAYFIELD[0], top, PLAYER_2_X, bottom) === 0, "player 2's trail left of its column");
}

async function bothOnTheWay(page) {
  const {shotWhen, trail, isRound, LIGHT_GREEN} = require("./run");
  await shotWhen(page, "both players on the way up", s => isRound(s) && trail(s, LIGHT_GREEN) > 30 && trail(s, LIGHT_MAGENTA) > 30);
}

module.exports = {
  // Two pads: START on the first starts the match, each D-pad turns its own
  // player, BACK on the second goes back to the settings screen.
  async two_pads_start_steer_and_go_back(env) {
    const page = await openWithPads(env);
    await connect(page);
    await connect(page);
    await tap(page, 0, START);
    await bothOnTheWay(page);
    await hold(page, 0, LEFT);
    await hold(page, 1, RIGHT);
    await turnedApart(page);
    await hold(page, 0, LEFT, false);
    await hold(page, 1, RIGHT, false);
    await tap(page, 1, BACK);
    await require("./run").shotWhen(page, "the settings screen again", require("./run").isSettings);
  },

  // Players by connection order: a fifth pad is ignored, and stays so when a
  // player is freed; the next pad connected takes the freed player 1 (A
  // starts), the second pad keeps player 2 (its stick steers).
  async pads_take_players_in_order(env) {
    const page = await openWithPads(env);
    for (let n = 0; n < 5; ++n) await connect(page);
    await page.evaluate(() => window.__pads.disconnect(0));
    const next = await connect(page, 7);
    await tap(page, 4, START);
    await B.sleep(500);
    check(require("./run").isSettings(await B.frame(page)), "the fifth pad's START was taken");
    await tap(page, next, A);
    await bothOnTheWay(page);
    await hold(page, next, LEFT);
    await page.evaluate(() => window.__pads.axis(1, 0, 0.9));
    await frames(page);
    await turnedApart(page);
  },

  // A page without pads that loses the focus stops listening for them (the
  // browser would poll all the while); a pad that came meanwhile is taken
  // as the page gets the focus back, and starts the match.
  async a_pad_that_came_while_the_page_was_elsewhere_is_taken_on_its_return(env) {
    const page = await openWithPads(env);
    await page.evaluate(() => window.dispatchEvent(new Event("blur")));
    const pad = await connect(page);
    await tap(page, pad, START);
    await B.sleep(500);
    check(require("./run").isSettings(await B.frame(page)), "a pad was listened to while the page was elsewhere");
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await tap(page, pad, START);
    await bothOnTheWay(page);
  },
};
