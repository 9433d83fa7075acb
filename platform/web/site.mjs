// Assembles the served folder of the browser build from the linked quillop.js/.wasm and the
// generated assets:
//  - the assets go into packs (core, with the Latin fonts cut to the letters of the languages
//    the game writes; one per image density; the share pictures per density; the CJK font, cut
//    to the characters the game's texts use), so that a phone downloads the
//    density its screen uses and the CJK font only for a language that needs it;
//  - every file but the page, its service worker and its manifest carries its content's hash
//    in its name, so a new deployment never mixes an old .js with a new .wasm;
//  - each file is written precompressed too (.gz, .br) for the server to send as it stands;
//  - the page (index.html and quillop.html), the web app manifest, icons, a service worker that
//    keeps this deployment's files for offline play.
// Usage: node site.mjs BUILD_DIR ASSET_DIR SOURCE_DIR OUT_DIR
import { execFile, execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

const [buildDir, assetDir, sourceDir, outDir] = process.argv.slice(2).map((p) => path.resolve(p));
if (!outDir) {
  console.error('usage: node site.mjs BUILD_DIR ASSET_DIR SOURCE_DIR OUT_DIR');
  process.exit(2);
}
const web = path.join(sourceDir, 'platform/web');
fs.mkdirSync(outDir, { recursive: true });
const hash = (buf) => crypto.createHash('sha256').update(buf).digest('hex');

function walk(dir, base = dir, out = []) {
  for (const e of fs.readdirSync(dir, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1))) {
    const p = path.join(dir, e.name);
    if (e.isDirectory()) walk(p, base, out);
    else out.push(path.relative(base, p).split(path.sep).join('/'));
  }
  return out;
}

// ---------------------------------------------------------------- the CJK font, cut
// The game's texts are a fixed catalogue: the JSON text tables and the strings in its code
// (the language names). The cut font holds those characters, ASCII and the digits.
function cjkText() {
  const chars = new Set();
  const add = (s) => { for (const c of s) chars.add(c); };
  for (let c = 0x20; c < 0x7f; c++) chars.add(String.fromCharCode(c));
  const walkJson = (v) => {
    if (typeof v === 'string') add(v);
    else if (Array.isArray(v)) v.forEach(walkJson);
    else if (v && typeof v === 'object') for (const [k, x] of Object.entries(v)) { add(k); walkJson(x); }
  };
  for (const f of walk(path.join(sourceDir, 'assets/data')))
    if (f.endsWith('.json')) walkJson(JSON.parse(fs.readFileSync(path.join(sourceDir, 'assets/data', f), 'utf8')));
  for (const f of walk(path.join(sourceDir, 'game')))
    if (/\.(cpp|h)$/.test(f)) add(fs.readFileSync(path.join(sourceDir, 'game', f), 'utf8'));
  return [...chars].filter((c) => c.codePointAt(0) >= 0x20).sort().join('');
}

// The language picker writes each language's name in its own script: those few characters go
// into the core pack as a font of their own, so the picker is whole before (or without) the
// CJK font.
function pickerNames() {
  const src = fs.readFileSync(path.join(sourceDir, 'game/helpers/localizationUtil.cpp'), 'utf8');
  const m = /kNames\[\d+\]\s*=\s*\{([^}]*)\}/.exec(src);
  if (!m) throw new Error('site.mjs: no language names (kNames) in game/helpers/localizationUtil.cpp');
  return [...m[1].matchAll(/"([^"]*)"/g)].map((x) => x[1]).join('');
}

