// The page as an installed app: after one visit it plays with the server
// gone, and a new build on the server is what plays after the next load,
// with the player's keys kept. Each case serves the page itself, so that it
// can stop the server or serve another build at the same origin.
"use strict";
const fs = require("fs");
const http = require("http");
const path = require("path");

module.exports = ({B, check, press, shotWhen, openSettings, isSettings, waitSaved, computersPlay}) => {
  // Where the settings screen draws its title "V U S K": size 2, from here.
  const TITLE_X = 265, TITLE_Y = 40;

  const refused = url => new Promise(resolve => http.get(url, () => resolve(false)).on("error", () => resolve(true)));

  // The worker controls the page once it has kept every file.
  const controlled = page => page.waitForFunction(() => navigator.serviceWorker.controller !== null, {timeout: 20000});
  const cacheNames = page => page.evaluate(() => caches.keys());

  // The 512 px icon, as the browser loads it for the page: each of its
  // 32 px steps is one pixel of the title's letters V U / S K.
  async function iconIsTheTitle(page, shot) {
    const icon = await page.evaluate(() => new Promise((resolve, reject) => {
      const image = new Image();
      image.onload = () => {
        const canvas = document.createElement("canvas");
        canvas.width = image.naturalWidth;
        canvas.height = image.naturalHeight;
        const c = canvas.getContext("2d");
        c.drawImage(image, 0, 0);
        const d = c.getImageData(0, 0, canvas.width, canvas.height).data;
        const lit = [];
        for (let i = 0; i < d.length; i += 4) lit.push(d[i] + d[i + 1] + d[i + 2] > 0 ? 1 : 0);
        resolve({width: canvas.width, height: canvas.height, lit});
      };
      image.onerror = () => reject(new Error("the icon did not load"));
      image.src = "vusk-512.png";
    }));
    check(icon.width === 512 && icon.height === 512, `the icon is ${icon.width}x${icon.height}`);
    let lit = 0;
    for (let y = 0; y < 16; ++y) {
      for (let x = 0; x < 16; ++x) {
        const letter = (y >= 8 ? 2 : 0) + (x >= 8 ? 1 : 0);
        const onScreen = B.at(shot, TITLE_X + letter * 32 + 2 * (x % 8), TITLE_Y + 2 * (y % 8)) !== 0;
        for (const [dx, dy] of [[0, 0], [31, 0], [0, 31], [31, 31], [16, 16]]) {
          check(icon.lit[(y * 32 + dy) * 512 + x * 32 + dx] === (onScreen ? 1 : 0),
                `the icon at (${x * 32 + dx}, ${y * 32 + dy}) is not the title's letter pixel`);
        }
        lit += onScreen;
      }
    }
    check(lit > 20, "no title on the settings screen");
  }

  return {
    // One visit, the server stopped: a reload shows the settings screen
    // and plays; the manifest the browser read names the game and its icons.
    async plays_offline_after_one_visit(env) {
      const server = await B.serve(env.pageDir);
      const here = {...env, url: server.url};
      const page = await env.page();
      await openSettings(here, page, env.reference());
      let read;
      if (env.browserName === "chromium") {
        // What the browser itself read and would install from.
        const cdp = await page.createCDPSession();
        const manifest = await cdp.send("Page.getAppManifest");
        check(manifest.errors.length === 0, `manifest errors: ${JSON.stringify(manifest.errors)}`);
        read = JSON.parse(manifest.data);
      } else {
        // Firefox installs no pages as apps: the manifest the page links.
        read = await page.evaluate(() => fetch(document.querySelector('link[rel="manifest"]').href).then(r => r.json()));
      }
      check(read.name === "VUSK" && ["standalone", "fullscreen"].includes(read.display), `manifest ${JSON.stringify(read)}`);
      check(["192x192", "512x512"].every(size => read.icons.some(i => i.sizes === size)), "the manifest lacks an icon");
      const type = await page.evaluate(() => fetch("vusk.webmanifest", {cache: "no-store"}).then(r => r.headers.get("Content-Type")));
      check(type === "application/manifest+json", `the manifest is served as ${type}`);
      await controlled(page);

      await server.close();
      check(await refused(server.url), "the server still answers");
      const shot = await openSettings(here, page, env.reference());
      await iconIsTheTitle(page, shot);
      await computersPlay(page);
    },

    // Build A visited, keys redefined and saved; build B served instead.
    // The next visit still plays A and says B is ready; the one after
    // plays B, with A's cache gone and the keys still there.
    async update_taken_at_the_next_load(env) {
      const b = path.join(env.work, "page-b");
      fs.rmSync(b, {recursive: true, force: true});
      fs.mkdirSync(b);
      for (const name of fs.readdirSync(env.pageDir)) {
        const from = path.join(env.pageDir, name);
        if (fs.statSync(from).isFile()) fs.copyFileSync(from, path.join(b, name));
      }
      const html = fs.readFileSync(path.join(b, "index.html"), "utf8").replace('<html lang="en">', '<html lang="en" data-build="b">');
      check(html.includes('data-build="b"'), "index.html has no <html lang=\"en\">");
      fs.writeFileSync(path.join(b, "index.html"), html);
      const worker = fs.readFileSync(path.join(b, "sw.js"), "utf8");
      const version = /const VERSION = "([0-9a-f]+)";/.exec(worker);
      check(version, "sw.js names no version");
      fs.writeFileSync(path.join(b, "sw.js"), worker.replace(version[0], `const VERSION = "${version[1]}b";`));

      const a = await B.serve(env.pageDir);
      const here = {...env, url: a.url};
      let page = await env.page();
      const keys = "wsadtgfhikjlzxcv";
      await openSettings(here, page, env.reference());
      await controlled(page);
      check((await cacheNames(page)).join() === `vusk-${version[1]}`, `caches ${await cacheNames(page)}`);
      await press(page, "r");
      for (const k of keys) await press(page, k);
      await press(page, "q");
      await shotWhen(page, "the settings screen again", isSettings);
      const saved = waitSaved(page);
      await press(page, "Escape");  // the key file is written as the game ends
      check((await saved)[1], "the keys were not saved");
      await a.close();

      const served = await B.serve(b, a.port);
      try {
        await openSettings(here, page, env.reference(keys));
        check(await page.evaluate(() => !document.documentElement.dataset.build), "build B at the first visit after it was served");
        await B.waitFor("the line that a new version is ready", () =>
          page.$eval("#status", e => e.textContent.includes("new version")), 20000);

        await page.goto(here.url, {waitUntil: "load"});
        // The new version takes over before the game runs. On a busy
        // machine Chromium may not let it while the old one serves the tab
        // (the old one plays after the page's 10 s): it is the new one in
        // the next tab, as when a player comes back.
        const isB = (tab, timeout) => tab.waitForFunction(() => document.documentElement.dataset.build === "b", {timeout})
          .then(() => true, () => false);
        if (!await isB(page, 12000)) {
          console.log("the new version was not taken in this tab: a new tab");
          await page.close();
          page = await env.page();
          await page.goto(here.url, {waitUntil: "load"});
          check(await isB(page, 20000), "build B did not take over in a new tab either");
        }
        await shotWhen(page, "build B's settings screen with the keys of A", s => B.differences(s, env.reference(keys)).n === 0);
        check((await cacheNames(page)).join() === `vusk-${version[1]}b`, `caches ${await cacheNames(page)}`);
        await computersPlay(page);
      } finally {
        await served.close();
      }
    },
  };
};
