// Browser smoke test of the web build: headless Chromium, with its default policies (autoplay
// included), loads the served folder as a phone (390x844 at a device pixel ratio of 3, touch)
// from a local server sending the precompressed files, and the console and screenshots show that
//  - the first load's bytes on the wire stay small (printed; at most 1.5 MB for English);
//  - the title appears, filling the page, and a touch on its play button starts a run with the
//    sound running; a script (?script=FILE) taps like a finger;
//  - options the game does not know (?fbclid=, ?utm_source=) are left out; a bad value of one it
//    knows shows the game's own line on the page;
//  - each failure shows its sentence: another tab, storage blocked, no IndexedDB, a missing,
//    cut-off or damaged file; a save the storage refuses is reported and tried again;
//  - a demo run (?demo&demo-miss=13&demo-runs=1) ends at score=12 after the tutorial, a second load
//    reads back a record holding that run; quitting shows the closing screen with Play again;
//  - a gamepad (the browser's gamepad API, read by SDL) starts a run, and a lost run shakes it;
//  - the manifest (id, maskable icon) and service worker pass Chromium's installability check,
//    and with the server gone a second load plays a demo run from the worker's cache, and the
//    language picker writes its Chinese, Japanese and Korean names whole without the CJK font;
//  - the phone's back gesture during a run opens the pause; a pack damaged once starts the game
//    after Retry; a stalled download says so within 20 s; a new deployment that arrives during a
//    run takes over on the title, keeping the record; "Save replay" gives a download.
// Every wait is for the event itself, with a deadline that names what was awaited and what was
// seen instead: the test holds on a loaded two-core machine.
// Usage: node tests/web/smoke.mjs SITE_DIR   (screenshots land in SITE_DIR/../smoke/)
// Talks to Chromium through its DevTools protocol over a pipe, so it needs nothing but node.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

import { serveSite } from '../../platform/web/serve.mjs';

const siteDir = path.resolve(process.argv[2] || 'build-web/site');
const shots = path.join(path.dirname(siteDir), 'smoke');
const here = path.dirname(new URL(import.meta.url).pathname);
fs.mkdirSync(shots, { recursive: true });
const PAGE = { width: 390, height: 844, deviceScaleFactor: 3, mobile: true };
const WIRE_BUDGET = 1500000;   // bytes for an English phone's first frame