// A font cut to the characters of `text` (and of `unicodes`, fontTools' ranges), made once per
// font, text and options and kept in the build folder. The browser's SDL_ttf lays text out
// without HarfBuzz, glyph by glyph with the 'kern' table: the OpenType layout tables (GSUB,
// GPOS, GDEF) are never read there and stay out.
const CUT_OPTIONS = ['--font-number=0', '--layout-features=', '--legacy-kern', '--drop-tables+=FFTM,GSUB,GPOS,GDEF'];
function cutFont(file, text, tag, unicodes = null) {
  const source = fs.realpathSync(path.join(assetDir, 'fonts', file));
  const key = hash(Buffer.concat([fs.readFileSync(source), Buffer.from(text + (unicodes || '') + CUT_OPTIONS.join(' '))])).slice(0, 16);
  const cut = path.join(buildDir, `${tag}-cut-${key}.ttf`);
  if (!fs.existsSync(cut)) {
    const textFile = path.join(buildDir, `${tag}-text.txt`);
    fs.writeFileSync(textFile, text);
    // Debian's fonttools belongs to Debian's own python.
    const python = fs.existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';
    execFileSync(python, ['-m', 'fontTools.subset', source, ...CUT_OPTIONS, `--text-file=${textFile}`,
      ...(unicodes ? [`--unicodes=${unicodes}`] : []),
      `--output-file=${cut}.tmp`], { stdio: ['ignore', 'ignore', 'pipe'] });
    fs.renameSync(`${cut}.tmp`, cut);
  }
  return fs.readFileSync(cut);
}
const cutCjkFont = (text, tag) => cutFont('cjk.ttc', text, tag);
// The Latin fonts keep, besides the game's texts, every letter of the languages written in
// Latin and Cyrillic and their punctuation, for texts that come from outside (a push message).
const LATIN_KEPT = 'U+0020-007E,U+00A0-024F,U+0400-045F,U+0490-0491,U+2000-206F,U+20AC,U+2122,U+2190-2193';

// ---------------------------------------------------------------- pictures, recompressed
// The artwork's PNGs come as their drawing program wrote them; optipng packs the same pixels
// in about a third fewer bytes (a PNG does not shrink further on the wire). Each result is
// kept in the build folder under its source's hash; those not yet made are made side by side.
const pngDir = path.join(buildDir, 'png-opt');
const pngJobs = Math.max(1, Number(process.env.WEB_JOBS) || os.availableParallelism?.() || 2);
async function optimisePngs(rels) {
  fs.mkdirSync(pngDir, { recursive: true });
  const out = new Map();
  const todo = [];
  for (const rel of rels) {
    const data = fs.readFileSync(path.join(assetDir, rel));
    const file = path.join(pngDir, `${hash(data).slice(0, 24)}.png`);
    out.set(rel, file);
    if (!fs.existsSync(file)) todo.push([path.join(assetDir, rel), file]);
  }
  const one = ([src, file]) => new Promise((resolve, reject) => {
    execFile('optipng', ['-quiet', '-o2', '-strip', 'all', '-out', `${file}.tmp.png`, src], (err, o, e) => {
      if (err) return reject(new Error(`site.mjs: optipng failed on ${src}: ${e || err.message}`));
      fs.renameSync(`${file}.tmp.png`, file);
      resolve();
    });
  });
  const workers = Array.from({ length: pngJobs }, async () => { while (todo.length) await one(todo.pop()); });
  await Promise.all(workers);
  return out;
}
// A PNG whose pixels are stored rather than deflated: the pack's brotli, which knows far more
// than deflate, then does the squeezing (about 30 % fewer bytes on the wire than the deflated
// file), and the game's decoder has only to copy them.
const PNG_MAGIC = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
function storedPng(png) {
  if (!png.subarray(0, 8).equals(PNG_MAGIC)) throw new Error('site.mjs: not a PNG');
  const chunks = [];
  for (let at = 8; at < png.length;) {
    const n = png.readUInt32BE(at);
    chunks.push({ type: png.toString('latin1', at + 4, at + 8), data: png.subarray(at + 8, at + 8 + n) });
    at += 12 + n;
  }
  const pixels = zlib.inflateSync(Buffer.concat(chunks.filter((c) => c.type === 'IDAT').map((c) => c.data)));
  const out = [PNG_MAGIC];
  let idatDone = false;
  for (const c of chunks) {
    if (c.type === 'IDAT' && idatDone) continue;
    const data = c.type === 'IDAT' ? zlib.deflateSync(pixels, { level: 0 }) : c.data;
    idatDone ||= c.type === 'IDAT';
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(c.type, 4, 'latin1');
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
    out.push(head, data, crc);
  }
  return Buffer.concat(out);
}
const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// The first screen's pictures (the per-density packs); the share pictures come only when a
// picture is shared, and are left as they are (stored, the largest would be megabytes).
// The store badges are drawn only into the share picture too.
const sharePicture = (rel) => /^images\/social\/(socialShare|googleBadge|appleBadge)/.test(rel);
const firstScreenPng = (rel) => /^images\/.*\.png$/.test(rel) && !sharePicture(rel);
const optimised = await optimisePngs(walk(assetDir).filter(firstScreenPng));

