// The page's figures in headless Chromium (scripts/bench-web):
//   node bench.js --page DIR --floor DIR --npm DIR [--runs N] [--native PERCENT]
// the transfer size, the first frame of the settings screen after
// navigation, the CPU of the idle settings screen, a key to its changed
// pixels, a tick to its sound, and the pace and the CPU
// of a round at speed 1, beside the floor page (the least a round asks of a
// page) and the native game (--native, its CPU in the same play). CPU counts
// every process of the browser (its own, the GPU's, the utilities', the
// page's renderer) less the same browser on an empty page.
"use strict";
const fs = require("fs");
const path = require("path");
const B = require("./browser");

const o = {runs: 3};
for (let i = 2; i < process.argv.length; i += 2) o[process.argv[i].slice(2)] = process.argv[i + 1];
const pageDir = path.resolve(o.page);
const floorDir = path.resolve(o.floor);
const npmDir = path.resolve(o.npm);
const median = xs => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// The settings screen's marks, its blue frame and the red start line,
// looked for after each paint of the canvas.
function watchFirstSettingsFrame() {
  // The ring the page's worklet reads, from what the page hands it.
  if (typeof AudioWorkletNode !== "undefined") {
    const Node = AudioWorkletNode;
    window.AudioWorkletNode = function (context, name, options) {
      if (options && options.processorOptions && options.processorOptions.shared) window.__vuskRing = options.processorOptions;
      return new Node(context, name, options);
    };
    window.AudioWorkletNode.prototype = Node.prototype;
  }
  window.__vuskPaints = [];
  window.__vuskKeys = [];
  addEventListener("keydown", e => window.__vuskKeys.push(e.timeStamp), true);
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    put.apply(this, args);
    if (this.canvas.id !== "screen") return;
    window.__vuskPaints.push(performance.now());
    if (window.__vuskSettingsAt) return;
    const blue = (x, y) => { const d = this.getImageData(x, y, 1, 1).data; return d[0] === 0x55 && d[1] === 0x55 && d[2] === 0xff; };
    const redLine = () => {
      const d = this.getImageData(0, 460, 640, 8).data;
      let n = 0;
      for (let i = 0; i < d.length; i += 4) if (d[i] === 0xaa && d[i + 1] === 0 && d[i + 2] === 0) ++n;
      return n > 50;
    };
    if (blue(300, 113) && blue(5, 300) && redLine()) window.__vuskSettingsAt = performance.now();
  };
}

// Seconds of CPU so far: every process of the browser, and its renderers.
async function cpuTimes(browser) {
  const session = await browser.target().createCDPSession();
  const {processInfo} = await session.send("SystemInfo.getProcessInfo");
  await session.detach();
  const sum = list => list.reduce((total, p) => total + p.cpuTime, 0);
  return {all: sum(processInfo), renderer: sum(processInfo.filter(p => p.type === "renderer"))};
}

// Seconds of CPU so far of the browser's own thread that polls the pads
// (Chromium's "Gamepad polling", there once a page listens for pads), from
// /proc: the browser runs on this machine.
async function padPolling(browser) {
  const session = await browser.target().createCDPSession();
  const {processInfo} = await session.send("SystemInfo.getProcessInfo");
  await session.detach();
  let ticks = 0;
  for (const p of processInfo.filter(p => p.type === "browser")) {
    let tasks = [];
    try { tasks = fs.readdirSync(`/proc/${p.id}/task`); } catch (error) { continue; }
    for (const task of tasks) {
      try {
        const stat = fs.readFileSync(`/proc/${p.id}/task/${task}/stat`, "utf8");
        if (stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")")) !== "Gamepad polling") continue;
        const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
        ticks += Number(fields[11]) + Number(fields[12]);
      } catch (error) {}
    }
  }
  return ticks / 100;  // USER_HZ
}

// Percent of a core over seconds of wall time, from two cpuTimes.
const percent = (a, b, seconds) => ({all: (b.all - a.all) / seconds * 100, renderer: (b.renderer - a.renderer) / seconds * 100});

