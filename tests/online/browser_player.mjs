// A browser player on the online boards: headless Chromium opens the page the game network server
// serves beside its API (quillop-server --site), the demo plays a run and answers the boards'
// question Yes under a name, then the leaderboard is opened and photographed on each period.
//   node tests/online/browser_player.mjs URL NAME OUTDIR
// Prints the game's console lines (run ..., prompt network answer=yes) and the screenshots' paths.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

const [url, name, outDir] = process.argv.slice(2);
if (!url || !name || !outDir) {
  console.error('usage: node tests/online/browser_player.mjs URL NAME OUTDIR');
  process.exit(2);
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
fs.mkdirSync(outDir, { recursive: true });
const profile = fs.mkdtempSync('/tmp/quillop-browser-player-');
const chromium = execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser']).toString().trim();
const args = ['--headless', '--remote-debugging-pipe', `--user-data-dir=${profile}`, '--use-angle=swiftshader',
  '--enable-unsafe-swiftshader', '--no-first-run', '--no-default-browser-check', 'about:blank'];
if (process.getuid && process.getuid() === 0) args.unshift('--no-sandbox');
const proc = spawn(chromium, args, { stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'] });
let nextId = 1, buf = '';
const waiting = new Map(), lines = [];
proc.stdio[4].on('data', (chunk) => {
  buf += chunk.toString();
  let end;
  while ((end = buf.indexOf('\0')) >= 0) {
    const msg = JSON.parse(buf.slice(0, end));
    buf = buf.slice(end + 1);
    if (msg.id && waiting.has(msg.id)) {
      const { resolve, reject } = waiting.get(msg.id);
      waiting.delete(msg.id);
      msg.error ? reject(new Error(msg.error.message)) : resolve(msg.result);
    } else if (msg.method === 'Runtime.consoleAPICalled') {
      const text = msg.params.args.map((a) => (a.value !== undefined ? String(a.value) : a.description || '')).join(' ');
      lines.push(text);
      if (/^(run |prompt |tutorial |watched )/.test(text)) console.log(`browser: ${text}`);
    }
  }
});
let session;
function send(method, params = {}) {
  const id = nextId++;
  const msg = { id, method, params };
  if (session) msg.sessionId = session;
  proc.stdio[3].write(JSON.stringify(msg) + '\0');
  return new Promise((resolve, reject) => waiting.set(id, { resolve, reject }));
}
async function waitLine(pred, ms, what) {
  const until = Date.now() + ms;
  for (;;) {
    const hit = lines.find(pred);
    if (hit !== undefined) return hit;
    if (Date.now() > until) throw new Error(`timed out after ${ms} ms waiting for ${what}; saw ${JSON.stringify(lines.slice(-5))}`);
    await sleep(100);
  }
}
async function shot(file) {
  const { data } = await send('Page.captureScreenshot', { format: 'png' });
  fs.writeFileSync(path.join(outDir, file), Buffer.from(data, 'base64'));
  console.log(`screenshot ${path.join(outDir, file)}`);
}
// A tap at content units of the 320-wide content area, on a 405 x 720 page.
async function touch(cx, cy) {
  const k = 405 / 320;
  const x = cx * k, y = cy * k;
  await send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
  await sleep(80);
  await send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}

let code = 0;
try {
  const { targetId } = await send('Target.createTarget', { url: 'about:blank' });
  ({ sessionId: session } = await send('Target.attachToTarget', { targetId, flatten: true }));
  await send('Runtime.enable');
  await send('Page.enable');
  await send('Emulation.setDeviceMetricsOverride', { width: 405, height: 720, deviceScaleFactor: 1, mobile: true });
  await send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 1 });
  const page = `${url}/?demo&demo-runs=1&demo-miss=11&seed=5&demo-name=${encodeURIComponent(name)}`;
  await send('Page.navigate', { url: page });
  await waitLine((l) => l === 'prompt network answer=yes', 240000, 'the demo to answer the boards Yes');
  await waitLine((l) => /^run mode=/.test(l), 240000, 'the run to end');
  await sleep(3000);   // the run reaches the server, then the demo stops on the title
  await send('Page.navigate', { url: `${url}/` });
  await sleep(8000);
  await touch(208, 28);   // the leaderboards button
  await sleep(3000);
  await shot('browser-today.png');
  await touch(160, 87);
  await sleep(2000);
  await shot('browser-week.png');
  await touch(265, 87);
  await sleep(2000);
  await shot('browser-all.png');
} catch (e) {
  console.error(`browser player: ${e.message}`);
  code = 1;
}
try { await Promise.race([send('Browser.close'), sleep(3000)]); } catch { /* gone */ }
proc.kill();
await sleep(500);
try { fs.rmSync(profile, { recursive: true, force: true }); } catch { /* chromium still writing */ }
process.exit(code);
