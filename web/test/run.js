// The page in a real browser (Debian's Chromium or Firefox ESR, headless):
// what a player sees on its canvas and hears from it.
//   node run.js --npm DIR --page DIR --frame-tool settings_frame --game-dir DIR --work DIR
//               [--browser chromium|firefox] [CASE...]
//   node run.js --list
//   node run.js --npm DIR --install   (puppeteer-core from the lock file, into DIR)
// Exit code 77: the test cannot run here (no page built, no browser).
"use strict";
const fs = require("fs");
const path = require("path");
const B = require("./browser");

const BLACK = 0, RED = 4, LIGHT_GREY = 7, LIGHT_BLUE = 9, LIGHT_GREEN = 10, LIGHT_MAGENTA = 13, WHITE = 15;
const PLAYFIELD = [3, 17, 637, 477];
const PROMPT = [80, 230, 512, 246];
const PLAYER_1_X = 213;
const TICK_SAMPLES = 48000 * 65536 / 1193182;

function check(ok, why) {
  if (!ok) throw new Error(why);
}

// What this machine cannot give a case: it says so and counts as skipped.
class Skip extends Error {}

const isSettings = s => B.at(s, 300, 113) === LIGHT_BLUE && B.at(s, 5, 300) === LIGHT_BLUE &&
                        B.count(s, RED, 0, 460, 640, 468) > 50;
const isRound = s => B.at(s, 1, 240) === RED && B.at(s, 638, 240) === RED && B.at(s, 320, 478) === RED;
const hasPrompt = s => isRound(s) && B.count(s, WHITE, ...PROMPT) > 500;
const isTextScreen = s => { const lit = B.count(s, LIGHT_GREY); return lit > 0 && lit + B.count(s, BLACK) === s.length; };
const trail = (s, colour) => B.count(s, colour, ...PLAYFIELD);

async function shotWhen(page, what, test, timeoutMs = 5000) {
  return B.waitFor(what, async () => { const s = await B.frame(page); return test(s) ? s : null; }, timeoutMs);
}

// The page open on its settings screen, equal to the reference.
async function openSettings(env, page, reference) {
  await page.goto(env.url, {waitUntil: "load"});
  let last;
  try {
    return await shotWhen(page, "the settings screen", s => { last = s; return B.differences(s, reference).n === 0; });
  } catch (error) {
    const d = last ? B.differences(last, reference) : {n: "all"};
    throw new Error(`the settings screen differs from the headless PC's in ${d.n} pixels (first at ${d.first})`);
  }
}

const press = (page, key) => page.keyboard.press(key);

// From the settings screen: players 1 and 2 made computers, ENTER, and both
// trails grow.
async function computersPlay(page) {
  await press(page, "1");
  await press(page, "2");
  await press(page, "Enter");
  const first = await shotWhen(page, "a round with both trails", s => isRound(s) && trail(s, LIGHT_GREEN) > 5 && trail(s, LIGHT_MAGENTA) > 5);
  await shotWhen(page, "longer trails", s => trail(s, LIGHT_GREEN) > trail(first, LIGHT_GREEN) + 20 &&
                                            trail(s, LIGHT_MAGENTA) > trail(first, LIGHT_MAGENTA) + 20);
}