let failures = 0, passes = 0;
function check(ok, what, detail = '') {
  if (ok) passes++;
  else failures++;
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${detail ? ': ' + detail : ''}`);
  return ok;
}

// ---------------------------------------------------------------- server
// The site as a deployment serves it; `fault` names a file to answer wrongly (missing, cut off,
// damaged) for the failure checks; files beside the site's folder (the test's own scripts)
// are served too, under smoke/.
const fault = { pattern: null, kind: null };
const stalled = [];   // answers left hanging, ended when their check is done
let nextDeployment = false;   // sw.js as a new deployment's worker would be: another build id
function hook(name, req, res) {
  if (name === 'sw.js' && nextDeployment) {
    const text = fs.readFileSync(path.join(siteDir, name), 'utf8').replace(/var BUILD = "([0-9a-f]+)";/, 'var BUILD = "$1-next";');
    res.writeHead(200, { 'Content-Type': 'text/javascript', 'Cache-Control': 'no-cache' });
    res.end(text);
    return true;
  }
  if (name.startsWith('smoke/')) {
    const file = path.join(shots, name.slice(6));
    if (!fs.existsSync(file)) return false;
    res.writeHead(200, { 'Content-Type': 'text/plain' });
    res.end(fs.readFileSync(file));
    return true;
  }
  if (!fault.pattern || !fault.pattern.test(name)) return false;
  const data = fs.readFileSync(path.join(siteDir, name));
  if (fault.kind === 'damaged-once') {
    // Damaged once, as a deployment's server would send it (cached for good), then whole.
    fault.pattern = null;
    const bad = Buffer.from(data);
    for (let i = 0; i < bad.length; i += 997) bad[i] ^= 0x5a;
    res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': bad.length,
      'Cache-Control': 'public, max-age=31536000, immutable' });
    res.end(bad);
  } else if (fault.kind === 'stall') {
    // The first bytes, then nothing more: the connection stays open.
    res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': data.length, 'Cache-Control': 'no-store' });
    res.write(data.subarray(0, 4096));
    stalled.push(res);
  } else if (fault.kind === 'missing') {
    res.writeHead(404);
    res.end();
  } else if (fault.kind === 'cut') {
    const part = data.subarray(0, data.length >> 1);
    res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': part.length, 'Cache-Control': 'no-store' });
    res.end(part);
  } else {
    const bad = Buffer.from(data);
    for (let i = 0; i < bad.length; i += 997) bad[i] ^= 0x5a;
    res.writeHead(200, { 'Content-Type': 'application/wasm', 'Content-Length': bad.length, 'Cache-Control': 'no-store' });
    res.end(bad);
  }
  return true;
}

// ---------------------------------------------------------------- browser
function findChromium() {
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
    } catch { /* next */ }
  }
  throw new Error('no chromium on PATH (./web.sh installs it)');
}

class Browser {
  constructor(profile) {
    const args = ['--headless', '--remote-debugging-pipe', `--user-data-dir=${profile}`,
      '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-first-run', '--no-default-browser-check',
      'about:blank'];
    // Chromium's sandbox refuses to run as root; elsewhere it stays on.
    if (process.getuid && process.getuid() === 0) args.unshift('--no-sandbox');
    this.proc = spawn(findChromium(), args, { stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'] });
    this.nextId = 1;
    this.waiting = new Map();
    this.listeners = [];
    let buf = '';
    this.proc.stdio[4].on('data', (chunk) => {
      buf += chunk.toString();
      let end;
      while ((end = buf.indexOf('\0')) >= 0) {
        const msg = JSON.parse(buf.slice(0, end));
        buf = buf.slice(end + 1);
        if (msg.id && this.waiting.has(msg.id)) {
          const { resolve, reject } = this.waiting.get(msg.id);
          this.waiting.delete(msg.id);
          msg.error ? reject(new Error(msg.error.message)) : resolve(msg.result);
        } else if (msg.method) {
          for (const l of this.listeners) l(msg);
        }
      }
    });
  }
  send(method, params = {}, sessionId) {
    const id = this.nextId++;
    const msg = { id, method, params };
    if (sessionId) msg.sessionId = sessionId;
    this.proc.stdio[3].write(JSON.stringify(msg) + '\0');
    return new Promise((resolve, reject) => this.waiting.set(id, { resolve, reject }));
  }
  async newTab() {
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    return new Tab(this, targetId, sessionId);
  }
  async close() {
    const exited = new Promise((r) => (this.proc.exitCode !== null ? r() : this.proc.once('exit', r)));
    try { await Promise.race([this.send('Browser.close'), sleep(3000)]); } catch { /* gone */ }
    this.proc.kill();
    await Promise.race([exited, sleep(5000)]);
  }
}

class Tab {
  constructor(browser, targetId, sessionId) {
    Object.assign(this, { browser, targetId, sessionId });
    this.lines = [];
    this.requests = [];   // outside requests the page made, answered here as a server would
    this.wire = 0;        // bytes received, as sent (compressed)
    this.files = [];
    browser.listeners.push((msg) => {
      if (msg.sessionId !== sessionId) return;
      if (msg.method === 'Fetch.requestPaused') {
        const { requestId, request } = msg.params;
        if (request.url.startsWith('http://127.0.0.1:')) {
          this.send('Fetch.continueRequest', { requestId }).catch(() => {});
          return;
        }
        this.requests.push(`${request.method} ${request.url}`);
        this.send('Fetch.fulfillRequest', { requestId, responseCode: 200, body: '',
          responseHeaders: [{ name: 'Access-Control-Allow-Origin', value: '*' }] }).catch(() => {});
      } else if (msg.method === 'Network.loadingFinished') {
        this.wire += msg.params.encodedDataLength;
      } else if (msg.method === 'Network.responseReceived') {
        const r = msg.params.response;
        if (r.url.startsWith('http://127.0.0.1:')) this.files.push(`${r.url.replace(/^.*\//, '').replace(/\?.*$/, '')}${r.fromServiceWorker ? ' (cache)' : ''}`);
      } else if (msg.method === 'Runtime.consoleAPICalled') {
        const text = msg.params.args.map((a) => (a.value !== undefined ? String(a.value) : a.description || '')).join(' ');
        this.lines.push(text);
        if (process.env.SMOKE_VERBOSE) console.log(`  console: ${text}`);
      } else if (msg.method === 'Runtime.exceptionThrown') {
        const d = msg.params.exceptionDetails;
        this.lines.push(`exception: ${d.exception ? d.exception.description : d.text}`);
      }
    });
  }
  send(method, params) { return this.browser.send(method, params, this.sessionId); }
  async open(url, { before = null } = {}) {
    await this.send('Runtime.enable');
    await this.send('Page.enable');
    await this.send('Network.enable');
    // A script run before the page's own (a browser without this or that).
    if (before) await this.send('Page.addScriptToEvaluateOnNewDocument', { source: before });
    await this.send('Emulation.setDeviceMetricsOverride', PAGE);
    await this.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 1 });
    // Every address but the page's own server is answered here: the test never leaves the machine.
    await this.send('Fetch.enable', { patterns: [{ urlPattern: 'http*://*' }] });
    this.lines = [];
    this.wire = 0;
    this.files = [];
    await this.send('Page.navigate', { url });
  }
  async waitFor(pred, ms, what) {
    const until = Date.now() + ms;
    for (;;) {
      const hit = this.lines.find(pred);
      if (hit !== undefined) return hit;
      if (Date.now() > until) throw new Error(`timed out after ${ms} ms waiting for ${what}`);
      await sleep(100);
    }
  }
  async evaluate(expr) {
    const r = await this.send('Runtime.evaluate', { expression: expr, returnByValue: true, awaitPromise: true });
    return r.result.value;
  }
  // The sentence the page shows in its status box once it shows one, and its button.
  async waitMessage(pred, ms, what) {
    const until = Date.now() + ms;
    let last = null;
    while (Date.now() < until) {
      last = await this.evaluate(`(function(){var s=document.getElementById('status'),b=document.getElementById('action');
        return s && s.style.display !== 'none' ? {text: document.getElementById('message').textContent, button: b.hidden ? '' : b.textContent} : null;})()`);
      if (last && pred(last)) return last;
      await sleep(100);
    }
    throw new Error(`timed out after ${ms} ms waiting for ${what}; the page shows ${JSON.stringify(last)}`);
  }
  // The page shows the game once the loading line is gone.
  async waitStarted(ms = 90000) {
    const until = Date.now() + ms;
    let last = null;
    while (Date.now() < until) {
      last = await this.evaluate(`(function(){var s=document.getElementById('status'),m=document.getElementById('message');
        return !s ? 'no page' : s.style.display === 'none' ? '' : m.textContent;})()`).catch((e) => e.message);
      if (last === '') return;
      await sleep(100);
    }
    throw new Error(`timed out after ${ms} ms waiting for the game to start; the page shows ${JSON.stringify(last)}`);
  }
  // Until the expression's value passes pred; the value, or an error naming what was seen.
  async waitValue(expr, pred, ms, what) {
    const until = Date.now() + ms;
    let last;
    for (;;) {
      last = await this.evaluate(expr).catch((e) => `(${e.message})`);
      if (pred(last)) return last;
      if (Date.now() > until) throw new Error(`timed out after ${ms} ms waiting for ${what}; saw ${JSON.stringify(last)}`);
      await sleep(100);
    }
  }
  // Where the game is: its scene, and the overlay in front of it ("gameplay pauseOverlay").
  where() {
    return this.evaluate("typeof Module !== 'undefined' && Module._quillop_where ? UTF8ToString(Module._quillop_where()) : ''")
      .catch(() => '');
  }
  async waitWhere(pred, ms, what) {
    return this.waitValue("typeof Module !== 'undefined' && Module._quillop_where ? UTF8ToString(Module._quillop_where()) : ''",
      pred, ms, what);
  }
  // Screenshots until one shows what pred looks for; the last one either way (the checks that
  // follow say what is wrong with it).
  async waitShot(name, pred, ms = 30000) {
    const until = Date.now() + ms;
    for (;;) {
      const img = await this.screenshot(name);
      if (pred(img) || Date.now() > until) return img;
      await sleep(200);
    }
  }
  async screenshot(name) {
    const { data } = await this.send('Page.captureScreenshot', { format: 'png' });
    const file = path.join(shots, name);
    fs.writeFileSync(file, Buffer.from(data, 'base64'));
    return decodePng(Buffer.from(data, 'base64'));
  }
  // The browser's back, as the phone's back gesture gives it.
  async back() {
    const { currentIndex, entries } = await this.send('Page.getNavigationHistory');
    if (currentIndex < 1) throw new Error('no history entry to go back to');
    await this.send('Page.navigateToHistoryEntry', { entryId: entries[currentIndex - 1].id });
  }
  // A finger on the page at CSS pixel (x, y).
  async touch(x, y) {
    await this.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
    await sleep(80);
    await this.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  }
  async close() { await this.browser.send('Target.closeTarget', { targetId: this.targetId }); }
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// ---------------------------------------------------------------- pictures
function decodePng(buf) {
  let pos = 8, width = 0, height = 0, type = 0;
  const idat = [];
  while (pos < buf.length) {
    const len = buf.readUInt32BE(pos), kind = buf.toString('ascii', pos + 4, pos + 8);
    const body = buf.subarray(pos + 8, pos + 8 + len);
    if (kind === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      type = body[9];
      if (body[8] !== 8 || (type !== 2 && type !== 6)) throw new Error('unexpected PNG format');
    } else if (kind === 'IDAT') idat.push(body);
    pos += 12 + len;
  }
  const bpp = type === 6 ? 4 : 3, stride = width * bpp;
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const px = Buffer.alloc(height * stride);
  for (let y = 0; y < height; y++) {
    const f = raw[y * (stride + 1)], src = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= bpp ? px[y * stride + x - bpp] : 0, b = y > 0 ? px[(y - 1) * stride + x] : 0;
      const c = x >= bpp && y > 0 ? px[(y - 1) * stride + x - bpp] : 0;
      let v = src[x];
      if (f === 1) v += a;
      else if (f === 2) v += b;
      else if (f === 3) v += (a + b) >> 1;
      else if (f === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      px[y * stride + x] = v & 255;
    }
  }
  const at = (x, y) => { const i = y * stride + x * bpp; return [px[i], px[i + 1], px[i + 2]]; };
  return { width, height, at };
}

