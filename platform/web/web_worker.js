// The game in a worker, its own side (the page's is web_worker_page.js):
// the game waits until the page has handed it the shared block, and tells
// the page what the page's callbacks would be told.
if (typeof WorkerGlobalScope !== "undefined" && self instanceof WorkerGlobalScope) {
  Module.vuskPage = (...call) => postMessage(call);
  const handed = new Promise(resolve => {
    self.onmessage = event => {
      const block = Module.vuskShared = event.data;
      block.words = new Int32Array(block.shared);
      resolve();
    };
  });
  Module.preRun = Module.preRun || [];
  Module.preRun.push(() => {
    addRunDependency("vusk-block");
    handed.then(() => removeRunDependency("vusk-block"));
  });
  Module.onAbort = what => Module.vuskPage("abort", String(what));
  Module.monitorRunDependencies = left => Module.vuskPage("deps", left);
  Module.onSaved = (name, ok) => Module.vuskPage("saved", name, ok);
}