const CASES = {
  // Pixel for pixel, palette index for palette index, the headless PC's picture.
  async settings_screen_as_on_the_pc(env) {
    const page = await env.page();
    const shot = await openSettings(env, page, env.reference());
    check(!shot.includes(255), "a colour off the palette");
    // Served with the isolation headers, the game runs in a worker.
    check(await page.evaluate(() => crossOriginIsolated), "the page is not cross-origin isolated");
    check(env.browserName !== "chromium" || page.workers().length === 1, `${page.workers().length} workers on the page`);
    const scale = await page.$eval("#screen", c => [c.getBoundingClientRect().width, getComputedStyle(c).imageRendering]);
    check(scale[0] % 640 === 0 && scale[1] === "pixelated", `canvas ${scale[0]} px wide, ${scale[1]}`);
    await page.screenshot({path: path.join(env.work, "web-page.png")});
  },

  // Players 1 and 2 made computers, ENTER: the trails grow, and one of them
  // ends the round with the retry prompt.
  async computer_round_to_the_prompt(env) {
    const page = await env.page();
    await openSettings(env, page, env.reference());
    await press(page, "g");  // speed 3: computers last long
    await computersPlay(page);
    await shotWhen(page, "the retry prompt", hasPrompt, 60000);
  },

  // A host that sends no isolation headers: the game plays on the page
  // itself, a round to the retry prompt, and the line under the canvas
  // stays empty.
  async plays_where_the_page_is_not_isolated(env) {
    const server = await B.serve(env.pageDir, 0, {isolated: false});
    try {
      const page = await env.page();
      await openSettings({...env, url: server.url}, page, env.reference());
      check(!(await page.evaluate(() => crossOriginIsolated)), "the page is isolated without the headers");
      check(env.browserName !== "chromium" || page.workers().length === 0, "a worker on the page");
      await press(page, "g");
      await computersPlay(page);
      await shotWhen(page, "the retry prompt", hasPrompt, 60000);
      const line = await page.$eval("#status", e => e.textContent);
      check(line === "", `the line under the canvas says "${line}"`);
    } finally {
      await server.close();
    }
  },

  // Player 1 steers with the arrow keys; arrows and space do not scroll the page.
  async human_steers_with_arrows(env) {
    const page = await env.page();
    await openSettings(env, page, env.reference());
    await press(page, "2");  // player 2 is the computer
    await press(page, " ");
    await shotWhen(page, "player 1 on the way up", s => isRound(s) && trail(s, LIGHT_GREEN) > 30);
    await press(page, "ArrowLeft");
    const turned = await shotWhen(page, "player 1 heading left",
                                  s => B.count(s, LIGHT_GREEN, PLAYFIELD[0], PLAYFIELD[1], PLAYER_1_X - 20, PLAYFIELD[3]) > 0);
    check(B.count(turned, LIGHT_GREEN, PLAYER_1_X + 1, PLAYFIELD[1], PLAYFIELD[2], PLAYFIELD[3]) === 0, "player 1's trail right of its column");
    await press(page, "ArrowUp");
    await press(page, "ArrowDown");  // straight back: refused
    const scrolled = await page.evaluate(() => window.scrollY);
    check(scrolled === 0, `the page scrolled by ${scrolled} px`);
  },

  // Keys redefined with r are in the browser after a reload; d brings the
  // defaults back, and they too stay.
  async keys_survive_a_reload(env) {
    const page = await env.page();
    const keys = "wsadtgfhikjlzxcv";
    await openSettings(env, page, env.reference());
    await press(page, "r");
    for (const k of keys) await press(page, k);
    await press(page, "q");  // "All right. Press any key..."
    await shotWhen(page, "the settings screen again", isSettings);
    const saved = waitSaved(page);
    await press(page, "Escape");  // closing the page writes the key file
    await saved;
    await openSettings(env, page, env.reference(keys));
    await press(page, "d");
    const savedAgain = waitSaved(page);
    await press(page, "Escape");
    await savedAgain;
    await openSettings(env, page, env.reference());
  },

  // ESC: the exit report on the text screen waits for a key, then the line
  // under the canvas tells the exit code.
  async escape_to_the_exit_report(env) {
    const page = await env.page();
    await openSettings(env, page, env.reference());
    await press(page, "Escape");
    await shotWhen(page, "the exit report", isTextScreen);
    const line = () => page.$eval("#status", e => e.textContent);
    check(!(await line()).includes("exit code"), "the exit code shown before the report's key");
    await press(page, "x");
    await B.waitFor("the exit code line", async () => (await line()).includes("VUSK ended with exit code 0."), 3000);
    check(isTextScreen(await B.frame(page)), "the report left the canvas");
    await page.$eval("#status button", b => b.textContent === "Play again" || Promise.reject(new Error("no Play again")));
  },

  // Sound on, a round: every timer tick of the tap sounds the tune's tone
  // within 1%, and tones start on the tick grid.
  async tune_ticks_in_the_samples(env) {
    const page = await env.page();
    // What the page sends to the audio output, as it is played: a worklet
    // of the test's own beside whatever the page connects to the
    // destination, which posts back its input.
    await page.evaluateOnNewDocument(() => {
      window.__vuskAudioTap = [];
      // (Firefox runs this in realms without Web Audio too.)
      if (typeof AudioWorklet === "undefined") return;
      const source = `registerProcessor("vusk-test-tap", class extends AudioWorkletProcessor {
        constructor() { super(); this.kept = []; this.n = 0; }
        process(inputs) {
          const c = inputs[0][0];
          this.kept.push(c ? c.slice() : new Float32Array(128));
          if (++this.n === 16) { this.port.postMessage(this.kept); this.kept = []; this.n = 0; }
          return true;
        }
      });`;
      const url = URL.createObjectURL(new Blob([source], {type: "application/javascript"}));
      const addModule = AudioWorklet.prototype.addModule;
      AudioWorklet.prototype.addModule = function (...args) {
        return Promise.all([addModule.apply(this, args), addModule.call(this, url)]).then(() => undefined);
      };
      const connect = AudioNode.prototype.connect;
      AudioNode.prototype.connect = function (target, ...rest) {
        if (target instanceof AudioDestinationNode && !(this instanceof AudioWorkletNode && this.__tap)) {
          const tap = new AudioWorkletNode(this.context, "vusk-test-tap", {numberOfInputs: 1, outputChannelCount: [1]});
          tap.__tap = true;
          tap.port.onmessage = e => window.__vuskAudioTap.push(...e.data);
          connect.call(this, tap);
          connect.call(tap, target);
        }
        return connect.call(this, target, ...rest);
      };
    });
    await openSettings(env, page, env.reference());
    await press(page, "s");
    await press(page, "1");
    await press(page, "2");
    await press(page, "Enter");
    // Four seconds of what the page plays, however long its audio takes to
    // start (Firefox's takes a second or two).
    const tapped = () => page.evaluate(() => window.__vuskAudioTap.reduce((n, c) => n + c.length, 0));
    await B.waitFor("four seconds of the tune", async () => await tapped() >= 4 * 48000, 10000).catch(() => {});
    const state = await page.evaluate(() => Module.vuskAudio && Module.vuskAudio.ctx.state);
    if (state === "suspended" && env.browserName === "firefox") {
      throw new Skip("Firefox keeps its AudioContext suspended without a sound server (pulseaudio is not installed)");
    }
    const chunks = await page.evaluate(() => window.__vuskAudioTap.map(c => Array.from(c, v => Math.round(v * 32768))));
    const samples = [].concat(...chunks);
    check(samples.length > 48000 * 3, `only ${samples.length} samples tapped`);
    const tune = readTune(path.join(env.pageDir, "files", "vusk.zsn"));
    const played = tune.slice(0, tune.length - 1);  // the last entry never sounds
    const first = samples.findIndex(v => Math.abs(v) > 1000);
    check(first >= 0, "the tune was not heard");
    check(played[0] !== 0, "the tune starts with a rest: the test cannot find its first tick");
    const origin = first - 2;
    const whole = Math.floor((samples.length - origin) / TICK_SAMPLES) - 1;
    check(whole >= 40, `only ${whole} ticks tapped`);
    for (let k = 0; k < whole; ++k) {
      const start = Math.round(origin + k * TICK_SAMPLES), end = Math.round(origin + (k + 1) * TICK_SAMPLES);
      const hz = frequency(samples, start + 160, end - 16);
      const wanted = played[k % played.length];
      const sounds = wanted === 0 ? 0 : 1193182 / Math.floor(1193181 / wanted);
      check(wanted === 0 ? hz === 0 : Math.abs(hz - sounds) <= 0.01 * sounds,
            `tick ${k} sounds ${hz.toFixed(1)} Hz, not ${sounds.toFixed(1)} Hz`);
    }
    // After a rest a tone starts on the grid.
    let quiet = 0, onsets = 0;
    for (let i = first; i < origin + whole * TICK_SAMPLES; ++i) {
      if (Math.abs(samples[i]) > 1000) {
        if (quiet >= 160) {
          const off = (i - origin) / TICK_SAMPLES;
          check(Math.abs(off - Math.round(off)) * TICK_SAMPLES <= 3, `a tone starts at sample ${i}, off the tick grid`);
          ++onsets;
        }
        quiet = 0;
      } else if (Math.abs(samples[i]) < 64) {
        ++quiet;
      }
    }
    console.log(`audio: ${samples.length} samples, ${whole} ticks as the tune, ${onsets} onsets after rests on the grid`);
  },
};
Object.assign(CASES, require("./gamepad_cases"));

