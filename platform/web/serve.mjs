// Serves the browser build's site/ folder on 127.0.0.1 as a deployment should: each file in the
// encoding the browser accepts from its precompressed twin (.br, .gz), the right types, and
// hashed names cached for good while the page and its worker are checked on every load, with an
// ETag so that a check of an unchanged file costs a 304 and no body.
//   node platform/web/serve.mjs SITE_DIR [PORT]
// The smoke test uses serveSite() with a hook that can answer a request itself.
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm', '.pack': 'application/octet-stream', '.png': 'image/png',
  '.webmanifest': 'application/manifest+json', '.json': 'application/json', '.txt': 'text/plain; charset=utf-8',
};

export function typeOf(name) { return TYPES[path.extname(name)] || 'application/octet-stream'; }

// The ETag of a file as sent (its encoded twin has one of its own), kept while the file's size
// and time stay.
const etags = new Map();
function etagOf(file, stat) {
  const key = `${stat.size}:${stat.mtimeMs}`;
  const known = etags.get(file);
  if (known && known.key === key) return known.tag;
  const tag = `"${crypto.createHash('sha256').update(fs.readFileSync(file)).digest('base64url').slice(0, 22)}"`;
  etags.set(file, { key, tag });
  return tag;
}

// hook(name, req, res): true when it has answered the request itself.
export function serveSite(dir, { hook = null, port = 0 } = {}) {
  const root = path.resolve(dir);
  const sent = { bytes: 0, requests: 0 };
  const server = http.createServer((req, res) => {
    let name;
    try {
      name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '');
    } catch {
      res.writeHead(400);
      return res.end();
    }
    if (name === '' || name.endsWith('/')) name += 'index.html';
    if (hook && hook(name, req, res)) return;
    const file = path.join(root, name);
    const isFile = (f) => { try { return fs.statSync(f).isFile(); } catch { return false; } };
    if (!file.startsWith(root + path.sep) || /\.(br|gz)$/.test(name) || !isFile(file)) {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      return res.end('not found\n');
    }
    const accepts = String(req.headers['accept-encoding'] || '');
    let body = file, encoding = null;
    for (const [enc, ext] of [['br', '.br'], ['gzip', '.gz']]) {
      if (new RegExp(`\\b${enc}\\b`).test(accepts) && isFile(file + ext)) {
        body = file + ext;
        encoding = enc;
        break;
      }
    }
    const hashed = /\.[0-9a-f]{12}\.[a-z]+$/.test(name);
    const stat = fs.statSync(body);
    const etag = etagOf(body, stat);
    const headers = {
      'Content-Type': typeOf(name),
      'Content-Length': stat.size,
      'Cache-Control': hashed ? 'public, max-age=31536000, immutable' : 'no-cache',
      ETag: etag,
      Vary: 'Accept-Encoding',
    };
    if (encoding) headers['Content-Encoding'] = encoding;
    const asked = String(req.headers['if-none-match'] || '').split(/\s*,\s*/);
    if (asked.includes(etag) || asked.includes('*')) {
      delete headers['Content-Length'];
      delete headers['Content-Encoding'];
      res.writeHead(304, headers);
      sent.requests++;
      return res.end();
    }
    res.writeHead(200, headers);
    sent.requests++;
    sent.bytes += headers['Content-Length'];
    if (req.method === 'HEAD') return res.end();
    fs.createReadStream(body).pipe(res);
  });
  return new Promise((resolve) => server.listen(port, '127.0.0.1', () => resolve({ server, sent })));
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const dir = process.argv[2];
  if (!dir) {
    console.error('usage: node serve.mjs SITE_DIR [PORT]');
    process.exit(2);
  }
  const { server } = await serveSite(dir, { port: Number(process.argv[3] || 0) });
  console.log(`web: serving http://127.0.0.1:${server.address().port}/ (Ctrl+C stops)`);
}