// Share of the pixels in a box (fractions of the picture) for which pred holds.
function share(img, [x0, y0, x1, y1], pred) {
  let hit = 0, n = 0;
  for (let y = Math.floor(y0 * img.height); y < y1 * img.height; y += 2)
    for (let x = Math.floor(x0 * img.width); x < x1 * img.width; x += 2, n++) if (pred(img.at(x, y))) hit++;
  return n ? hit / n : 0;
}
const white = ([r, g, b]) => r > 235 && g > 235 && b > 235;
const lit = ([r, g, b]) => r + g + b > 60;

// A standard gamepad as the browser's gamepad API shows one, connected before the page loads:
// SDL's browser driver reads it through navigator.getGamepads(). Its motor notes each effect.
const FAKE_PAD = `(() => {
  const buttons = Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 }));
  const effects = [];
  const pad = { id: 'Smoke pad (STANDARD GAMEPAD)', index: 0, connected: true, mapping: 'standard', timestamp: 1,
    axes: [0, 0, 0, 0], buttons,
    vibrationActuator: { type: 'dual-rumble',
      playEffect(kind, p) { effects.push(kind + ' ' + p.duration); return Promise.resolve('complete'); } } };
  Object.defineProperty(navigator, 'getGamepads', { value: () => [pad], configurable: true });
  const set = (i, on) => { buttons[i].pressed = on; buttons[i].value = on ? 1 : 0; pad.timestamp += 1; };
  window.smokePad = { effects, press(i) { set(i, true); setTimeout(() => set(i, false), 150); } };
})();`;

// ---------------------------------------------------------------- the checks
// Every write to the page's storage aborts while quillopQuotaFull is set, as the browser aborts a
// transaction over the quota: the request fails and the transaction never completes.
const QUOTA_FULL = `(function () {
  var put = IDBObjectStore.prototype.put;
  IDBObjectStore.prototype.put = function () {
    var req = put.apply(this, arguments);
    if (window.quillopQuotaFull) this.transaction.abort();
    return req;
  };
})();`;
// The record's totalGames, read from the game's folder in the browser's storage.
const RECORD_GAMES = `(function () {
  var found = null;
  (function look(dir) {
    var names;
    try { names = FS.readdir(dir); } catch (e) { return; }
    names.forEach(function (n) {
      if (found !== null || n === '.' || n === '..') return;
      var p = dir + '/' + n;
      try {
        if (FS.isDir(FS.stat(p).mode)) look(p);
        else if (n === 'settings.json') found = JSON.parse(FS.readFile(p, { encoding: 'utf8' })).totalGames;
      } catch (e) { /* not yet */ }
    });
  })('/libsdl');
  return found;
})()`;
// The share of light pixels in the picker's three CJK names (简体中文, 日本語, 한국어).
const namesDrawn = (img) => [[0.19, 0.36, 0.43, 0.39], [0.19, 0.612, 0.43, 0.638], [0.58, 0.612, 0.82, 0.638]]
  .map((box) => share(img, box, ([r, g, b]) => r > 150 && g > 150 && b > 150));