// ---------------------------------------------------------------- packs
// One sound format (MP3; the game takes it in place of a missing WAV); the CJK font on its own.
const packs = new Map();   // name -> [{ path, data }]
const put = (name, p, data) => { if (!packs.has(name)) packs.set(name, []); packs.get(name).push({ path: p, data }); };
for (const rel of walk(assetDir)) {
  const data = () => fs.readFileSync(path.join(assetDir, rel));
  if (/^audio\/.*\.wav$/.test(rel)) continue;
  if (rel === 'fonts/cjk.ttc') {
    put('cjk', rel, cutCjkFont(cjkText(), 'cjk'));
    put('core', 'fonts/cjk-names.ttf', cutCjkFont(pickerNames(), 'cjk-names'));
    continue;
  }
  if (/^fonts\/LICENSE-wqy/.test(rel)) { put('cjk', rel, data()); continue; }
  if (rel === 'fonts/fluctuation_rg.ttf' || rel === 'fonts/FutureMillennium.ttf') {
    put('core', rel, cutFont(path.basename(rel), cjkText(), path.basename(rel, '.ttf'), LATIN_KEPT));
    continue;
  }
  const m = /^images\/.*?(?:@([234])x)?\.png$/.exec(rel);
  if (m) {
    const density = m[1] || '1';
    put((sharePicture(rel) ? 'share' : 'images') + density, rel,
      optimised.has(rel) ? storedPng(fs.readFileSync(optimised.get(rel))) : data());
    continue;
  }
  put('core', rel, data());
}

// ---------------------------------------------------------------- hashed files
const written = new Set();
function emit(name, data) {
  const file = path.join(outDir, name);
  written.add(name);
  if (!fs.existsSync(file) || !fs.readFileSync(file).equals(data)) fs.writeFileSync(file, data);
  return name;
}
function emitHashed(stem, ext, data) {
  const h = hash(data);
  // sri: the same hash as the browser's integrity check reads it.
  return { file: emit(`${stem}.${h.slice(0, 12)}${ext}`, data), size: data.length, sha256: h,
    sri: 'sha256-' + Buffer.from(h, 'hex').toString('base64') };
}

const build = { packs: {}, files: {} };
for (const [name, entries] of packs) {
  const data = Buffer.concat(entries.map((e) => e.data));
  build.packs[name] = { ...emitHashed(name, '.pack', data), entries: entries.map((e) => [e.path, e.data.length]) };
}
build.files.js = emitHashed('quillop', '.js', fs.readFileSync(path.join(buildDir, 'quillop.js')));
build.files.wasm = emitHashed('quillop', '.wasm', fs.readFileSync(path.join(buildDir, 'quillop.wasm')));

// Icons from the game's own artwork; the maskable one keeps it inside the circle a launcher
// may cut it to (the inner 80 %).
const iconSvg = path.join(sourceDir, 'assets/images/icon.svg');
const iconText = fs.readFileSync(iconSvg, 'utf8');
const maskableSvg = path.join(buildDir, 'icon-maskable.svg');
fs.writeFileSync(maskableSvg, '<svg xmlns="http://www.w3.org/2000/svg" width="512" height="512" viewBox="0 0 64 64">' +
  '<rect width="64" height="64" fill="#000000"/><g transform="translate(9.6 9.6) scale(0.7)">' +
  iconText.replace(/^[\s\S]*?<svg[^>]*>/, '').replace(/<\/svg>\s*$/, '') + '</g></svg>\n');
const icons = {};
for (const [key, px, svg] of [['favicon', 32, iconSvg], ['apple', 180, iconSvg], ['i192', 192, iconSvg],
  ['i512', 512, iconSvg], ['maskable', 512, maskableSvg]]) {
  const drawn = path.join(buildDir, `icon-${key}.png`);
  fs.writeFileSync(drawn, execFileSync('rsvg-convert', ['-w', String(px), '-h', String(px), svg]));
  execFileSync('optipng', ['-quiet', '-o2', '-strip', 'all', '-out', `${drawn}.opt.png`, drawn]);
  const png = fs.readFileSync(`${drawn}.opt.png`);
  fs.rmSync(`${drawn}.opt.png`);
  icons[key] = emitHashed(key === 'maskable' ? 'icon-maskable' : `icon-${px}`, '.png', png).file;
}
build.icons = icons;