// The CPU of a browser over seconds, doing what the page does meanwhile.
async function measure(browser, seconds) {
  const before = await cpuTimes(browser);
  const start = Date.now();
  await B.sleep(seconds * 1000);
  return percent(before, await cpuTimes(browser), (Date.now() - start) / 1000);
}

async function openPage(browser, url) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(watchFirstSettingsFrame);
  await page.goto(url);
  await B.waitFor("the settings screen", () => page.evaluate(() => window.__vuskSettingsAt), 10000);
  return page;
}

// Trail pixels of players 1 and 2 (light green, light magenta), with the
// page's clock.
function trailCount() {
  const d = document.getElementById("screen").getContext("2d").getImageData(3, 17, 634, 460).data;
  let green = 0, magenta = 0, white = 0;
  for (let i = 0; i < d.length; i += 4) {
    if (d[i] === 0x55 && d[i + 1] === 0xff && d[i + 2] === 0x55) ++green;
    else if (d[i] === 0xff && d[i + 1] === 0x55 && d[i + 2] === 0xff) ++magenta;
    else if (d[i] === 0xff && d[i + 1] === 0xff && d[i + 2] === 0xff) ++white;
  }
  return [performance.now(), green, magenta, white];
}

async function main() {
  const server = await B.serve(pageDir);
  const rows = [];
  const size = ["index.html", "vusk-page.js", "vusk.js", "vusk.wasm", "vusk.data"].map(f => fs.statSync(path.join(pageDir, f)).size);
  const total = size.reduce((a, b) => a + b, 0);
  rows.push(["Transfer size of the page (html + page's js + game's js + wasm + data)", "at most 250 KiB",
             `${(total / 1024).toFixed(0)} KiB (${size.map(s => (s / 1024).toFixed(1)).join(" + ")})`, total <= 250 * 1024]);
  // What the app adds: the manifest, its icons and the service worker.
  const app = ["vusk.webmanifest", "vusk-192.png", "vusk-512.png", "sw.js"].map(f => fs.statSync(path.join(pageDir, f)).size);
  const appTotal = app.reduce((a, b) => a + b, 0);
  rows.push(["With the app's files (+ manifest + icons + worker)", "under 1 MB",
             `${((total + appTotal) / 1024).toFixed(0)} KiB (+ ${app.map(s => (s / 1024).toFixed(1)).join(" + ")})`, total + appTotal < 1e6]);

  const floor = await B.serve(floorDir);
  const firsts = [], idles = [], paces = [], playCpus = [], floorCpus = [], keyLatencies = [], refreshes = [];
  const tickToSound = [], outputLatency = [], padPolls = [], idlesAway = [];
  let isolated = null;
  for (let run = 0; run < Number(o.runs); ++run) {
    // The browser on an empty page: what every other figure is less of.
    let browser = await B.launch(npmDir);
    let empty, emptyPlay;
    try {
      await (await browser.newPage()).goto("about:blank");
      await B.sleep(1000);
      empty = await measure(browser, 10);
      emptyPlay = await measure(browser, 3);
    } finally {
      await browser.close();
    }
    const less = (cpu, base) => ({all: cpu.all - base.all, renderer: cpu.renderer});

    // The floor page, its square wave on from a key.
    browser = await B.launch(npmDir);
    try {
      const page = await browser.newPage();
      await page.goto(floor.url);
      await page.keyboard.press("a");
      await B.sleep(1000);
      floorCpus.push(less(await measure(browser, 3), emptyPlay));
    } finally {
      await browser.close();
    }

    browser = await B.launch(npmDir);
    try {
      let page = await openPage(browser, server.url);
      firsts.push(await page.evaluate(() => window.__vuskSettingsAt));
      isolated = await page.evaluate(() => crossOriginIsolated);
      // Idle: 10 s of the settings screen, from 1 s after it showed and
      // its service worker (a first visit's one-time fetch of the page's
      // files) is in place.
      await page.evaluate(() => navigator.serviceWorker && Promise.race([navigator.serviceWorker.ready,
                                                                         new Promise(r => setTimeout(r, 5000))]));
      await B.sleep(1000);
      const polled = await padPolling(browser);
      const idleStart = Date.now();
      idles.push(less(await measure(browser, 10), empty));
      padPolls.push((await padPolling(browser) - polled) / ((Date.now() - idleStart) / 1000) * 100);
      // The same page without the focus (the player in another window, the
      // page still in sight): it listens for no pads, and the browser stops
      // polling them.
      await page.evaluate(() => window.dispatchEvent(new Event("blur")));
      await B.sleep(1000);
      idlesAway.push(less(await measure(browser, 10), empty));
      await page.evaluate(() => window.dispatchEvent(new Event("focus")));
      await B.sleep(1000);

      // A key to its changed pixels: s twenty times (sound on and off, so
      // it ends as it began), each to the first paint of the canvas after it.
      await page.evaluate(() => { window.__vuskKeys.length = 0; window.__vuskPaints.length = 0; });
      for (let i = 0; i < 20; ++i) {
        await page.keyboard.press("s");
        await B.sleep(150);
      }
      keyLatencies.push(...await page.evaluate(() => window.__vuskKeys.map(k => {
        const paint = window.__vuskPaints.find(p => p >= k);
        return paint === undefined ? Infinity : paint - k;
      })));
      refreshes.push(await page.evaluate(() => new Promise(done => {
        const times = [];
        const step = t => { times.push(t); if (times.length < 31) requestAnimationFrame(step); else done((times[30] - times[0]) / 30); };
        requestAnimationFrame(step);
      })));

      // Pace: sound on, speed 2 -> 3 -> 1, both players to the computer,
      // start. The trails are read 3 s apart, twice only: a read of the
      // canvas holds the page up for some milliseconds, which would slow
      // the game down.
      for (const key of ["s", "g", "g", "1", "2", "Enter"]) await page.keyboard.press(key);
      for (let tries = 0; tries < 5; ++tries) {
        await B.sleep(300);
        const cpu0 = await cpuTimes(browser);
        const first = await page.evaluate(trailCount);
        await B.sleep(3000);
        const last = await page.evaluate(trailCount);
        const cpu = less(percent(cpu0, await cpuTimes(browser), (last[0] - first[0]) / 1000), emptyPlay);
        // Both still going (no retry prompt): their pixels a second, each.
        if (last[3] < 500 && first[3] < 500) {
          paces.push(((last[1] + last[2]) - (first[1] + first[2])) / 2 / ((last[0] - first[0]) / 1000));
          playCpus.push(cpu);
          // A tick's handler runs as its samples are rendered: they are
          // played after the samples queued ahead of them (the shared ring
          // from a worker, the posted chunks on the page), and heard after
          // the browser's and the output's own latency besides.
          for (let i = 0; i < 10; ++i) {
            const [ahead, device] = await page.evaluate(() => {
              const a = Module.vuskAudio, r = window.__vuskRing;
              if (!a) return [null, null];
              const device = ((a.ctx.baseLatency || 0) + (a.ctx.outputLatency || 0)) * 1000;
              if (!r) return [a.queued / a.ctx.sampleRate * 1000, device];
              const w = new Int32Array(r.shared);
              return [((w[r.layout.audioWritten] - w[r.layout.audioRead]) | 0) / a.ctx.sampleRate * 1000, device];
            });
            if (ahead !== null) {
              tickToSound.push(ahead);
              outputLatency.push(device);
            }
            await B.sleep(100);
          }
          break;
        }
        await page.keyboard.press("Enter");  // a new round
      }
    } finally {
      await browser.close();
    }
  }
  rows.push(["First frame of the settings screen after navigation", "at most 250 ms",
             `${median(firsts).toFixed(0)} ms (runs ${firsts.map(x => x.toFixed(0)).join(", ")}; ` +
             `${isolated ? "isolated: the game in a worker" : "not isolated: the game on the page"})`, median(firsts) <= 250]);
  const all = xs => median(xs.map(x => x.all)), renderer = xs => median(xs.map(x => x.renderer));
  const runs = (xs, key) => xs.map(x => x[key].toFixed(2)).join(", ");
  rows.push(["Idle settings screen over 10 s, CPU of everything the browser runs for it", "at most 0.2% of a core",
             `${all(idles).toFixed(2)}% (runs ${runs(idles, "all")}; the renderer ${renderer(idles).toFixed(2)}%; ` +
             `the browser's thread that polls the pads ${median(padPolls).toFixed(2)}%)`,
             all(idles) <= 0.2]);
  rows.push(["The same without the focus (the page in sight, the player in another window)", "at most 0.2% of a core",
             `${all(idlesAway).toFixed(2)}% (runs ${runs(idlesAway, "all")}; the renderer ${renderer(idlesAway).toFixed(2)}%)`,
             all(idlesAway) <= 0.2]);
  const sorted = [...keyLatencies].sort((a, b) => a - b);
  const pick = q => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  const refresh = median(refreshes);
  rows.push(["A key to its changed pixels on the settings screen (the canvas painted)", "within a refresh plus 2 ms",
             `p50 ${pick(0.5).toFixed(1)} ms, p99 ${pick(0.99).toFixed(1)} ms (${sorted.length} keys; a refresh ${refresh.toFixed(1)} ms)`,
             pick(0.99) <= refresh + 2]);
  if (tickToSound.length) {
    rows.push(["A timer tick to its sound in that play: the samples queued ahead of it", "at most 15 ms",
               `${median(tickToSound).toFixed(1)} ms (from ${Math.min(...tickToSound).toFixed(1)} to ${Math.max(...tickToSound).toFixed(1)}; ` +
               `the browser's and the output's latency add ${median(outputLatency).toFixed(1)} ms)`,
               median(tickToSound) <= 15]);
  }
  if (paces.length) {
    const rate = median(paces), off = (rate - 100) / 100 * 100;
    rows.push(["Pace at speed 1, two computer players (100 px/s)", "within 0.5%",
               `${rate.toFixed(2)} px/s (${off >= 0 ? "+" : ""}${off.toFixed(2)}%; runs ${paces.map(x => x.toFixed(2)).join(", ")})`,
               Math.abs(off) <= 0.5]);
    const ratio = (a, b) => `${(a / b).toFixed(2)}x`;
    rows.push(["That play, CPU of everything the browser runs for the page", "at most 1.5x the floor page's",
               `${all(playCpus).toFixed(1)}% against the floor's ${all(floorCpus).toFixed(1)}%: ` +
               `${ratio(all(playCpus), all(floorCpus))} (runs ${runs(playCpus, "all")} and ${runs(floorCpus, "all")})`,
               all(playCpus) <= 1.5 * all(floorCpus)]);
    rows.push(["That play, CPU of the page's renderer (its threads, workers, audio worklet)", "at most 1.5x the floor page's",
               `${renderer(playCpus).toFixed(1)}% against the floor's ${renderer(floorCpus).toFixed(1)}%: ` +
               `${ratio(renderer(playCpus), renderer(floorCpus))}`, renderer(playCpus) <= 1.5 * renderer(floorCpus)]);
    if (o.native) {
      rows.push(["The native game in the same play, CPU of its process", "-",
                 `${Number(o.native).toFixed(2)}%: the page takes ${ratio(all(playCpus), Number(o.native))} of it`, true]);
    }
  } else {
    rows.push(["Pace at speed 1", "within 0.5%", "no round lasted long enough", false]);
  }
  await server.close();
  await floor.close();
  console.log("| Figure | Goal | Measured | Met |\n|---|---|---|---|");
  for (const [what, goal, got, met] of rows) console.log(`| ${what} | ${goal} | ${got} | ${met ? "yes" : "NO"} |`);
  return rows.every(r => r[3]) ? 0 : 1;
}

main().then(code => process.exit(code), error => { console.error(error); process.exit(1); });