const demoUrl = (base) => `${base}?demo&demo-miss=13&demo-runs=1&seed=7&print-record`;

async function demoRun(tab, what, firstRun) {
  const run = await tab.waitFor((l) => l.startsWith('run '), 180000, `the run line (${what})`);
  check(/^run mode=1 score=12 /.test(run), `${what}: demo run ends at score=12`, run);
  const tute = tab.lines.indexOf('tutorial mode=1');
  if (firstRun) check(tute >= 0 && tute < tab.lines.indexOf(run), `${what}: the tutorial came first`);
  await tab.waitFor((l) => l === 'quillop: exit', 30000, 'the exit');
  // Wait for the write-back to the browser's storage to finish before leaving the page.
  const idle = await tab.waitValue('Module.quillopStorageIdle()', (v) => v === true, 60000, 'the storage write-back')
    .catch((e) => e.message);
  check(idle === true, `${what}: the record is written back to the browser's storage`, String(idle));
}

async function main() {
  const { server } = await serveSite(siteDir, { hook });
  const origin = `http://127.0.0.1:${server.address().port}`;
  const base = `${origin}/index.html`;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quillop-smoke-'));
  const browser = new Browser(profile);
  try {
    // 1. The first load in a fresh profile: its bytes on the wire, the title at a phone's size.
    let tab = await browser.newTab();
    await tab.open(`${origin}/?seed=7`);
    await tab.waitStarted();
    const wire = tab.wire, firstFiles = tab.files.filter((f) => f).join(', ');
    console.log(`first load (en): ${wire} bytes on the wire for ${firstFiles}`);
    check(wire <= WIRE_BUDGET, `first load at most ${WIRE_BUDGET} bytes on the wire`, `${wire}`);
    // The splash hands over after 3 s; the title's parts come in over a moment.
    await tab.waitWhere((w) => w === 'title', 60000, 'the title');
    const titleDrawn = (img) => share(img, [0.25, 0.52, 0.75, 0.66], white) > 0.05 && share(img, [0.1, 0.24, 0.5, 0.31], white) > 0.05 &&
      share(img, [0.5, 0.24, 0.9, 0.31], white) > 0.05 && share(img, [0.85, 0.2, 1, 0.36], lit) > 0.05;
    const title = await tab.waitShot('title.png', titleDrawn);
    check(title.width === 1170 && title.height === 2532, 'page screenshot at 390x844, ratio 3', `${title.width}x${title.height}`);
    // The play button's white frame and arrow in the middle, the name's row across the width.
    check(share(title, [0.25, 0.52, 0.75, 0.66], white) > 0.05, 'title: play button drawn');
    check(share(title, [0.1, 0.24, 0.5, 0.31], white) > 0.05 && share(title, [0.5, 0.24, 0.9, 0.31], white) > 0.05,
      'title: name across the page');
    check(share(title, [0, 0.2, 1, 0.36], lit) > 0.1 && share(title, [0.85, 0.2, 1, 0.36], lit) > 0.05,
      'title fills the page to its right edge');
    check(tab.requests.some((r) => /^POST \S*track_install\.php\?\S*platform=android/.test(r)),
      'first launch sends the install report', tab.requests.join(' | '));
    check(tab.requests.some((r) => /^GET \S*\/quillop\.json$/.test(r)), 'the remote configuration is fetched',
      tab.requests.join(' | '));
    check(!/\b(cjk|share)/.test(firstFiles), 'neither the CJK font nor the share pictures before the first frame', firstFiles);
    check(!tab.lines.some((l) => /wants images of density/.test(l)), 'the page fetched the density the game uses');
    // The browser's default policy: the sound starts with the first touch, not before.
    const before = await tab.evaluate('Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : "none"');
    // A touch on the play button starts a run.
    const boardShown = (img) => share(img, [0.49, 0.7, 0.51, 0.98], white) > 0.5;
    await tab.touch(PAGE.width * 0.5, PAGE.height * 0.59);
    const after = await tab.waitValue('Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : "none"',
      (v) => v === 'running', 20000, 'the sound to run').catch((e) => e.message);
    check(after === 'running', 'one touch starts the sound', `${before} before the touch, ${after} after`);
    await tab.waitWhere((w) => w === 'gameplay', 20000, 'the run').catch(() => {});
    const touched = await tab.waitShot('touch.png', boardShown);
    check(boardShown(touched), 'a touch on play shows the board');
    // The phone's back gesture during the run is the game's back key: the pause, and the page stays.
    const url = await tab.evaluate('location.href');
    let paused = '';
    // The run takes the back key once its gates run (a back before that does nothing).
    for (let until = Date.now() + 30000; !/Overlay|quit/.test(paused) && Date.now() < until;) {
      try {
        await tab.back();
        paused = await tab.waitWhere((w) => /Overlay|quit/.test(w), 4000, 'the pause after back');
      } catch (e) {
        paused = e.message;
      }
    }
    const urlAfter = await tab.evaluate('location.href');
    check(/^gameplay (quitGameplay|pauseOverlay)$/.test(paused) && urlAfter === url, 'back during a run opens the pause',
      `${paused}; ${urlAfter}`);
    // Held sideways, the phone is asked to turn (the game's own hint) and the run waits.
    await tab.send('Emulation.setDeviceMetricsOverride', { width: PAGE.height, height: PAGE.width, deviceScaleFactor: 3,
      mobile: true, screenOrientation: { type: 'landscapePrimary', angle: 90 } });
    const hinted = (img) => share(img, [0.4, 0.3, 0.6, 0.6], white) > 0.03 && share(img, [0.49, 0.8, 0.51, 0.98], white) < 0.2;
    const sideways = await tab.waitShot('sideways.png', hinted);
    check(hinted(sideways), 'sideways: the hint to turn the phone over the board');
    await tab.send('Emulation.setDeviceMetricsOverride', PAGE);
    const back = (img) => share(img, [0.3, 0.4, 0.7, 0.6], lit) > 0.02;
    const upright = await tab.waitShot('upright.png', back);
    check(back(upright), 'upright again: the game is back');
    const errors = tab.lines.filter((l) => /exception|abort|quillop: /i.test(l) && !/exit|leaves out/.test(l));
    check(errors.length === 0, 'no errors on the console', errors.join(' | '));
    // The worker is in and has kept this load's files; Chromium finds the page installable.
    const ready = await tab.waitValue('quillopPage.offlineReady', (v) => v === true, 60000, 'the worker\'s cache').catch((e) => e.message);
    check(ready === true, 'the service worker keeps the files for offline play', String(ready));
    const { installabilityErrors } = await tab.send('Page.getInstallabilityErrors');
    check(installabilityErrors.length === 0, 'Chromium finds the page installable', JSON.stringify(installabilityErrors));
    const manifest = await tab.evaluate("fetch('manifest.webmanifest').then(function(r){return r.json()})");
    check(manifest && manifest.display === 'standalone' && manifest.orientation === 'portrait' && manifest.id &&
      manifest.icons.some((i) => i.sizes === '512x512' && i.purpose === 'any') && manifest.icons.some((i) => i.purpose === 'maskable') &&
      (manifest.screenshots || []).length >= 2,
      'manifest: id, standalone, portrait, icons with a maskable one, screenshots',
      JSON.stringify(manifest && [manifest.icons, manifest.screenshots]));
    await tab.close();

    // 1b. Options the game does not know are left out; a script taps like a finger.
    fs.writeFileSync(path.join(shots, 'play.txt'), 'at 4500 tap 160 406\n');
    tab = await browser.newTab();
    await tab.open(`${base}?fbclid=x&utm_source=y&seed=7&script=smoke/play.txt`);
    await tab.waitStarted();
    await tab.waitWhere((w) => w === 'gameplay', 60000, 'the scripted run').catch(() => {});
    const scripted = await tab.waitShot('script.png', boardShown);
    check(boardShown(scripted), '?fbclid=x&utm_source=y with a scripted tap on play shows the board');
    await tab.close();

    // 1c. A bad value of a known option: the game's line on the page.
    tab = await browser.newTab();
    await tab.open(`${base}?seed=seven`);
    const bad = await tab.waitMessage((m) => /seed/.test(m.text), 30000, 'the bad option').catch((e) => ({ text: e.message }));
    check(/--seed needs a whole number/.test(bad.text), '?seed=seven shows the game\'s line on the page', bad.text);
    await tab.close();

    // 2. A demo run: its run line, the board, the record at exit.
    tab = await browser.newTab();
    await tab.open(demoUrl(base));
    await tab.waitStarted();
    await tab.waitWhere((w) => w === 'gameplay', 60000, 'the demo run').catch(() => {});
    const board = await tab.waitShot('demo.png', boardShown);
    // The white centre line runs down the lower half of the board.
    check(share(board, [0.49, 0.7, 0.51, 0.98], white) > 0.5, 'demo: the board with its centre line');
    await demoRun(tab, 'demo', true);
    check(tab.lines.some((l) => l.startsWith('record ')), 'the record is printed at exit');

    // 3. While that tab holds the data folder, a second tab is refused, and says so for good.
    const second = await browser.newTab();
    await second.open(`${base}?print-record&run-for=500`);
    const refused = await second.waitMessage((m) => /another tab/.test(m.text), 30000, 'the refusal').catch((e) => ({ text: e.message }));
    await sleep(2000);
    const still = await second.waitMessage(() => true, 5000, 'the refusal').catch((e) => ({ text: e.message }));
    check(/already open in another tab/.test(still.text) && still.button === 'Retry',
      'a second tab says the game is open elsewhere, with Retry', `${refused.text} / then ${still.text}`);
    await second.close();
    await tab.close();

    // 4. A new load in the same profile reads the saved run back.
    tab = await browser.newTab();
    await tab.open(`${base}?print-record&run-for=500`);
    const line = await tab.waitFor((l) => l.startsWith('record '), 60000, 'the record line');
    let record = null;
    try { record = JSON.parse(line.slice(7)); } catch { /* checked below */ }
    check(record && record.totalGames === 1 && record.lastScore === 12, 'the reload keeps the run (totalGames 1)',
      record ? `totalGames=${record.totalGames} lastScore=${record.lastScore}` : line.slice(0, 80));
    await tab.close();

    // 4b. A gamepad: its A (button 0) shows the ring on Play, A again starts a run; left alone
    //     the run is lost, and the lost run asks the gamepad's motor for a shake.
    tab = await browser.newTab();
    await tab.open(`${base}?seed=7`, { before: FAKE_PAD });
    await tab.waitStarted();
    await tab.waitWhere((w) => w === 'title', 60000, 'the title');
    // A shows the ring on Play, A again presses it: pressed until the run is there.
    for (let until = Date.now() + 30000; (await tab.where()) === 'title' && Date.now() < until;) {
      await tab.evaluate('window.smokePad.press(0)');
      await tab.waitWhere((w) => w !== 'title', 1500, 'the run').catch(() => {});
    }
    const padRun = await tab.waitShot('gamepad.png', boardShown);
    check(share(padRun, [0.49, 0.7, 0.51, 0.98], white) > 0.5, "a gamepad's A on play shows the board");
    const effects = await tab.waitValue('window.smokePad.effects', (v) => v && v.length > 0, 60000, 'a shake').catch(() => []);
    check(effects.length === 1 && /^dual-rumble \d+$/.test(effects[0]), 'a lost run shakes the gamepad', effects.join(' | '));
    await tab.close();

    // 5. Quit: the back key, then Yes, shows the closing screen with Play again.
    fs.writeFileSync(path.join(shots, 'quit.txt'), 'at 4500 key back\nat 5500 tap 220 371\n');
    tab = await browser.newTab();
    await tab.open(`${base}?seed=7&script=smoke/quit.txt`);
    const closed = await tab.waitMessage((m) => /closed/.test(m.text), 30000, 'the closing screen').catch((e) => ({ text: e.message }));
    check(/Quillop has closed/.test(closed.text) && closed.button === 'Play again', 'quit shows the closing screen with Play again',
      JSON.stringify(closed));
    await tab.screenshot('closed.png');
    await tab.close();

    // 6. Failures, each its sentence.
    const failing = [
      { what: 'storage blocked (the lock refused)', want: /site data is blocked/, button: 'Retry',
        before: "navigator.locks.request = function () { return Promise.reject(new DOMException('blocked', 'SecurityError')); };" },
      { what: 'no IndexedDB', want: /no storage \(IndexedDB\)/, button: 'Retry',
        before: "Object.defineProperty(window, 'indexedDB', { value: undefined, configurable: true });" },
      { what: 'a missing pack', want: /could not be downloaded/, button: 'Retry', fault: [/^core\..*\.pack$/, 'missing'] },
      { what: 'a cut-off pack', want: /cut off or damaged/, button: 'Retry', fault: [/^images\d\..*\.pack$/, 'cut'] },
      { what: 'a damaged .wasm', want: /cut off or damaged/, button: 'Retry', fault: [/\.wasm$/, 'damaged'] },
      { what: 'code the browser cannot run', want: /could not start in this browser/, button: 'Retry',
        before: "WebAssembly.instantiate = WebAssembly.instantiateStreaming = function () { return Promise.reject(new Error('unsupported')); };" },
      // No byte for 15 s: the Retry sentence within 20 s.
      { what: 'a stalled download', want: /could not be downloaded/, button: 'Retry', fault: [/^images\d\..*\.pack$/, 'stall'], within: 20000 },
    ];
    // A fresh profile for these: no worker there to answer from its cache.
    const fprofile = fs.mkdtempSync(path.join(os.tmpdir(), 'quillop-smoke-'));
    const fbrowser = new Browser(fprofile);
    try {
      for (const f of failing) {
        [fault.pattern, fault.kind] = f.fault || [null, null];
        let m;
        // The tab closed just before may still hold the data folder's lock on a slow machine:
        // that is said as "open in another tab", and a second try after a moment is fair.
        let took = 0;
        for (let attempt = 0; attempt < 2; attempt++) {
          if (attempt) {
            // Once the closed tab's lock is gone.
            await tab.waitValue('navigator.locks.query().then(function (s) { return s.held.length; })', (n) => n === 0, 30000,
              'the closed tab\'s lock to go').catch(() => {});
            await tab.close();
          }
          tab = await fbrowser.newTab();
          // Each load fetches anew: the browser's cache would hide the server's faults.
          await tab.send('Network.setCacheDisabled', { cacheDisabled: true });
          const t0 = Date.now();
          await tab.open(`${base}?seed=7`, { before: f.before });
          m = await tab.waitMessage((x) => f.want.test(x.text) || /open in another tab/.test(x.text), 30000, f.what)
            .catch((e) => ({ text: e.message }));
          took = Date.now() - t0;
          if (!/open in another tab/.test(m.text)) break;
        }
        check(f.want.test(m.text) && m.button === f.button && (!f.within || took <= f.within), `${f.what}: says so`,
          `${JSON.stringify(m)} after ${took} ms`);
        while (stalled.length) stalled.pop().destroy();
        await tab.screenshot(`failure-${failing.indexOf(f) + 1}.png`);
        await tab.close();
      }
      fault.pattern = null;

      // 6b. A pack that arrives damaged once, as the server would send it (cached for good),
      // then whole: the page says so, and its Retry starts the game.
      [fault.pattern, fault.kind] = [/^core\..*\.pack$/, 'damaged-once'];
      tab = await fbrowser.newTab();
      // The browser keeps the good pack of the loads before: this load asks the server.
      await tab.send('Network.enable');
      await tab.send('Network.clearBrowserCache');
      await tab.open(`${base}?seed=7`);
      const once = await tab.waitMessage((x) => /cut off or damaged/.test(x.text), 30000, 'the damaged pack').catch((e) => ({ text: e.message }));
      await tab.evaluate("document.getElementById('action').click(); true");
      let retried = '';
      try {
        await tab.waitStarted();
        retried = await tab.waitWhere((w) => w === 'title' || w === 'splash', 60000, 'the game after Retry');
      } catch (e) {
        retried = e.message;
      }
      check(/cut off or damaged/.test(once.text) && /title|splash/.test(retried), 'a pack damaged once: the game starts after Retry',
        `${once.text} / then ${retried}`);
      fault.pattern = null;
      await tab.close();

      // 7. A save the storage refuses (its quota used up: the transaction aborts) is reported,
      // and lands once the storage takes it again.
      tab = await fbrowser.newTab();
      await tab.open(`${base}?seed=7`, { before: QUOTA_FULL });
      await tab.waitStarted();
      await tab.evaluate("window.quillopQuotaFull = true; FS.writeFile('/libsdl/quillop-smoke.txt', 'x'); Module.quillopPersist(); true");
      const said = await tab.waitFor((l) => /not being kept/.test(l), 20000, 'the notice').catch(() => '');
      const notice = await tab.evaluate("document.getElementById('notice').style.display === 'block' ? document.getElementById('notice').textContent : ''");
      check(said !== '' && /not being kept/.test(notice), 'a save over the quota is reported on the page', notice);
      // Clear of the title's scores (BEST at the top, the buttons at the foot).
      const box = await tab.evaluate("(function(){var r=document.getElementById('notice').getBoundingClientRect();return [r.top/innerHeight,r.bottom/innerHeight];})()");
      check(box[0] > 0.07 && box[1] < 0.23, 'the notice covers none of the title\'s scores and buttons', JSON.stringify(box));
      await tab.evaluate('window.quillopQuotaFull = false');
      const landed = await tab.waitFor((l) => /took the save again/.test(l), 20000, 'the retry').catch(() => '');
      const gone = await tab.evaluate("document.getElementById('notice').style.display");
      check(landed !== '' && gone === 'none', 'the refused save is tried again and lands', `notice display ${gone}`);
      await tab.close();

      // 8. A new player whose device speaks Japanese: the CJK font comes when a text needs it,
      // and the page speaks the game's language. A new player: the record so far is gone.
      tab = await fbrowser.newTab();
      await tab.send('Storage.clearDataForOrigin', { origin, storageTypes: 'indexeddb' });
      await tab.open(`${base}?seed=7&locale=ja`);
      await tab.waitStarted();
      await tab.waitWhere((w) => w === 'title', 60000, 'the title').catch(() => {});
      const fetchedCjk = await tab.waitFor((l) => /fetched cjk on demand/.test(l), 60000, 'the CJK font').catch(() => '');
      const ja = await tab.waitShot('title-ja.png', (img) => share(img, [0.25, 0.52, 0.75, 0.66], white) > 0.05);
      check(fetchedCjk !== '', 'Japanese: the CJK font is fetched when a text needs it');
      check(share(ja, [0.25, 0.52, 0.75, 0.66], white) > 0.05, 'Japanese: the title is drawn');
      const htmlLang = await tab.evaluate('document.documentElement.lang');
      check(htmlLang === 'ja', 'Japanese: the page\'s lang follows the game', htmlLang);
      await tab.close();
    } finally {
      await fbrowser.close();
      try { fs.rmSync(fprofile, { recursive: true, force: true }); } catch { /* left in the temporary folder */ }
    }

    // 8b. A replay beside the page plays on its own board and prints the line the desktop
    // printed for it (tests/web/fixtures/normal-5.qlreplay: quillop --headless --replay).
    fs.copyFileSync(path.join(here, 'fixtures', 'normal-5.qlreplay'), path.join(shots, 'normal-5.qlreplay'));
    tab = await browser.newTab();
    await tab.open(`${base}?replay=smoke/normal-5.qlreplay`);
    await tab.waitStarted();
    const replayed = await tab.waitFor((l) => l.startsWith('replay '), 90000, 'the replay line').catch((e) => e.message);
    check(replayed === 'replay mode=1 score=5 wave=1 gates=7 verified', '?replay= prints the desktop\'s line', replayed);
    await tab.close();
    // Any number more, to compare with the desktop by hand: SMOKE_REPLAYS=DIR prints each one's line.
    if (process.env.SMOKE_REPLAYS) {
      for (const f of fs.readdirSync(process.env.SMOKE_REPLAYS).filter((n) => n.endsWith('.qlreplay')).sort()) {
        fs.copyFileSync(path.join(process.env.SMOKE_REPLAYS, f), path.join(shots, f));
        tab = await browser.newTab();
        await tab.open(`${base}?replay=smoke/${f}`);
        await tab.waitStarted();
        const line = await tab.waitFor((l) => l.startsWith('replay '), 300000, f).catch((e) => e.message);
        console.log(`browser ${f}: ${line}`);
        await tab.close();
      }
    }

    // 8c. A new deployment while a run is played: its worker installs and waits; the run goes
    // on; on the title it takes over with its one line, its cache replaces the old one whole,
    // and the record is kept.
    const cachesNow = "caches.keys().then(function (k) { return k.filter(function (n) { return n.indexOf('quillop-') === 0; }); })";
    const waitingNow = "navigator.serviceWorker.getRegistration().then(function (r) { return !r ? 'none' : r.waiting ? 'waiting' : r.installing ? 'installing' : 'none'; })";
    fs.writeFileSync(path.join(shots, 'lose.txt'), 'at 4500 tap 160 406\n');   // play, then leave the run to be lost
    tab = await browser.newTab();
    await tab.open(`${base}?seed=7&script=smoke/lose.txt`);
    await tab.waitStarted();
    const buildId = await tab.evaluate('QUILLOP_BUILD.id');
    const oldCaches = await tab.evaluate(cachesNow);
    const gamesBefore = await tab.evaluate(RECORD_GAMES);
    let during = '', takeover = '', newCaches = [], gamesAfter = null;
    try {
      await tab.waitWhere((w) => w === 'gameplay', 60000, 'the run');
      nextDeployment = true;
      await tab.evaluate('navigator.serviceWorker.getRegistration().then(function (r) { return r.update(); }).then(function () { return true; })');
      await tab.waitValue(waitingNow, (v) => v === 'waiting', 120000, 'the new worker to install and wait');
      during = await tab.where();
      // A prompt after the run (a rating, the online boards' question) is answered with back, as
      // a player might: the new version waits for the title with nothing in front of it.
      for (let until = Date.now() + 120000; !tab.lines.some((l) => /new version of Quillop is ready/.test(l)) && Date.now() < until;) {
        const w = await tab.where();
        if (/ /.test(w) && !/pause|quit/i.test(w)) await tab.back().catch(() => {});
        await sleep(250);
      }
      takeover = await tab.waitFor((l) => /new version of Quillop is ready/.test(l), 1000, 'the takeover line');
      newCaches = await tab.waitValue(cachesNow, (v) => v.length === 1 && v[0] === `quillop-${buildId}-next`, 60000, 'the new cache alone');
      await tab.waitStarted();
      gamesAfter = await tab.waitValue(RECORD_GAMES, (v) => typeof v === 'number', 30000, 'the record');
    } catch (e) {
      takeover = takeover || e.message;
    }
    nextDeployment = false;
    check(during === 'gameplay' && /new version/.test(takeover), 'a new deployment waits out the run and takes over on the title',
      `${during}; ${takeover}`);
    check(JSON.stringify(oldCaches) === JSON.stringify([`quillop-${buildId}`]) && JSON.stringify(newCaches) === JSON.stringify([`quillop-${buildId}-next`]),
      'a new deployment\'s cache replaces the old one whole', `${oldCaches} then ${newCaches}`);
    check(typeof gamesBefore === 'number' && gamesAfter === gamesBefore + 1, 'the record is kept across the takeover',
      `totalGames ${gamesBefore} then ${gamesAfter}`);
    await tab.close();

    // 8d. The share panel's "Save replay" gives a download of the best run's .qlreplay. The share
    // button answers once the title has been left once: a run first (no taps, so it is lost).
    const downloads = path.join(shots, 'downloads');
    fs.rmSync(downloads, { recursive: true, force: true });
    fs.mkdirSync(downloads, { recursive: true });
    const begun = [];
    browser.listeners.push((msg) => { if (msg.method === 'Browser.downloadWillBegin') begun.push(msg.params.suggestedFilename); });
    await browser.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads, eventsEnabled: true });
    tab = await browser.newTab();
    await tab.open(`${base}?seed=7&script=smoke/lose.txt`);
    let saved = '';
    try {
      await tab.waitStarted();
      await tab.waitWhere((w) => w === 'gameplay', 60000, 'the run');
      for (let until = Date.now() + 120000; (await tab.where()) !== 'title' && Date.now() < until;) {
        const w = await tab.where();
        if (/ /.test(w) && !/pause|quit/i.test(w)) await tab.back().catch(() => {});
        await sleep(250);
      }
      const k = PAGE.width / 320;
      // The share button beside BEST, then the panel's Save replay below its picture and text.
      for (let until = Date.now() + 45000; !begun.length && Date.now() < until;) {
        // A prompt over the title (the online boards' question) is answered with back first.
        if (/ /.test(await tab.where())) {
          await tab.back().catch(() => {});
          await tab.waitWhere((w) => w === 'title', 3000, 'the title alone').catch(() => {});
          continue;
        }
        await tab.touch(50 * k, 61 * k);
        const panels = await tab.waitValue("UTF8ToString(Module._quillop_panels())", (w) => /sharePanel/.test(w), 3000, 'the share panel')
          .catch(() => '');
        if (!panels) continue;
        await tab.touch(160 * k, 480 * k);
        await tab.waitValue('true', () => begun.length > 0, 3000, 'a download').catch(() => {});
      }
      saved = await tab.waitFor((l) => /^quillop: download /.test(l), 5000, 'the download line');
    } catch (e) {
      saved = e.message;
    }
    await tab.screenshot('save-replay.png');
    check(begun.some((n) => /\.qlreplay$/.test(n)) && /\.qlreplay$/.test(saved), '"Save replay" gives a download of the .qlreplay',
      `${begun.join(', ')}; ${saved}`);
    await tab.close();

    // 9. No network at all: the server is gone, the worker's cache starts the game and plays a run.
    server.closeAllConnections();
    await new Promise((r) => server.close(r));
    tab = await browser.newTab();
    await tab.open(demoUrl(base));
    await tab.waitStarted();
    await demoRun(tab, 'offline', false);
    await tab.close();

    // 9b. Offline, with no CJK font ever fetched: the language picker writes every name whole.
    tab = await browser.newTab();
    await tab.open(`${base}?seed=7`);
    await tab.waitStarted();
    let picker = null;
    try {
      await tab.waitWhere((w) => w === 'title', 60000, 'the title');
      const k = PAGE.width / 320;   // CSS pixels per content unit on this phone
      for (let until = Date.now() + 20000; !/settings/i.test(await tab.where()) && Date.now() < until;) {
        await tab.touch(55 * k, 614 * k);
        await tab.waitWhere((w) => /settings/i.test(w), 2000, 'the settings').catch(() => {});
      }
      // Language, until the picker is up (a tap while the settings still come in is not taken).
      const pickerUp = (img) => namesDrawn(img).every((x) => x > 0.04);
      for (let until = Date.now() + 30000; Date.now() < until;) {
        await tab.touch(160 * k, 233 * k);
        picker = await tab.waitShot('picker-offline.png', pickerUp, 3000);
        if (pickerUp(picker)) break;
      }
    } catch (e) {
      check(false, 'offline: the language picker', e.message);
    }
    if (picker) {
      const names = namesDrawn(picker);
      check(names.every((x) => x > 0.04) && !tab.lines.some((l) => /fetched cjk/.test(l)),
        'offline: the picker writes 简体中文, 日本語 and 한국어 whole without the CJK font', names.map((x) => x.toFixed(3)).join(' '));
    }
    await tab.close();
  } catch (e) {
    check(false, 'smoke test', e.message);
  } finally {
    await browser.close();
    server.close();
    try { fs.rmSync(profile, { recursive: true, force: true }); } catch { /* left in the temporary folder */ }
  }
  console.log(`screenshots in ${shots}`);
  console.log(`smoke: ${passes} passed, ${failures} failed`);
  process.exit(failures ? 1 : 0);
}

main();
