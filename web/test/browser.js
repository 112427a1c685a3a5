// What the browser tests and the figures share: the page served from
// 127.0.0.1, Debian's Chromium or Firefox ESR headless under puppeteer-core, and the
// canvas read back as the game's colour indices.
"use strict";
const fs = require("fs");
const http = require("http");
const os = require("os");
const path = require("path");
const {execFileSync, spawn} = require("child_process");

const PALETTE = [
  0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
  0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
];
const WIDTH = 640, HEIGHT = 480;

// puppeteer-core, installed from the lock file beside this one into a
// folder of the build (npm ci), never a browser of its own.
function puppeteer(dir) {
  const lock = path.join(__dirname, "package-lock.json");
  const copy = path.join(dir, "package-lock.json");
  const installed = path.join(dir, "node_modules", "puppeteer-core");
  if (!fs.existsSync(installed) || !fs.existsSync(copy) || fs.readFileSync(copy, "utf8") !== fs.readFileSync(lock, "utf8")) {
    fs.mkdirSync(dir, {recursive: true});
    fs.copyFileSync(path.join(__dirname, "package.json"), path.join(dir, "package.json"));
    fs.copyFileSync(lock, copy);
    execFileSync("npm", ["ci", "--no-audit", "--no-fund", "--loglevel=error"], {
      cwd: dir, stdio: "inherit", env: {...process.env, PUPPETEER_SKIP_DOWNLOAD: "1"},
    });
  }
  return require(installed);
}

const TYPES = {".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm", ".data": "application/octet-stream",
               ".webmanifest": "application/manifest+json", ".png": "image/png"};

// What makes a page cross-origin isolated (and so its game run in a
// worker), as the page's own server sends it (scripts/serve-web).
const ISOLATION = {"Cross-Origin-Opener-Policy": "same-origin", "Cross-Origin-Embedder-Policy": "require-corp"};

// A static server of the page's folder on a free port of 127.0.0.1, or on
// the given one (the same origin again); with the isolation headers unless
// told not to (a host that cannot send them).
function serve(root, port = 0, {isolated = true} = {}) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://x").pathname);
    const file = path.join(root, name === "/" ? "index.html" : name);
    if (!file.startsWith(root) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, {"Content-Type": TYPES[path.extname(file)] || "application/octet-stream", "Cache-Control": "no-store",
                             ...(isolated ? ISOLATION : {})});
    fs.createReadStream(file).pipe(response);
  });
  return new Promise(resolve => server.listen(port, "127.0.0.1", () => resolve({
    url: `http://127.0.0.1:${server.address().port}/`,
    port: server.address().port,
    close: () => new Promise(done => { server.close(done); server.closeAllConnections(); }),
  })));
}

// The browsers a Linux player has, as Debian installs them.
const BROWSERS = {
  chromium: process.env.CHROMIUM || "/usr/bin/chromium",
  firefox: process.env.FIREFOX || "/usr/bin/firefox-esr",
};

// A sound server of the test's own, a PulseAudio null sink, for a browser
// that plays nothing without one (Firefox: its AudioContext stays
// suspended); null where pulseaudio is not installed.
async function privateSoundServer(dir) {
  const pulseaudio = ["/usr/bin/pulseaudio", "/bin/pulseaudio"].find(f => fs.existsSync(f));
  if (!pulseaudio) return null;
  const runtime = path.join(dir, "pulse");
  fs.mkdirSync(runtime, {mode: 0o700});
  const env = {...process.env, XDG_RUNTIME_DIR: runtime, PULSE_RUNTIME_PATH: runtime, HOME: dir};
  const server = spawn(pulseaudio, ["-n", "--daemonize=no", "--exit-idle-time=-1", "-L", "module-null-sink",
                                    "-L", "module-native-protocol-unix"], {env, stdio: "ignore"});
  const socket = path.join(runtime, "native");
  await waitFor("the private sound server", async () => fs.existsSync(socket), 5000).catch(() => {});
  return {address: `unix:${socket}`, stop: () => server.kill()};
}

// Chromium speaks CDP to puppeteer-core, Firefox WebDriver BiDi.
async function launch(npmDir, extraArgs = [], browserName = "chromium") {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), `vusk-${browserName}-`));
  let options, sound = null;
  if (browserName === "firefox") {
    sound = await privateSoundServer(profile);
    options = {
      browser: "firefox",
      env: {...process.env, ...(sound ? {PULSE_SERVER: sound.address} : {})},
      extraPrefsFirefox: {"browser.shell.checkDefaultBrowser": false, "datareporting.policy.dataSubmissionEnabled": false, "media.autoplay.default": 0, "media.autoplay.block-webaudio": false, "media.autoplay.blocking_policy": 0},
      args: ["--width=800", "--height=600", ...extraArgs],
    };
  } else {
    const args = ["--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update",
                  "--disable-sync", "--window-size=800,600", ...extraArgs];
    if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
    options = {args};
  }
  const browser = await puppeteer(npmDir).launch({
    ...options,
    executablePath: BROWSERS[browserName],
    headless: true,
    userDataDir: profile,
    defaultViewport: {width: 800, height: 600},
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    if (sound) sound.stop();
    fs.rmSync(profile, {recursive: true, force: true});
  };
  return browser;
}

// The canvas as 640x480 colour indices; 255 for a colour off the palette.
async function frame(page) {
  const encoded = await page.evaluate(palette => {
    const canvas = document.getElementById("screen");
    const rgba = canvas.getContext("2d").getImageData(0, 0, 640, 480).data;
    const index = new Map(palette.map((rgb, i) => [rgb, i]));
    const out = new Uint8Array(640 * 480);
    for (let i = 0; i < out.length; ++i) {
      const rgb = rgba[4 * i] << 16 | rgba[4 * i + 1] << 8 | rgba[4 * i + 2];
      out[i] = index.has(rgb) ? index.get(rgb) : 255;
    }
    let text = "";
    for (let i = 0; i < out.length; i += 8192) text += String.fromCharCode.apply(null, out.subarray(i, i + 8192));
    return btoa(text);
  }, PALETTE);
  return Buffer.from(encoded, "base64");
}

const at = (shot, x, y) => shot[y * WIDTH + x];
function count(shot, colour, x0 = 0, y0 = 0, x1 = WIDTH, y1 = HEIGHT) {
  let n = 0;
  for (let y = y0; y < y1; ++y) for (let x = x0; x < x1; ++x) if (shot[y * WIDTH + x] === colour) ++n;
  return n;
}
// How many pixels differ, and the first one.
function differences(a, b) {
  let n = 0, first = -1;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) { if (first < 0) first = i; ++n; }
  return {n, first: first < 0 ? null : [first % WIDTH, Math.floor(first / WIDTH)]};
}

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));
async function waitFor(what, test, timeoutMs) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    last = await test();
    if (last) return last;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

// The settings screen, as the reference tool draws it on the headless PC.
function referenceFrame(tool, gameDir, work, keys) {
  const out = path.join(work, `settings-${keys || "default"}.frame`);
  execFileSync(tool, [gameDir, out, ...(keys ? [keys] : [])], {stdio: "inherit"});
  return fs.readFileSync(out);
}

module.exports = {puppeteer, PALETTE, WIDTH, HEIGHT, BROWSERS, serve, launch, frame, at, count, differences, sleep, waitFor, referenceFrame};
