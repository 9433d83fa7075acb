// What the browser's start costs on the main thread: headless Chromium loads the built site as
// a phone, and the page's own figures are printed: each start step's time (the game notes them
// in Module.quillopStartSteps) and every task over 50 ms (the browser's long-task entries).
// Usage: node bench/web_start.mjs [SITE_DIR] [LOADS]   (default build-web/site, 3 loads)
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { serveSite } from '../platform/web/serve.mjs';

const siteDir = path.resolve(process.argv[2] || 'build-web/site');
const loads = Number(process.argv[3] || 3);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function chromium() {
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try { return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim(); } catch { /* next */ }
  }
  throw new Error('no chromium on PATH (./web.sh installs it)');
}

// One browser on a fresh profile, spoken to over the DevTools pipe.
function open() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quillop-start-'));
  const args = ['--headless', '--remote-debugging-pipe', `--user-data-dir=${profile}`, '--use-angle=swiftshader',
    '--enable-unsafe-swiftshader', '--no-first-run', '--no-default-browser-check', 'about:blank'];
  if (process.getuid && process.getuid() === 0) args.unshift('--no-sandbox');
  const proc = spawn(chromium(), args, { stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'] });
  let id = 1, buf = '';
  const waiting = new Map();
  proc.stdio[4].on('data', (chunk) => {
    buf += chunk.toString();
    for (let end; (end = buf.indexOf('\0')) >= 0;) {
      const msg = JSON.parse(buf.slice(0, end));
      buf = buf.slice(end + 1);
      if (msg.id && waiting.has(msg.id)) {
        const { resolve, reject } = waiting.get(msg.id);
        waiting.delete(msg.id);
        msg.error ? reject(new Error(msg.error.message)) : resolve(msg.result);
      }
    }
  });
  const send = (method, params = {}, sessionId) => {
    const n = id++;
    proc.stdio[3].write(JSON.stringify({ id: n, method, params, ...(sessionId ? { sessionId } : {}) }) + '\0');
    return new Promise((resolve, reject) => waiting.set(n, { resolve, reject }));
  };
  // The profile goes once the browser has gone (it writes there until it exits).
  const close = () => new Promise((resolve) => {
    proc.once('exit', async () => {
      // Its helper processes may still be writing there a moment after it has gone.
      for (let i = 0; i < 20; ++i) {
        try { fs.rmSync(profile, { recursive: true, force: true }); break; } catch { await sleep(100); }
      }
      resolve();
    });
    proc.kill();
  });
  return { send, close };
}

const { server } = await serveSite(siteDir);
const { port } = server.address();
const longest = {};
let worstTask = 0;
for (let load = 1; load <= loads; ++load) {
  const b = open();
  const { targetId } = await b.send('Target.createTarget', { url: 'about:blank' });
  const { sessionId } = await b.send('Target.attachToTarget', { targetId, flatten: true });
  const s = (m, p) => b.send(m, p, sessionId);
  await s('Runtime.enable');
  await s('Page.enable');
  await s('Emulation.setDeviceMetricsOverride', { width: 390, height: 844, deviceScaleFactor: 3, mobile: true });
  await s('Page.addScriptToEvaluateOnNewDocument', { source:
    'window.__long = []; new PerformanceObserver(function (l) { l.getEntries().forEach(function (e) {' +
    ' window.__long.push([Math.round(e.startTime), Math.round(e.duration)]); }); }).observe({type: "longtask", buffered: true});' });
  await s('Page.navigate', { url: `http://127.0.0.1:${port}/` });
  const until = Date.now() + 120000;
  let result = null;
  while (Date.now() < until) {
    const r = await s('Runtime.evaluate', { returnByValue: true, expression:
      '(function(){var st=document.getElementById("status");return {started: !!st && st.style.display === "none",' +
      ' steps: (typeof Module !== "undefined" && Module.quillopStartSteps) || [], long: window.__long || []};})()' });
    result = r.result.value;
    if (result && result.started) break;
    await sleep(100);
  }
  // The frames after the start (the first scene's) are counted too: the game times its first
  // 30 window passes, so wait for all of them rather than for a while.
  const passesUntil = Date.now() + 30000;
  for (;;) {
    const r = await s('Runtime.evaluate', { returnByValue: true, expression:
      '({steps: Module.quillopStartSteps || [], passes: Module.quillopFirstPasses || [], long: window.__long || []})' });
    result = r.result.value;
    if (result.passes.length >= 30) break;
    if (Date.now() > passesUntil) {
      console.error(`web_start: waited 30 s for 30 timed window passes, saw ${result.passes.length}`);
      break;
    }
    await sleep(100);
  }
  await b.close();
  console.log(`load ${load}: steps ` + result.steps.map(([n, ms, at]) => `${n} ${ms.toFixed(1)} ms (at ${Math.round(at)})`).join(', '));
  console.log(`load ${load}: first passes ` + result.passes.map((ms) => ms.toFixed(1)).join(' ') + ' ms');
  console.log(`load ${load}: tasks over 50 ms (start ms, duration ms): ` + JSON.stringify(result.long));
  for (const [n, ms] of result.steps) longest[n] = Math.max(longest[n] || 0, ms);
  for (const [, d] of result.long) worstTask = Math.max(worstTask, d);
}
server.close();
console.log('slowest of each step over the loads: ' + Object.entries(longest).map(([n, ms]) => `${n} ${ms.toFixed(1)} ms`).join(', '));
console.log(`longest task: ${worstTask} ms`);
