// The game's folder in the page: the files shipped with it are preloaded
// into /vusk, and every file the program writes there is kept in the
// browser (IndexedDB, under /saved) and laid over the shipped one at the
// next visit. So the first visit plays with what was shipped.
Module.preRun = Module.preRun || [];
Module.preRun.push(() => {
  FS.mkdirTree("/saved");
  FS.mount(IDBFS, {}, "/saved");
  addRunDependency("vusk-saved");
  FS.syncfs(true, error => {
    if (error) console.warn("vusk: saved files not read:", error);
    removeRunDependency("vusk-saved");
  });

  // A file the program writes in its folder is saved as soon as it is
  // closed (the shipped files are laid in before the program runs).
  const write = FS.write;
  FS.write = function (stream) {
    if (Module.vuskRunning) stream.vuskWritten = true;
    return write.apply(this, arguments);
  };
  const close = FS.close;
  FS.close = function (stream) {
    const result = close.apply(this, arguments);
    if (stream.vuskWritten && stream.path && stream.path.startsWith("/vusk/")) {
      const name = stream.path.slice("/vusk/".length);
      try {
        FS.writeFile("/saved/" + name, FS.readFile(stream.path));
        vuskSave(name);
      } catch (error) {
        console.warn("vusk: " + name + " not saved:", error);
      }
    }
    return result;
  };
});

// One write to IndexedDB at a time; the saves asked for meanwhile are done
// by one more after it.
let vuskSyncing = false, vuskSavesWaiting = [];
function vuskSave(name) {
  vuskSavesWaiting.push(name);
  if (!vuskSyncing) vuskSync();
}
function vuskSync() {
  vuskSyncing = true;
  const names = vuskSavesWaiting;
  vuskSavesWaiting = [];
  FS.syncfs(false, error => {
    vuskSyncing = false;
    if (error) console.warn("vusk: " + names.join(", ") + " not saved:", error);
    if (Module.onSaved) names.forEach(name => Module.onSaved(name, !error));
    if (vuskSavesWaiting.length) vuskSync();
  });
}

Module.onRuntimeInitialized = () => {
  // Both the shipped files and the saved ones are there by now.
  for (const name of FS.readdir("/saved")) {
    const path = "/saved/" + name;
    if (FS.isFile(FS.stat(path).mode)) FS.writeFile("/vusk/" + name, FS.readFile(path));
  }
  FS.chdir("/vusk");
  Module.vuskRunning = true;
};
