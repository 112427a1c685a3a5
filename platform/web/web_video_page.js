// The canvas, the page's side: #screen at the largest whole step of device
// pixels that the window holds, with pixelated edges. The game draws on it
// (web_video.cpp); when it runs in a worker, the page paints the rows the
// game left in the shared block, at the browser's animation frame.
"use strict";
var vuskPage = vuskPage || {};
vuskPage.openCanvas = () => {
  if (vuskPage.screen) return 1;
  const canvas = document.getElementById("screen");
  if (!canvas || !canvas.getContext) return 0;
  vuskPage.screen = canvas.getContext("2d", {alpha: false});
  const fit = () => {
    const ratio = window.devicePixelRatio || 1;
    const room = canvas.parentElement ? canvas.parentElement.clientWidth : window.innerWidth;
    const step = Math.max(1, Math.floor(Math.min(room * ratio / 640, (window.innerHeight - 48) * ratio / 480)));
    canvas.style.width = (640 * step / ratio) + "px";
    canvas.style.height = (480 * step / ratio) + "px";
  };
  fit();
  window.addEventListener("resize", fit);
  return 1;
};

// The painter of the rows the worker changed: the block's frame lock is
// held only while the rows are copied (1 by the game, 2 by the page), so
// a frame is never shown half written. Each run of changed rows is put as
// one rectangle of their changed columns. While the game draws, the page
// looks at every animation frame; four frames without a change, it stops
// and tells the game (framePosted 0) to ask it again with a message, which
// costs the game some tens of microseconds.
vuskPage.framePainter = (shared, layout) => {
  const words = new Int32Array(shared), bytes = new Uint8Array(shared);
  const row = 640 * 4;
  let image = null, asked = false, still = 0;
  const runs = [];
  const paint = () => {
    asked = false;
    if (!vuskPage.screen) return;
    if (!image) image = vuskPage.screen.createImageData(640, 480);
    runs.length = 0;
    let run = null;
    while (Atomics.compareExchange(words, layout.frameLock, 0, 2) !== 0) {}
    for (let y = 0; y < 480; ++y) {
      const at = layout.frameSpans + 2 * y, left = words[at], right = words[at + 1];
      if (left > right) {
        run = null;
        continue;
      }
      words[at] = 640;
      words[at + 1] = -1;
      image.data.set(bytes.subarray(layout.pixels + y * row + left * 4, layout.pixels + y * row + (right + 1) * 4), y * row + left * 4);
      if (!run) runs.push(run = {first: y, count: 0, left, right});
      run.count++;
      run.left = Math.min(run.left, left);
      run.right = Math.max(run.right, right);
    }
    still = runs.length ? 0 : still + 1;
    const looking = still < 4;
    if (!looking) words[layout.framePosted] = 0;
    Atomics.store(words, layout.frameLock, 0);
    for (const r of runs) vuskPage.screen.putImageData(image, 0, 0, r.left, r.first, r.right - r.left + 1, r.count);
    if (looking) ask();
  };
  const ask = () => {
    if (!asked) requestAnimationFrame(paint);
    asked = true;
  };
  return () => {
    still = 0;
    ask();
  };
};