Object.assign(CASES, require("./offline_cases")({B, check, press, shotWhen, openSettings, isSettings, waitSaved, computersPlay}));

function waitSaved(page) {
  return page.evaluate(() => new Promise(resolve => {
    const before = Module.onSaved;
    Module.onSaved = (name, ok) => { Module.onSaved = before; resolve([name, ok]); };
  }));
}

function readTune(file) {
  const bytes = fs.readFileSync(file);
  const count = bytes.readUInt16LE(0);
  const tones = [];
  for (let i = 0; i < count && 2 + 2 * i + 1 < bytes.length; ++i) tones.push(bytes.readUInt16LE(2 + 2 * i));
  return tones;
}

// Hz from the rising zero crossings in [start, end), 0 for silence.
function frequency(samples, start, end) {
  const part = samples.slice(start, end);
  if (Math.max(...part.map(Math.abs)) < 64) return 0;
  const crossings = [];
  for (let i = 1; i < part.length; ++i) {
    if (part[i - 1] < 0 && part[i] >= 0) crossings.push(i - 1 + part[i - 1] / (part[i - 1] - part[i]));
  }
  if (crossings.length < 3) return -1;
  return (crossings.length - 1) * 48000 / (crossings[crossings.length - 1] - crossings[0]);
}

function options(argv) {
  const o = {cases: []};
  for (let i = 0; i < argv.length; ++i) {
    if (argv[i].startsWith("--")) o[argv[i].slice(2)] = argv[i + 1] && !argv[i + 1].startsWith("--") ? argv[++i] : true;
    else o.cases.push(argv[i]);
  }
  return o;
}

