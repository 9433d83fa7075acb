// The pictures of the game that the web app manifest offers an install prompt (its
// "screenshots"): the title and a run, drawn by the game itself in headless Chromium as a phone
// of 390x844 CSS pixels at a pixel ratio of 2, from the site just assembled. They are made again
// only when the game's code or assets changed (their hashes are the key).
//   node platform/web/screens.mjs SITE_DIR OUT_DIR
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { serveSite } from './serve.mjs';

const [siteDir, outDir] = process.argv.slice(2).map((p) => path.resolve(p));
if (!outDir) {
  console.error('usage: node screens.mjs SITE_DIR OUT_DIR');
  process.exit(2);
}
const page = fs.readFileSync(path.join(siteDir, 'index.html'), 'utf8');
const build = JSON.parse(/var QUILLOP_BUILD = (.*?);<\/script>/.exec(page)[1].replace(/\\u003c/g, '<'));
const key = [build.files.js.sha256, build.files.wasm.sha256, ...Object.values(build.packs).map((p) => p.sha256)].join('\n');
const keyFile = path.join(outDir, '.key');
if (fs.existsSync(keyFile) && fs.readFileSync(keyFile, 'utf8') === key) process.exit(0);
fs.mkdirSync(outDir, { recursive: true });

const chromium = ['chromium', 'chromium-browser', 'google-chrome'].map((n) => {
  try { return execFileSync('sh', ['-c', `command -v ${n}`]).toString().trim(); } catch { return ''; }
}).find(Boolean);
if (!chromium) {
  console.error('web: no chromium for the manifest\'s screenshots; the manifest goes without');
  process.exit(0);
}
const { server } = await serveSite(siteDir);
const base = `http://127.0.0.1:${server.address().port}/index.html`;
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quillop-screens-'));
const args = ['--headless', '--remote-debugging-pipe', `--user-data-dir=${profile}`, '--use-angle=swiftshader',
  '--enable-unsafe-swiftshader', '--no-first-run', 'about:blank'];
if (process.getuid && process.getuid() === 0) args.unshift('--no-sandbox');
const proc = spawn(chromium, args, { stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'] });
let next = 1, buf = '';
const waiting = new Map();
const origin = new URL(base).origin;
let send = null;
proc.stdio[4].on('data', (chunk) => {
  buf += chunk;
  for (let end; (end = buf.indexOf('\0')) >= 0; buf = buf.slice(end + 1)) {
    const msg = JSON.parse(buf.slice(0, end));
    if (msg.id && waiting.has(msg.id)) {
      waiting.get(msg.id)(msg);
      waiting.delete(msg.id);
    } else if (msg.method === 'Fetch.requestPaused') {
      // This server's files go through; every other address is answered empty here.
      const { requestId, request } = msg.params;
      const own = request.url.startsWith(origin);
      send(own ? 'Fetch.continueRequest' : 'Fetch.fulfillRequest', own ? { requestId } : { requestId, responseCode: 200, body: '' },
        msg.sessionId).catch(() => {});
    }
  }
});
send = (method, params = {}, sessionId) => new Promise((resolve, reject) => {
  const id = next++;
  waiting.set(id, (m) => (m.error ? reject(new Error(m.error.message)) : resolve(m.result)));
  proc.stdio[3].write(JSON.stringify({ id, method, params, sessionId }) + '\0');
});
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
let failed = '';
try {
  const { targetId } = await send('Target.createTarget', { url: 'about:blank' });
  const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
  const s = (m, p) => send(m, p, sessionId);
  await s('Emulation.setDeviceMetricsOverride', { width: 390, height: 844, deviceScaleFactor: 2, mobile: true });
  await s('Fetch.enable', { patterns: [{ urlPattern: 'http*://*' }] });
  const where = "typeof Module !== 'undefined' && Module._quillop_where ? UTF8ToString(Module._quillop_where()) : ''";
  const shot = async (name) => {
    const { data } = await s('Page.captureScreenshot', { format: 'png' });
    fs.writeFileSync(path.join(outDir, name), Buffer.from(data, 'base64'));
  };
  const waitWhere = async (want, ms) => {
    for (const until = Date.now() + ms; Date.now() < until; await sleep(100)) {
      const r = await s('Runtime.evaluate', { expression: where, returnByValue: true });
      if (r.result.value === want) return;
    }
    throw new Error(`the game did not reach ${want} within ${ms / 1000} s`);
  };
  // The title once its parts are in, then a demo run some way in. How long after each the
  // picture is taken is a matter of time itself: nothing marks "the parts are in".
  await s('Page.navigate', { url: `${base}?seed=7` });
  await waitWhere('title', 90000);
  await sleep(2500);
  await shot('title.png');
  await s('Page.navigate', { url: `${base}?seed=7&demo&demo-miss=40` });
  await waitWhere('gameplay', 90000);
  await sleep(16000);
  await shot('run.png');
} catch (e) {
  failed = e.message;
} finally {
  const gone = new Promise((r) => (proc.exitCode !== null ? r() : proc.once('exit', r)));
  proc.kill();
  await Promise.race([gone, sleep(10000)]);
  server.close();
  try { fs.rmSync(profile, { recursive: true, force: true }); } catch { /* left in the temporary folder */ }
}
if (failed) {
  console.error(`web: no screenshots for the manifest: ${failed}`);
  process.exit(1);
}
fs.writeFileSync(keyFile, key);
