// The page's half of Quillop in the browser, run before the game's own code:
//  - the query string is the command line (?seed=7&demo&demo-runs=1 is --seed 7 --demo --demo-runs 1;
//    ?script=taps.txt fetches that file beside the page and runs it as --script);
//  - the device's pixel size is the window's, device pixel ratio included;
//  - one tab at a time holds the data folder (the browser's lock on it, taken before anything is read);
//  - the data folder lives in the browser's storage: loaded before start-up, written back after saves.
var Module = typeof Module !== 'undefined' ? Module : {};
(function () {
  var statusBox = function () { return document.getElementById('status'); };
  function showStatus(text) {
    var el = statusBox();
    if (!el) return;
    el.textContent = text;
    el.style.display = text ? 'block' : 'none';
  }
  Module.canvas = document.getElementById('canvas');
  Module.setStatus = function (text) {
    // Emscripten reports the download as "Downloading data... (x/y)"; show it as a percentage.
    var m = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text || '');
    showStatus(m ? 'Loading… ' + Math.round(100 * m[1] / m[2]) + '%' : text ? 'Loading…' : '');
  };

  var params = new URLSearchParams(window.location.search);
  var args = [];
  // A script is named by its address beside the page; it is fetched into the game's files first.
  var SCRIPT_FILE = '/tmp/quillop-script.txt';
  params.forEach(function (value, key) {
    args.push('--' + key);
    if (key === 'script') args.push(SCRIPT_FILE);
    else if (value !== '') args.push(value);
  });
  if (!params.has('device')) {
    var dpr = window.devicePixelRatio || 1;
    var w = Math.round(window.innerWidth * dpr), h = Math.round(window.innerHeight * dpr);
    // An empty model keeps the platform's own ("Android" when the browser says so).
    args.push('--device', ':' + Math.max(16, w) + 'x' + Math.max(16, h));
  }
  Module.arguments = args;

  Module.quillopExited = function () { console.log('quillop: exit'); };

  // Each save is followed by a write-back; a save made while one is running is written next.
  var syncing = false, again = false;
  Module.quillopStorageIdle = function () { return !syncing && !again; };
  Module.quillopPersist = function () {
    if (syncing) { again = true; return; }
    syncing = true;
    FS.syncfs(false, function (err) {
      syncing = false;
      if (err) console.error('quillop: could not write to the browser storage: ' + err);
      if (again) { again = false; Module.quillopPersist(); }
    });
  };

  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    if (params.get('script')) {
      addRunDependency('quillop-script');
      fetch(params.get('script')).then(function (r) {
        if (!r.ok) throw new Error('HTTP ' + r.status);
        return r.text();
      }).then(function (text) {
        FS.writeFile(SCRIPT_FILE, text);
      }).catch(function (e) {
        console.error('quillop: cannot fetch the script ' + params.get('script') + ': ' + e.message);
      }).then(function () { removeRunDependency('quillop-script'); });
    }
    addRunDependency('quillop-data');
    var load = function () {
      // SDL's preferences folder, the game's data root, lies under /libsdl.
      FS.mkdir('/libsdl');
      FS.mount(IDBFS, {}, '/libsdl');
      FS.syncfs(true, function (err) {
        if (err) console.error('quillop: could not read the browser storage: ' + err);
        removeRunDependency('quillop-data');
      });
    };
    if (!(navigator.locks && navigator.locks.request)) return load();
    navigator.locks.request('quillop-data-folder', { ifAvailable: true }, function (lock) {
      if (!lock) {
        var text = 'Quillop is already open in another tab. Close it there, then reload this page.';
        console.log('quillop: ' + text);
        showStatus(text);
        return;
      }
      load();
      // Held until the tab closes.
      return new Promise(function () {});
    });
  });
})();
