// Quillop's service worker (site.mjs fills in this deployment's id and files). It keeps this
// deployment's files in one cache named after it, so the game starts and plays with no network
// after its first load; a new deployment's worker fills a cache of its own, waits until the page
// hands over at a safe moment (the title, or the next start) and, once it takes over, removes
// every older cache: a cache never mixes two deployments.
// A hashed file is kept only when its bytes have the hash its name carries: one damaged download
// must never be served for ever.
var BUILD = {{BUILD_ID}};
var CACHE = 'quillop-' + BUILD;
var SHELL = {{SHELL}};

function hex(buf) {
  var b = new Uint8Array(buf), s = '';
  for (var i = 0; i < b.length; i++) s += (b[i] < 16 ? '0' : '') + b[i].toString(16);
  return s;
}
// The first 12 hex digits of a hashed file's SHA-256, from its name; null for the page and such.
function nameHash(url) {
  var m = /\.([0-9a-f]{12})\.[a-z]+$/.exec(new URL(url, self.location.href).pathname);
  return m ? m[1] : null;
}
// Resolves when res's bytes are what its name says (or it has no hash in its name).
function matches(res, url) {
  var want = nameHash(url);
  if (!want) return Promise.resolve(true);
  return res.arrayBuffer().then(function (buf) {
    return crypto.subtle.digest('SHA-256', buf);
  }).then(function (d) { return hex(d).slice(0, 12) === want; }, function () { return false; });
}
// Fetched and checked; a damaged answer is asked for once more past the browser's own cache.
function fetchChecked(url) {
  var once = function (mode) {
    return fetch(url, { cache: mode }).then(function (res) {
      if (!res.ok) throw new Error(url + ': HTTP ' + res.status);
      return matches(res.clone(), url).then(function (ok) {
        if (!ok) throw new Error(url + ' does not have the hash its name says');
        return res;
      });
    });
  };
  return once(nameHash(url) ? 'default' : 'no-cache').catch(function () { return once('reload'); });
}

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    return Promise.all(SHELL.map(function (f) {
      return fetchChecked(f).then(function (res) { return cache.put(f, res); });
    }));
  }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (keys) {
    return Promise.all(keys.filter(function (k) { return k.indexOf('quillop-') === 0 && k !== CACHE; })
      .map(function (k) { return caches.delete(k); }));
  }).then(function () { return self.clients.claim(); }));
});

self.addEventListener('message', function (event) {
  var data = event.data || {};
  var port = event.ports && event.ports[0];
  // The page found a safe moment for this deployment to take over.
  if (data.takeOver) {
    event.waitUntil(self.skipWaiting());
    return;
  }
  // The page names what it loaded besides the shell (its image density, the CJK font).
  var files = data.keep || [];
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    return Promise.all(files.map(function (f) {
      return cache.match(f).then(function (hit) {
        return hit || fetchChecked(f).then(function (res) { return cache.put(f, res); });
      });
    }));
  }).then(function () {
    if (port) port.postMessage({ kept: true });
  }, function (e) {
    if (port) port.postMessage({ kept: false, error: String(e) });
  }));
});

self.addEventListener('fetch', function (event) {
  var req = event.request;
  if (req.method !== 'GET' || new URL(req.url).origin !== self.location.origin) return;
  // The page is the same whatever its query says (?seed=7, ?fbclid=...).
  var isPage = req.mode === 'navigate';
  event.respondWith(caches.open(CACHE).then(function (cache) {
    return cache.match(req, { ignoreSearch: isPage }).then(function (hit) {
      if (hit) return hit;
      return fetch(req).then(function (res) {
        // The game's own hashed files are kept once they are whole and as named; the rest
        // (a ?script= file) is not. The answer streams to the page meanwhile.
        if (res.ok && nameHash(req.url)) {
          var copy = res.clone();
          event.waitUntil(matches(copy.clone(), req.url).then(function (ok) {
            return ok ? cache.put(req, copy) : undefined;
          }));
        }
        return res;
      });
    });
  }));
});
