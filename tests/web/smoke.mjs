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
//  - an achievement the game network's stand-in unlocked, a run saved by --save-runs and the
//    analytics log are there after a reload;
//  - a gamepad (the browser's gamepad API, read by SDL) starts a run, and a lost run shakes it;
//  - the manifest and service worker pass Chromium's installability check, and with the server
//    gone a second load plays a demo run from the worker's cache.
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
  if (fault.kind === 'missing') {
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
  async waitStarted(ms = 60000) {
    const until = Date.now() + ms;
    while (Date.now() < until) {
      if (await this.evaluate("(function(){var s=document.getElementById('status');return !!s&&s.style.display==='none';})()"))
        return;
      await sleep(100);
    }
    throw new Error('the game did not start');
  }
  async screenshot(name) {
    const { data } = await this.send('Page.captureScreenshot', { format: 'png' });
    const file = path.join(shots, name);
    fs.writeFileSync(file, Buffer.from(data, 'base64'));
    return decodePng(Buffer.from(data, 'base64'));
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
const demoUrl = (base) => `${base}?demo&demo-miss=13&demo-runs=1&seed=7&print-record`;

async function demoRun(tab, what, firstRun) {
  const run = await tab.waitFor((l) => l.startsWith('run '), 180000, `the run line (${what})`);
  check(/^run mode=1 score=12 /.test(run), `${what}: demo run ends at score=12`, run);
  const tute = tab.lines.indexOf('tutorial mode=1');
  if (firstRun) check(tute >= 0 && tute < tab.lines.indexOf(run), `${what}: the tutorial came first`);
  await tab.waitFor((l) => l === 'quillop: exit', 30000, 'the exit');
  // Wait for the write-back to the browser's storage to finish before leaving the page.
  for (let i = 0; i < 100 && !(await tab.evaluate('Module.quillopStorageIdle()')); i++) await sleep(100);
}

// Every file of the data folder (under /libsdl) whose name matches, read in the page.
const filesNamed = (re) => `(function(){var out={};(function look(d){var n;try{n=FS.readdir(d);}catch(e){return;}
  n.forEach(function(x){if(x==='.'||x==='..')return;var p=d+'/'+x;if(FS.isDir(FS.stat(p).mode))look(p);
  else if(${re}.test(x))out[x]=FS.readFile(p,{encoding:'utf8'});});})('/libsdl');return out;})()`;

async function settled(tab, what) {
  await tab.waitFor((l) => l === 'quillop: exit', 120000, `the exit (${what})`);
  for (let i = 0; i < 100 && !(await tab.evaluate('Module.quillopStorageIdle()')); i++) await sleep(100);
}

// Three loads in the profile of the demo run: a short run saved into the data folder by
// --save-runs; the title's first showing, where the record's best of 12 unlocks the 10 points
// of normal in the game network's stand-in; then a reload that finds all of it, and the lines
// of the analytics log the earlier loads wrote.
async function keptAfterReload(browser, base) {
  try {
    let tab = await browser.newTab();
    await tab.open(`${base}?demo&demo-miss=3&demo-runs=1&seed=9&save-runs=/libsdl`);
    await tab.waitFor((l) => l.startsWith('run '), 180000, 'the run line of the saved run');
    await settled(tab, 'saved run');
    const events = (await tab.evaluate(filesNamed('/^analytics\\.log$/')))['analytics.log'] || '';
    await tab.close();
    tab = await browser.newTab();
    await tab.open(`${base}?run-for=9000`);
    await settled(tab, 'title');
    await tab.close();
    tab = await browser.newTab();
    await tab.open(`${base}?run-for=500`);
    await settled(tab, 'reload');
    const files = await tab.evaluate(filesNamed('/^(gamenetwork\\.json|analytics\\.log|run-1\\.qlreplay)$/'));
    await tab.close();
    let unlocked = [];
    try { unlocked = Object.keys(JSON.parse(files['gamenetwork.json']).achievements); } catch { /* checked below */ }
    check(unlocked.length > 0, 'reload: the achievement unlocked before is still unlocked', files['gamenetwork.json'] ? unlocked.join(' ') : 'no gamenetwork.json');
    check(/"quillopReplay"/.test(files['run-1.qlreplay'] || ''), 'reload: the run saved by --save-runs is still there',
      Object.keys(files).join(' '));
    const before = events.split('\n').filter((l) => /"event"/.test(l));
    check(before.length > 0 && before.every((l) => (files['analytics.log'] || '').includes(l)),
      'reload: the analytics log keeps the events of the earlier loads', `${before.length} events before`);
  } catch (e) {
    check(false, 'reload keeps what the stand-ins wrote', e.message);
  }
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
    await sleep(6000);   // the splash hands over after 3 s
    const title = await tab.screenshot('title.png');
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
    await tab.touch(PAGE.width * 0.5, PAGE.height * 0.59);
    await sleep(3000);
    const after = await tab.evaluate('Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : "none"');
    check(after === 'running', 'one touch starts the sound', `${before} before the touch, ${after} after`);
    const touched = await tab.screenshot('touch.png');
    check(share(touched, [0.49, 0.7, 0.51, 0.98], white) > 0.5, 'a touch on play shows the board');
    // Held sideways, the phone is asked to turn (the game's own hint) and the run waits.
    await tab.send('Emulation.setDeviceMetricsOverride', { width: PAGE.height, height: PAGE.width, deviceScaleFactor: 3,
      mobile: true, screenOrientation: { type: 'landscapePrimary', angle: 90 } });
    await sleep(1500);
    const sideways = await tab.screenshot('sideways.png');
    check(share(sideways, [0.4, 0.3, 0.6, 0.6], white) > 0.03 && share(sideways, [0.49, 0.8, 0.51, 0.98], white) < 0.2,
      'sideways: the hint to turn the phone over the board');
    await tab.send('Emulation.setDeviceMetricsOverride', PAGE);
    await sleep(1500);
    const upright = await tab.screenshot('upright.png');
    check(share(upright, [0.3, 0.4, 0.7, 0.6], lit) > 0.02, 'upright again: the game is back');
    const errors = tab.lines.filter((l) => /exception|abort|quillop: /i.test(l) && !/exit|leaves out/.test(l));
    check(errors.length === 0, 'no errors on the console', errors.join(' | '));
    // The worker is in and has kept this load's files; Chromium finds the page installable.
    for (let i = 0; i < 100 && !(await tab.evaluate('quillopPage.offlineReady')); i++) await sleep(100);
    check(await tab.evaluate('quillopPage.offlineReady'), 'the service worker keeps the files for offline play');
    const { installabilityErrors } = await tab.send('Page.getInstallabilityErrors');
    check(installabilityErrors.length === 0, 'Chromium finds the page installable', JSON.stringify(installabilityErrors));
    const manifest = await tab.evaluate("fetch('manifest.webmanifest').then(function(r){return r.json()})");
    check(manifest && manifest.display === 'standalone' && manifest.orientation === 'portrait' &&
      manifest.icons.some((i) => i.sizes === '512x512'), 'manifest: standalone, portrait, icons');
    await tab.close();

    // 1b. Options the game does not know are left out; a script taps like a finger.
    fs.writeFileSync(path.join(shots, 'play.txt'), 'at 4500 tap 160 406\n');
    tab = await browser.newTab();
    await tab.open(`${base}?fbclid=x&utm_source=y&seed=7&script=smoke/play.txt`);
    await tab.waitStarted();
    await sleep(8000);
    const scripted = await tab.screenshot('script.png');
    check(share(scripted, [0.49, 0.7, 0.51, 0.98], white) > 0.5, '?fbclid=x&utm_source=y with a scripted tap on play shows the board');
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
    await sleep(11000);
    const board = await tab.screenshot('demo.png');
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

    // 4a. What the platform's stand-ins and the options write lands in the browser's storage
    //     too: an achievement, a run saved by --save-runs and the analytics log, after a reload.
    await keptAfterReload(browser, base);

    // 4b. A gamepad: its A (button 0) shows the ring on Play, A again starts a run; left alone
    //     the run is lost, and the lost run asks the gamepad's motor for a shake.
    tab = await browser.newTab();
    await tab.open(`${base}?seed=7`, { before: FAKE_PAD });
    await tab.waitStarted();
    await sleep(6000);
    await tab.evaluate('window.smokePad.press(0)');
    await sleep(500);
    await tab.evaluate('window.smokePad.press(0)');
    await sleep(3000);
    const padRun = await tab.screenshot('gamepad.png');
    check(share(padRun, [0.49, 0.7, 0.51, 0.98], white) > 0.5, "a gamepad's A on play shows the board");
    let effects = [];
    for (let i = 0; i < 400 && !effects.length; i++, await sleep(100)) effects = await tab.evaluate('window.smokePad.effects');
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
        before: "WebAssembly.instantiate = function () { return Promise.reject(new Error('unsupported')); };" },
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
        for (let attempt = 0; attempt < 2; attempt++) {
          if (attempt) {
            await tab.close();
            await sleep(3000);
          }
          tab = await fbrowser.newTab();
          // Each load fetches anew: the browser's cache would hide the server's faults.
          await tab.send('Network.setCacheDisabled', { cacheDisabled: true });
          await tab.open(`${base}?seed=7`, { before: f.before });
          m = await tab.waitMessage((x) => f.want.test(x.text) || /open in another tab/.test(x.text), 30000, f.what)
            .catch((e) => ({ text: e.message }));
          if (!/open in another tab/.test(m.text)) break;
        }
        check(f.want.test(m.text) && m.button === f.button, `${f.what}: says so`, JSON.stringify(m));
        await tab.screenshot(`failure-${failing.indexOf(f) + 1}.png`);
        await tab.close();
      }
      fault.pattern = null;

      // 7. A save the storage refuses (its quota used up: the transaction aborts) is reported,
      // and lands once the storage takes it again.
      tab = await fbrowser.newTab();
      await tab.open(`${base}?seed=7`, { before: QUOTA_FULL });
      await tab.waitStarted();
      await tab.evaluate("window.quillopQuotaFull = true; FS.writeFile('/libsdl/quillop-smoke.txt', 'x'); Module.quillopPersist(); true");
      const said = await tab.waitFor((l) => /not being kept/.test(l), 20000, 'the notice').catch(() => '');
      const notice = await tab.evaluate("document.getElementById('notice').style.display === 'block' ? document.getElementById('notice').textContent : ''");
      check(said !== '' && /not being kept/.test(notice), 'a save over the quota is reported on the page', notice);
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
      await sleep(6000);
      const ja = await tab.screenshot('title-ja.png');
      check(tab.lines.some((l) => /fetched cjk on demand/.test(l)), 'Japanese: the CJK font is fetched when a text needs it');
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

    // 8c. A new deployment's worker takes over once no tab of the old one is open, and its cache
    // replaces the old one whole.
    const cachesNow = "caches.keys().then(function (k) { return k.filter(function (n) { return n.indexOf('quillop-') === 0; }); })";
    tab = await browser.newTab();
    await tab.open(`${base}?seed=7&run-for=500`);
    await tab.waitStarted();
    const buildId = await tab.evaluate('QUILLOP_BUILD.id');
    const oldCaches = await tab.evaluate(cachesNow);
    nextDeployment = true;
    await tab.evaluate("navigator.serviceWorker.getRegistration().then(function (r) { return r.update(); }).then(function () { return true; })");
    await sleep(1000);
    await tab.close();
    tab = await browser.newTab();
    await tab.open(`${base}?seed=7`);
    await tab.waitStarted();
    let newCaches = [];
    for (let i = 0; i < 100; i++) {
      newCaches = await tab.evaluate(cachesNow);
      if (newCaches.length === 1 && newCaches[0] === `quillop-${buildId}-next` && (await tab.evaluate('quillopPage.offlineReady'))) break;
      await sleep(100);
    }
    check(JSON.stringify(oldCaches) === JSON.stringify([`quillop-${buildId}`]) && JSON.stringify(newCaches) === JSON.stringify([`quillop-${buildId}-next`]),
      'a new deployment\'s cache replaces the old one whole', `${oldCaches} then ${newCaches}`);
    await tab.close();

    // 9. No network at all: the server is gone, the worker's cache starts the game and plays a run.
    server.closeAllConnections();
    await new Promise((r) => server.close(r));
    tab = await browser.newTab();
    await tab.open(demoUrl(base));
    await tab.waitStarted();
    await demoRun(tab, 'offline', false);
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
