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
// a frame is never shown half written.
vuskPage.framePainter = (shared, layout) => {
  const words = new Int32Array(shared);
  const row = 640 * 4;
  let image = null, asked = false;
  const paint = () => {
    asked = false;
    if (!vuskPage.screen) return;
    if (!image) image = vuskPage.screen.createImageData(640, 480);
    while (Atomics.compareExchange(words, layout.frameLock, 0, 2) !== 0) {}
    const first = words[layout.frameFirst], last = words[layout.frameLast];
    words[layout.frameFirst] = 480;
    words[layout.frameLast] = -1;
    words[layout.framePosted] = 0;
    if (last >= first) image.data.set(new Uint8Array(shared, layout.pixels + first * row, (last - first + 1) * row), first * row);
    Atomics.store(words, layout.frameLock, 0);
    if (last >= first) vuskPage.screen.putImageData(image, 0, 0, 0, first, 640, last - first + 1);
  };
  return () => {
    if (!asked) requestAnimationFrame(paint);
    asked = true;
  };
};