async function main() {
  const o = options(process.argv.slice(2));
  if (o.list) {
    console.log(Object.keys(CASES).join("\n"));
    return 0;
  }
  const npmDir = path.resolve(o.npm);
  if (o.install) {
    B.puppeteer(npmDir);
    return 0;
  }
  const pageDir = path.resolve(o.page);
  const browserName = o.browser || "chromium";
  if (!B.BROWSERS[browserName]) throw new Error(`no browser ${browserName}`);
  for (const [what, file] of [["the page (make web)", path.join(pageDir, "vusk.js")], [browserName, B.BROWSERS[browserName]]]) {
    if (!fs.existsSync(file)) {
      console.log(`SKIP: ${what} is missing: ${file}`);
      return 77;
    }
  }
  const work = path.resolve(o.work);
  fs.mkdirSync(work, {recursive: true});
  const frames = new Map();
  const server = await B.serve(pageDir);
  let failed = 0, skipped = 0;
  for (const name of o.cases.length ? o.cases : Object.keys(CASES)) {
    const browser = await B.launch(npmDir, [], browserName);
    const errors = [];
    const env = {
      url: server.url, work, pageDir, browserName,
      reference: keys => {
        if (!frames.has(keys)) frames.set(keys, B.referenceFrame(o["frame-tool"], o["game-dir"], work, keys));
        return frames.get(keys);
      },
      page: async () => {
        const page = await browser.newPage();
        page.on("pageerror", e => errors.push(e.message));
        page.on("console", m => { if (m.type() === "error") errors.push(m.text()); });
        return page;
      },
    };
    const started = Date.now();
    try {
      await CASES[name](env);
      check(errors.length === 0, `errors on the page: ${errors.join("; ")}`);
      console.log(`PASS ${name} in ${browserName} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
    } catch (error) {
      if (error instanceof Skip) {
        ++skipped;
        console.log(`SKIP ${name} in ${browserName}: ${error.message}`);
        continue;
      }
      ++failed;
      console.log(`FAIL ${name} in ${browserName}: ${error.message}`);
    } finally {
      await browser.close();
    }
  }
  await server.close();
  return failed ? 1 : skipped ? 77 : 0;
}

module.exports = {openSettings, isSettings, isRound, trail, shotWhen, LIGHT_GREEN, PLAYER_1_X, PLAYFIELD};
if (require.main === module) main().then(code => process.exit(code), error => { console.error(error); process.exit(1); });
