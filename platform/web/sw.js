// Quillop's service worker (site.mjs fills in this deployment's id and files). It keeps this
// deployment's files in one cache named after it, so the game starts and plays with no network
// after its first load; a new deployment's worker fills a cache of its own and, once it takes
// over, removes every older one: a cache never mixes two deployments.
var BUILD = {{BUILD_ID}};
var CACHE = 'quillop-' + BUILD;
var SHELL = {{SHELL}};

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) { return cache.addAll(SHELL); }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (keys) {
    return Promise.all(keys.filter(function (k) { return k.indexOf('quillop-') === 0 && k !== CACHE; })
      .map(function (k) { return caches.delete(k); }));
  }).then(function () { return self.clients.claim(); }));
});

// The page names what it loaded besides the shell (its image density, the CJK font).
self.addEventListener('message', function (event) {
  var files = (event.data && event.data.keep) || [];
  var port = event.ports && event.ports[0];
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    return Promise.all(files.map(function (f) {
      return cache.match(f).then(function (hit) { return hit || cache.add(f); });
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
        // The game's own hashed files are kept as they arrive; the rest (a ?script= file)
        // is not.
        if (res.ok && /\.[0-9a-f]{12}\.[a-z]+$/.test(new URL(req.url).pathname)) cache.put(req, res.clone());
        return res;
      });
    });
  }));
});