// The store's pictures of the game, where the build has made them (web.sh: the title and a run,
// drawn by the game itself in the browser): the install prompt shows them.
const screensDir = path.join(buildDir, 'screens');
const screenshots = [];
if (fs.existsSync(screensDir)) {
  for (const f of fs.readdirSync(screensDir).filter((n) => n.endsWith('.png')).sort()) {
    const png = fs.readFileSync(path.join(screensDir, f));
    const w = png.readUInt32BE(16), h = png.readUInt32BE(20);
    screenshots.push({ src: emitHashed(`screen-${path.basename(f, '.png')}`, '.png', png).file, sizes: `${w}x${h}`,
      type: 'image/png', form_factor: 'narrow', label: `Quillop: ${path.basename(f, '.png')}` });
  }
}

// ---------------------------------------------------------------- page, manifest, worker
const manifest = {
  id: './', name: 'Quillop', short_name: 'Quillop', description: 'A one-touch colour-matching arcade game.',
  start_url: './index.html', scope: './', display: 'standalone', orientation: 'portrait',
  background_color: '#000000', theme_color: '#000000', lang: 'en',
  icons: [
    { src: icons.i192, sizes: '192x192', type: 'image/png', purpose: 'any' },
    { src: icons.i512, sizes: '512x512', type: 'image/png', purpose: 'any' },
    { src: icons.maskable, sizes: '512x512', type: 'image/png', purpose: 'maskable' },
  ],
  ...(screenshots.length ? { screenshots } : {}),
};
const manifestText = Buffer.from(JSON.stringify(manifest, null, 1) + '\n');
emit('manifest.webmanifest', manifestText);

const fill = (text, values) => text.replace(/\{\{(\w+)\}\}/g, (all, k) => {
  if (!(k in values)) throw new Error(`no value for ${all}`);
  return values[k];
});
// Inside a script element a "</" would end it early.
const inlineJson = (v) => JSON.stringify(v).replace(/</g, '\\u003c');
const pageText = fs.readFileSync(path.join(web, 'page.html'), 'utf8');
const loaderText = fs.readFileSync(path.join(web, 'loader.js'), 'utf8');
// Every first load carries the inlined loader: its comment lines and indents stay at home.
const loaderInline = loaderText.split('\n').filter((l) => !/^\s*\/\//.test(l)).map((l) => l.replace(/^\s+/, '')).join('\n');
const workerText = fs.readFileSync(path.join(web, 'sw.js'), 'utf8');
// The id names the whole site: a change to the page, its loader, its worker or its manifest
// is a new deployment as much as new code is.
build.id = hash(JSON.stringify(build) + pageText + loaderText + workerText + manifestText).slice(0, 12);
const page = fill(pageText, {
  BUILD: inlineJson(build),
  LOADER: loaderInline,
  FAVICON: icons.favicon,
  APPLE_ICON: icons.apple,
});
emit('index.html', Buffer.from(page));
emit('quillop.html', Buffer.from(page));

// The worker keeps every file of this deployment under a cache named after it; the list
// names the files a first load always needs, the others are kept as the page fetches them.
const shell = ['./', 'index.html', 'quillop.html', 'manifest.webmanifest', build.files.js.file, build.files.wasm.file,
  build.packs.core.file, ...Object.values(icons)];
emit('sw.js', Buffer.from(fill(workerText, {
  BUILD_ID: JSON.stringify(build.id),
  SHELL: JSON.stringify(shell),
})));

// ---------------------------------------------------------------- compressed twins
const compressible = (n) => !/\.png$/.test(n);
for (const name of [...written]) {
  if (!compressible(name)) continue;
  const data = fs.readFileSync(path.join(outDir, name));
  const hashed = /\.[0-9a-f]{12}\./.test(name);
  for (const [ext, make] of [
    ['.gz', () => zlib.gzipSync(data, { level: 9 })],
    ['.br', () => zlib.brotliCompressSync(data, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11,
      [zlib.constants.BROTLI_PARAM_SIZE_HINT]: data.length } })],
  ]) {
    const twin = path.join(outDir, name + ext);
    written.add(name + ext);
    // A hashed name's content never changes: its twin, once made, stays right.
    if (hashed && fs.existsSync(twin)) continue;
    fs.writeFileSync(twin, make());
  }
}

// Files of earlier builds go: the folder holds this deployment only.
for (const name of fs.readdirSync(outDir)) if (!written.has(name)) fs.rmSync(path.join(outDir, name), { recursive: true, force: true });
console.log(`web: ${outDir}: build ${build.id}, ` +
  Object.entries(build.packs).map(([n, p]) => `${n} ${Math.round(p.size / 1024)} KB`).join(', '));
