// The page's half of Quillop in the browser, run inside the game's script before its own code.
// The loader (loader.js, in index.html) has taken the data folder's lock and downloaded the code
// and the packs; here
//  - the packs become the game's /assets, and the data folder (under /libsdl) is read from the
//    browser's storage before the game starts, and written back after each save, retried until
//    the storage takes it;
//  - the query string is the command line, as far as it names the game's own options (its option
//    table): ?seed=7&demo&demo-runs=1 is --seed 7 --demo --demo-runs 1, an option whose value is a
//    FILE (?script=taps.txt) is fetched from beside the page first, and anything else (?fbclid=,
//    ?utm_source=) is left out;
//  - the device's pixel size is the canvas's, device pixel ratio included;
//  - the audio starts with the first touch, click or key;
//  - a phone held sideways is told to the game, which pauses under a hint to turn it.
var Module = typeof Module !== 'undefined' ? Module : {};
(function () {
  var page = window.quillopPage;
  Module.canvas = document.getElementById('canvas');
  Module.noInitialRun = true;   // started below, once the storage is read and the options known
  Module.setStatus = function () {};   // the loader shows the progress
  var lastError = '';
  var givenFiles = [];   // the page's copies of ?replay= and such, and the addresses they came from
  var ownNames = function (text) {
    givenFiles.forEach(function (f) { text = text.split(f.local).join(f.url); });
    return text;
  };
  Module.printErr = function (text) {
    text = ownNames(text);
    console.error(text);
    if (/^quillop: /.test(text)) lastError = text.slice(9);
  };
  // A replay (?replay=) plays on the board it was recorded on; once it is over and the game is
  // on the title, the page starts again without it, so that the title has this screen's board.
  var afterReplay = function () {
    (function wait() {
      var where = Module._quillop_where ? UTF8ToString(Module._quillop_where()) : '';
      if (where !== 'title' || !Module.quillopStorageIdle()) return setTimeout(wait, 250);
      var url = new URL(window.location.href);
      url.searchParams.delete('replay');
      history.replaceState(history.state, '', url.href);
      window.location.reload();
    })();
  };
  Module.print = function (text) {
    text = ownNames(text);
    console.log(text);
    if (/^replay /.test(text) && new URLSearchParams(window.location.search).has('replay')) afterReplay();
  };
  Module.onAbort = function () { page.fail('broken'); };

  // Browsers start audio only from a gesture: a touch's end, a click, a key; not its start. The
  // sound's context is made at the first (SDL takes the one it finds; the game opens its sound
  // device once it runs), so that no start pays for making it.
  var resumeAudio = function () {
    var sdl = Module.SDL2 = Module.SDL2 || {};
    if (!sdl.audioContext) {
      try {
        var Ctx = window.AudioContext || window.webkitAudioContext;
        if (Ctx) sdl.audioContext = new Ctx();
      } catch (e) { /* no sound in this browser: the game plays silent */ }
    }
    var ctx = sdl.audioContext;
    if (ctx && ctx.state === 'suspended') ctx.resume();
  };
  ['touchend', 'pointerup', 'click', 'keydown'].forEach(function (type) {
    document.addEventListener(type, resumeAudio, true);
  });

  // The phone's back gesture is the game's back key (the quit prompt on the title, the pause in
  // a run), as on an Android phone: while the game runs the page keeps one history entry of
  // its own, put there at a touch (the browser's back skips an entry put there without one)
  // and put back after each back.
  var playing = false, backArmed = false;
  var armBack = function () {
    if (!playing || backArmed || !window.history || !history.pushState) return;
    backArmed = true;
    history.pushState({ quillop: 'back' }, '');
  };
  ['touchend', 'click', 'keydown'].forEach(function (type) {
    document.addEventListener(type, armBack, true);
  });
  window.addEventListener('popstate', function () {
    if (!playing || !backArmed) return;
    history.pushState({ quillop: 'back' }, '');
    if (Module._quillop_back) Module._quillop_back();
  });

  // A phone held sideways: the game shows its hint and pauses until it is upright again.
  var coarse = window.matchMedia ? window.matchMedia('(pointer: coarse)') : null;
  var sideways = function () {
    Module.quillopSideways = !!(coarse && coarse.matches) && window.innerWidth > window.innerHeight;
  };
  window.addEventListener('resize', sideways);
  sideways();

  // ---------------------------------------------------------------- packs
  function unpack(pack, data) {
    var bytes = new Uint8Array(data), at = 0;
    pack.entries.forEach(function (e) {
      var file = '/assets/' + e[0];
      FS.mkdirTree(file.slice(0, file.lastIndexOf('/')));
      FS.writeFile(file, bytes.subarray(at, at + e[1]));
      at += e[1];
    });
    pack.loaded = true;
  }
  function loadPack(name) {
    var pack = page.build.packs[name];
    if (!pack || pack.loaded) return Promise.resolve();
    return page.fetchFile(pack).then(function (data) {
      unpack(pack, data);
      page.fetched.push(pack.file);
      if (page.keepOffline) page.keepOffline();
    });
  }
  // A rare file the game needs (the CJK font, for a text in a language picked in the game):
  // fetched without holding the game up, from the worker's cache offline; the game draws its
  // texts again once it is in (till then the picker's own names, in the core pack, stand in).
  var fetching = {};
  Module.quillopFetchLater = function (path) {
    var rel = path.replace(/^\/assets\//, '');
    var packs = page.build.packs;
    for (var name in packs) {
      var pack = packs[name];
      if (pack.loaded || !pack.entries.some(function (e) { return e[0] === rel; })) continue;
      if (fetching[name]) return 1;
      fetching[name] = loadPack(name).then(function () {
        console.log('quillop: fetched ' + name + ' on demand');
        if (Module._quillop_files_arrived) Module._quillop_files_arrived();
      }, function (e) {
        console.error('quillop: cannot fetch ' + pack.file + ': ' + e.message);
      }).then(function () { delete fetching[name]; });
      return 1;
    }
    return 0;
  };

  // ---------------------------------------------------------------- storage
  // The game's language, from its saved record: the page speaks it, and fetches the CJK font
  // before the first frame when it needs one.
  function savedLanguage() {
    var found = null;
    (function look(dir) {
      var names;
      try { names = FS.readdir(dir); } catch (e) { return; }
      names.forEach(function (n) {
        if (found || n === '.' || n === '..') return;
        var p = dir + '/' + n;
        try {
          if (FS.isDir(FS.stat(p).mode)) look(p);
          else if (n === 'settings.json') found = JSON.parse(FS.readFile(p, { encoding: 'utf8' })).language;
        } catch (e) { /* an unreadable record is the game's to handle */ }
      });
    })('/libsdl');
    return typeof found === 'string' ? found : null;
  }

  // Each save is followed by a write-back; a save made while one runs is written next; a
  // write-back the storage refuses (quota, storage gone) is tried again, later and later,
  // and the page says once that progress is not being kept until one lands.
  var syncing = false, again = false, retryTimer = null, failures = 0, finishSync = null;
  Module.quillopStorageIdle = function () { return !syncing && !again && !retryTimer; };
  Module.quillopPersist = function () {
    if (syncing || retryTimer) { again = true; return; }
    syncing = true;
    var settled = false, watchdog = null;
    var finish = finishSync = function (err) {
      if (settled) return;
      settled = true;
      finishSync = null;
      clearTimeout(watchdog);
      syncing = false;
      if (err) {
        failures++;
        console.error('quillop: could not write to the browser storage: ' + (err.name && err.message ? err.name + ': ' + err.message : err));
        page.notice('notSaved');
        retryTimer = setTimeout(function () {
          retryTimer = null;
          again = false;
          Module.quillopPersist();
        }, Math.min(30000, 500 * Math.pow(2, failures - 1)));
        return;
      }
      if (failures) console.log('quillop: the browser storage took the save again');
      failures = 0;
      page.notice(null);
      var l = savedLanguage();
      if (l) page.setLanguage(l);
      if (again) { again = false; Module.quillopPersist(); }
    };
    // The storage may never answer (a transaction that aborts reports nothing).
    watchdog = setTimeout(function () { finish(new Error('no answer')); }, 15000);
    try {
      FS.syncfs(false, function (err) { finish(err); });
    } catch (e) {
      finish(e);
    }
  };
  // A write the storage aborted (quota exceeded) or refused: the write-back has failed, even
  // where the file system's own callback says nothing or says it succeeded.
  function watchDatabase(db) {
    if (!db || db.quillopWatched) return;
    db.quillopWatched = true;
    var open = db.transaction.bind(db);
    db.transaction = function (stores, mode) {
      var tx = open(stores, mode);
      if (mode === 'readwrite') {
        var trouble = function () { if (finishSync) finishSync(tx.error || new Error('aborted')); };
        tx.addEventListener('abort', trouble);
        tx.addEventListener('error', trouble);
      }
      return tx;
    };
  }

  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    addRunDependency('quillop-packs');
    (Module.quillopPacksReady || Promise.resolve([])).then(function (packs) {
      packs.forEach(function (p) { unpack(p.info, p.data); });
      removeRunDependency('quillop-packs');
    }, function () { /* the loader says what failed */ });
    addRunDependency('quillop-data');
    var done = false;
    var ready = function (err) {
      if (done) return;
      done = true;
      clearTimeout(watchdog);
      if (err) {
        console.error('quillop: could not read the browser storage: ' + (err.name || err.message || err));
        return page.fail('noStorage');
      }
      watchDatabase(IDBFS.dbs && IDBFS.dbs['/libsdl']);
      var l = savedLanguage();
      if (l) page.setLanguage(l);
      var cjk = page.isCjk(page.language()) ? loadPack('cjk') : Promise.resolve();
      cjk.catch(function (e) { console.error('quillop: no CJK font: ' + e.message); }).then(function () {
        removeRunDependency('quillop-data');
      });
    };
    var watchdog = setTimeout(function () { ready(new Error('no answer')); }, 15000);
    try {
      // SDL's preferences folder, the game's data root, lies under /libsdl.
      FS.mkdir('/libsdl');
      FS.mount(IDBFS, {}, '/libsdl');
      FS.syncfs(true, ready);
    } catch (e) {
      ready(e);
    }
  });

  // ---------------------------------------------------------------- options
  // The game's options and the names of their values, from its own option table.
  function gameOptions() {
    var table = {};
    UTF8ToString(Module._quillop_options()).split('\n').forEach(function (line) {
      var cells = line.split('\t');
      if (cells[0]) table[cells[0]] = cells[1] || '';
    });
    return table;
  }

  function startGame() {
    var options = gameOptions();
    var params = new URLSearchParams(window.location.search);
    var args = [], files = [], ignored = [];
    params.forEach(function (value, key) {
      if (!(key in options) || key === 'help' || key === 'version') { ignored.push(key); return; }
      args.push('--' + key);
      if (options[key] === 'FILE' && value !== '') {
        // Under its own name, so that the game's lines about it name what the player gave.
        var local = '/tmp/quillop-' + key + '-' + files.length + '/' + (value.replace(/[?#].*$/, '').split('/').pop() || key);
        files.push({ key: key, url: value, local: local });
        args.push(local);
      } else if (options[key] !== '' && value !== '') {
        args.push(value);
      }
    });
    givenFiles = files;
    if (ignored.length) console.log('quillop: the page leaves out ' + ignored.map(function (k) { return '?' + k; }).join(' '));
    // A replay plays on the board it was recorded on, whatever the window's size.
    if (!params.has('device') && !params.has('replay')) {
      // The platform's own model name, as the browser's side of the game gives it.
      var px = page.screenPixels();
      var model = /Android/i.test(navigator.userAgent) ? 'Android' : 'Web Browser';
      args.push('--device', model + ':' + px.w + 'x' + px.h);
    }
    var density = Module._quillop_image_variant(page.screenPixels().w, page.screenPixels().h);
    if (density !== Module.quillopDensity) console.log('quillop: the game wants images of density ' + density);

    // A FILE is one beside the page: same origin only.
    Promise.all(files.map(function (f) {
      var url = new URL(f.url, window.location.href);
      if (url.origin !== window.location.origin) throw new Error('?' + f.key + '= names ' + f.url + ', which is not beside the page');
      return fetch(url.href).then(function (r) {
        if (!r.ok) throw new Error('cannot fetch ' + f.url + ' for ?' + f.key + '=: HTTP ' + r.status);
        return r.arrayBuffer();
      }, function () {
        throw new Error('cannot fetch ' + f.url + ' for ?' + f.key + '=');
      }).then(function (data) {
        FS.mkdirTree(f.local.slice(0, f.local.lastIndexOf('/')));
        FS.writeFile(f.local, new Uint8Array(data));
      });
    }).concat([loadPack('images' + density)])).then(function () {
      if (page.failed()) return;
      // The game starts in steps, one an animation frame, after main has returned: it says
      // when the start is over, or that it failed and with which exit status.
      Module.quillopStarted = function () {
        page.started();
        playing = true;
        // The share pictures are wanted only when a score is shared: they come once the title is up.
        setTimeout(function () {
          loadPack('share' + density).catch(function (e) { console.error('quillop: no share pictures: ' + e.message); });
        }, 5000);
      };
      Module.quillopStartFailed = function (code) {
        page.fail(lastError || 'the game stopped at start (code ' + code + ')', false);
      };
      var code = Module.callMain(args);
      if (code) return page.fail(lastError || 'the game stopped at start (code ' + code + ')', false);
    }).catch(function (e) {
      page.fail(e.kind || e.message, e.kind ? undefined : false);
    });
  }
  Module.onRuntimeInitialized = startGame;

  Module.quillopExited = function () {
    playing = false;
    console.log('quillop: exit');
    page.closed(Module.quillopStorageIdle);
  };
})();
