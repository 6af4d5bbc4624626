'use strict';
// A small stand-in for the native side of the page: it serves the page and the
// three page-server routes the viewer uses, answers password problems the way
// the page server does, records every request and every posted message, and
// runs the native side's call-back scripts in the page.
const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');

const SOURCE_DIR = path.resolve(__dirname, '..', '..');
// The page as the build assembles it from the fragments under web/, and
// beside it the fragments the page fetches later.
const PAGE_FILE = process.env.VELNO_PAGE_FILE || path.join(SOURCE_DIR, 'build', 'web', 'index.html');
const LATER_FRAGMENT_DIR = path.join(path.dirname(PAGE_FILE), 'fragments');
// The program's own page server for one request (tools/velno_request).
const VELNO_REQUEST = process.env.VELNO_REQUEST || path.join(SOURCE_DIR, 'build', 'velno-request');
const PIXEL_BUDGET = 40000000;

function requirePlaywright() {
  const candidates = [
    'playwright-core',
    path.join(SOURCE_DIR, 'node_modules', 'playwright-core')
  ];
  for (const candidate of candidates) {
    try { return require(candidate); } catch (_) {}
  }
  throw new Error('playwright-core is not installed (npm ci in the repository)');
}

// ---- PNG -------------------------------------------------------------------
const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(buf) {
  let c = 0xffffffff;
  for (const byte of buf) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function pngChunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}

// A solid image of the given size in one colour: one palette entry at one
// bit per pixel, so that even an image at the pixel budget is small and quick.
function solidPng(width, height, rgba = [200, 200, 200, 255]) {
  const raw = Buffer.alloc((1 + Math.ceil(width / 8)) * height);  // filter 0, index 0
  return pngFile(width, height, 1, 3, raw,
                 [pngChunk('PLTE', Buffer.from(rgba.slice(0, 3))), pngChunk('tRNS', Buffer.from([rgba[3]]))]);
}

// A PNG of the given header fields, chunks before the image data, and filtered rows.
function pngFile(width, height, bitDepth, colourType, raw, chunks = []) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = bitDepth;
  ihdr[9] = colourType;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk('IHDR', ihdr),
    ...chunks,
    pngChunk('IDAT', zlib.deflateSync(raw, { level: 1 })),
    pngChunk('IEND', Buffer.alloc(0))
  ]);
}

// An opaque image whose every pixel says where it is: red and green the low
// bytes of its column and row, blue their high bits (8-bit RGB, colour type 2).
function patternColour(x, y) {
  return [x & 0xff, y & 0xff, ((x >> 8) << 4 | (y >> 8)) & 0xff];
}

function patternPng(width, height) {
  const row = 1 + 3 * width;
  const raw = Buffer.alloc(row * height);  // filter 0 on every row
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) raw.set(patternColour(x, y), y * row + 1 + 3 * x);
  }
  return pngFile(width, height, 8, 2, raw);
}

// A non-interlaced 8-bit RGB or RGBA PNG (a screenshot) read back:
// { width, height, at(x, y) -> [r, g, b] }.
function readPng(png) {
  let at = 8;
  let header = null;
  const data = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') header = { width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8], colour: body[9], interlace: body[12] };
    if (type === 'IDAT') data.push(body);
    at += 12 + length;
  }
  assert.ok(header && header.depth === 8 && (header.colour === 2 || header.colour === 6) && header.interlace === 0,
    `an 8-bit RGB or RGBA PNG: ${JSON.stringify(header)}`);
  const bpp = header.colour === 6 ? 4 : 3;
  const stride = bpp * header.width;
  const filtered = zlib.inflateSync(Buffer.concat(data));
  const pixels = Buffer.alloc(stride * header.height);
  for (let y = 0; y < header.height; y++) {
    const filter = filtered[y * (stride + 1)];
    const src = filtered.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = pixels.subarray(y * stride, (y + 1) * stride);
    const up = y > 0 ? pixels.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    for (let i = 0; i < stride; i++) {
      const a = i >= bpp ? out[i - bpp] : 0;
      const b = up[i];
      const c = i >= bpp ? up[i - bpp] : 0;
      let predicted = 0;
      if (filter === 1) predicted = a;
      else if (filter === 2) predicted = b;
      else if (filter === 3) predicted = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const [pa, pb, pc] = [Math.abs(p - a), Math.abs(p - b), Math.abs(p - c)];
        predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[i] = (src[i] + predicted) & 0xff;
    }
  }
  return {
    width: header.width,
    height: header.height,
    at: (x, y) => Array.from(pixels.subarray(y * stride + x * bpp, y * stride + x * bpp + 3))
  };
}

// ---- The fitted first image, from the program itself -------------------------
// A one-page PDF of the given page size, written once per size.
let pdfFolder = null;
const pagePdfs = new Map();
function onePagePdf(widthPt, heightPt) {
  const key = `${widthPt}x${heightPt}`;
  if (pagePdfs.has(key)) return pagePdfs.get(key);
  if (!pdfFolder) pdfFolder = fs.mkdtempSync(path.join(os.tmpdir(), 'velno-fake-'));
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${widthPt} ${heightPt}] >>`
  ];
  let text = '%PDF-1.7\n';
  const offsets = objects.map((body, i) => {
    const at = text.length;
    text += `${i + 1} 0 obj\n${body}\nendobj\n`;
    return at;
  });
  const xref = text.length;
  text += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n` +
    offsets.map((at) => String(at).padStart(10, '0') + ' 00000 n \n').join('') +
    `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  const file = path.join(pdfFolder, key + '.pdf');
  fs.writeFileSync(file, text, 'latin1');
  pagePdfs.set(key, file);
  return file;
}

// Answers one page-server request with the program's own page server, for a
// one-page document of the given page size: {status, headers, body}.
function programAnswer(widthPt, heightPt, target) {
  const pdf = onePagePdf(widthPt, heightPt);
  const bodyFile = path.join(pdfFolder, `body-${process.pid}-${Math.random().toString(36).slice(2)}.bin`);
  return new Promise((resolve, reject) => {
    execFile(VELNO_REQUEST, ['--pdf', pdf, '--body-out', bodyFile, target], { encoding: 'latin1' },
      (error, stdout) => {
        if (error) return reject(new Error(`velno-request ${target}: ${error.message}`));
        const lines = stdout.split('\n');
        const status = Number(lines[0].split(' ')[1]);
        const headers = {};
        for (const line of lines.slice(1)) {
          if (line === '') break;
          const colon = line.indexOf(': ');
          headers[line.slice(0, colon).toLowerCase()] = line.slice(colon + 2);
        }
        const body = fs.readFileSync(bodyFile);
        fs.rmSync(bodyFile, { force: true });
        resolve({ status, headers, body });
      });
  });
}

function positiveInt(value) {
  if (value == null || !/^\+?\d+$/.test(value)) return 0;
  return Number(value);
}

// No password, as the native side takes one: blanks alone are a password.
const isEmptyPassword = (s) => s == null || String(s) === '';

// ---- The fake ---------------------------------------------------------------
class FakeNative {
  constructor() {
    this.requests = [];
    this.aheadRequests = [];
    this.answerAhead = false;
    this.messages = [];
    this.holds = new Map();
    this.heldLists = new Set();
    this.failures = new Map();
    this.responders = new Map();
    this.routes = [];
    this.page = null;
    this.setDocument({ pages: [[612, 792]] });
  }

  // pages: [[widthPt, heightPt], ...]; password: the document's open password,
  // or null for an unprotected document; color: the RGBA of every page image;
  // pagesInFile: for a document past the page limit, the pages it has beyond
  // the `pages` that can be shown (the server refuses the others).
  setDocument({ pages, password = null, color = [200, 200, 200, 255], pagesInFile = pages.length }) {
    this.doc = { pages, password, color, pagesInFile };
    this.state = { password: null, passwordRequired: false };
  }

  requestsTo(route) {
    return this.requests.filter((r) => r.path === route);
  }

  messagesOf(kind) {
    return this.messages.filter((m) => m.kind === kind);
  }

  // The pages drawn ahead that were asked for: [page, route] in order.
  pagesAhead() {
    return this.aheadRequests.map((r) => [Number(r.query.page), r.path]);
  }

  clearRecords() {
    this.requests.length = 0;
    this.aheadRequests.length = 0;
    this.messages.length = 0;
  }

  // Holds every later request to the route (with once, only the next one)
  // until the returned release is called. A held request is answered for the
  // document of the moment it came.
  hold(route, { once = false } = {}) {
    const held = [];
    held.once = once;
    this.holds.set(route, held);
    this.heldLists.add(held);
    held.route = route;
    return () => {
      if (this.holds.get(route) === held) this.holds.delete(route);
      this.heldLists.delete(held);
      for (const resume of held.splice(0)) resume();
    };
  }

  heldCount(route) {
    let count = 0;
    for (const held of this.heldLists) if (held.route === route) count += held.length;
    return count;
  }

  // Every later message of this kind also goes to fn(message, fake), after it
  // is recorded: a feature's tests answer it as the native handler would.
  respond(kind, fn) {
    this.responders.set(kind, fn);
  }

  // Requests whose path starts with prefix (or matches it, for a RegExp) are
  // answered by fn(req, res, route, query, fake) instead of the built-in routes.
  addRoute(prefix, fn) {
    this.routes.push({ prefix, fn });
  }

  // The next request to the route is answered with this status and body.
  failNext(route, status, body) {
    this.failures.set(route, { status, body });
  }

  async start() {
    this.server = http.createServer((req, res) => {
      this.handle(req, res).catch((e) => {
        res.writeHead(500, { 'content-type': 'text/plain; charset=utf-8' });
        res.end(String(e));
      });
    });
    await new Promise((resolve) => this.server.listen(0, '127.0.0.1', resolve));
    this.origin = `http://127.0.0.1:${this.server.address().port}`;
  }

  async stop() {
    if (this.server) await new Promise((resolve) => this.server.close(resolve));
  }

  async handle(req, res) {
    const url = new URL(req.url, this.origin);
    const route = url.pathname;
    if (route === '/__ipc' && req.method === 'POST') {
      const chunks = [];
      for await (const chunk of req) chunks.push(chunk);
      this.receive(Buffer.concat(chunks).toString('utf8'));
      res.writeHead(204);
      return res.end();
    }
    const query = Object.fromEntries(url.searchParams);
    const options = { cache: req.headers['cache-control'] || '', pragma: req.headers.pragma || '' };
    // The pages the viewer draws ahead are recorded apart, and held or
    // failed by their own names ('ahead:' and the route).
    const ahead = query.ahead === '1';
    (ahead ? this.aheadRequests : this.requests).push({ path: route, query, ...options });
    const named = ahead ? 'ahead:' + route : route;
    // Unless a test asks for them, the pages drawn ahead are refused, so that
    // every page is drawn when it is shown.
    if (ahead && !this.answerAhead) return this.send(res, 503, 'text/plain; charset=utf-8', 'not drawn ahead');

    const doc = this.doc;
    const held = this.holds.get(named);
    if (held) {
      if (held.once) this.holds.delete(named);
      await new Promise((resolve) => held.push(resolve));
    }

    const failure = this.failures.get(named);
    if (failure) {
      this.failures.delete(named);
      return this.send(res, failure.status, 'text/plain; charset=utf-8', failure.body);
    }

    const custom = this.routes.find((r) => (typeof r.prefix === 'string' ? route.startsWith(r.prefix) : r.prefix.test(route)));
    if (custom) return custom.fn(req, res, route, query, this);
    if (route === '/' || route === '/index.html') {
      return this.send(res, 200, 'text/html; charset=utf-8', fs.readFileSync(PAGE_FILE));
    }
    if (route === '/pdfium/page.json') return this.pageJson(res, query, doc);
    if (route === '/pdfium/page.png') return this.pagePng(res, query, doc);
    if (route === '/pdfium/page.fit.png') return this.pageFitPng(res, query, doc);
    if (route === '/pdfjs/pdf.js') return this.send(res, 200, 'text/javascript', 'window.pdfjsLib = { fake: true };');
    const fragment = /^\/fragments\/([a-z0-9_]+\.html)$/.exec(route);
    if (fragment && fs.existsSync(path.join(LATER_FRAGMENT_DIR, fragment[1]))) {
      return this.send(res, 200, 'text/html; charset=utf-8', fs.readFileSync(path.join(LATER_FRAGMENT_DIR, fragment[1])));
    }
    return this.send(res, 404, 'text/plain; charset=utf-8', 'Not Found');
  }

  // The PNG both image routes answer with; a test may put real renders in place.
  pageImage(_page, width, height, doc = this.doc) {
    return solidPng(width, height, doc.color);
  }

  send(res, status, type, body, headers = {}) {
    res.writeHead(status, { 'content-type': type, ...headers });
    res.end(body);
  }

  // The page server's open: null when the document opens, else the password code.
  openProblem(doc = this.doc) {
    if (this.state.passwordRequired && isEmptyPassword(this.state.password)) return 'password_required';
    if (doc.password != null && this.state.password !== doc.password) {
      this.state.passwordRequired = true;
      return isEmptyPassword(this.state.password) ? 'password_required' : 'password_incorrect';
    }
    return null;
  }

  pageAt(page, doc = this.doc) {
    const pages = doc.pages;
    return pages[Math.min(page, pages.length) - 1];
  }

  // As the server answers a document past the page limit: every answer says
  // how many pages it has, and a page past the shown ones is refused (true).
  pageLimit(res, page, json, headers, doc = this.doc) {
    if (doc.pagesInFile <= doc.pages.length) return false;
    headers['X-Velno-File-Pages'] = String(doc.pagesInFile);
    if (page <= doc.pages.length) return false;
    if (json) this.send(res, 404, 'application/json; charset=utf-8', '{"error":"page_beyond_limit"}', headers);
    else this.send(res, 404, 'text/plain; charset=utf-8', 'page beyond limit', headers);
    return true;
  }

  pageJson(res, query, doc = this.doc) {
    const json = 'application/json; charset=utf-8';
    const page = positiveInt(query.page);
    if (!page) return this.send(res, 400, json, '{"error":"missing_page"}');
    const problem = this.openProblem(doc);
    if (problem) return this.send(res, 401, json, JSON.stringify({ error: problem }));
    if (doc.pages.length === 0) return this.send(res, 404, json, '{"error":"no_pages"}');
    const headers = { 'Cache-Control': 'no-store' };
    if (this.pageLimit(res, page, true, headers, doc)) return;
    const [w, h] = this.pageAt(page, doc);
    const info = { height_pt: h, page, rotate_deg: 0, total_pages: doc.pages.length, width_pt: w };
    return this.send(res, 200, json, JSON.stringify(info), headers);
  }

  imageProblem(res, doc = this.doc) {
    const problem = this.openProblem(doc);
    if (problem) this.send(res, 401, 'text/plain; charset=utf-8', problem.replace('_', ' '));
    else if (doc.pages.length === 0) this.send(res, 404, 'text/plain; charset=utf-8', 'no pages');
    return Boolean(problem) || doc.pages.length === 0;
  }

  pagePng(res, query, doc = this.doc) {
    const text = 'text/plain; charset=utf-8';
    const page = positiveInt(query.page);
    if (!page) return this.send(res, 400, text, 'missing page');
    const w = positiveInt(query.w) || 1;
    const h = positiveInt(query.h) || 1;
    if (w * h > PIXEL_BUDGET) return this.send(res, 400, text, 'too large');
    if (this.imageProblem(res, doc)) return;
    const headers = { 'Cache-Control': 'no-store' };
    if (this.pageLimit(res, page, false, headers, doc)) return;
    return this.send(res, 200, 'image/png', this.pageImage(page, w, h, doc), headers);
  }

  // The fitted image and its sizes come from the program's own page server,
  // asked with the page's query as sent, for a page of this page's size.
  async pageFitPng(res, query, doc = this.doc) {
    const page = positiveInt(query.page);
    if (!page) return this.send(res, 400, 'text/plain; charset=utf-8', 'missing page');
    if (this.imageProblem(res, doc)) return;
    const limit = {};
    if (this.pageLimit(res, page, false, limit, doc)) return;
    const [wpt, hpt] = this.pageAt(page, doc);
    const asked = new URLSearchParams(query);
    asked.delete('_');
    asked.set('page', '1');
    const answer = await programAnswer(wpt, hpt, '/pdfium/page.fit.png?' + asked.toString());
    if (answer.status !== 200) return this.send(res, answer.status, answer.headers['content-type'], answer.body);
    const passed = ['x-velno-width-pt', 'x-velno-height-pt', 'x-velno-css-width', 'x-velno-css-height'];
    const headers = { 'Cache-Control': 'no-store', 'X-Velno-Total-Pages': String(doc.pages.length), ...limit };
    for (const name of passed) headers[name] = answer.headers[name];
    // An image of the program's pixel size in the document's colour.
    const [pxW, pxH] = [answer.body.readUInt32BE(16), answer.body.readUInt32BE(20)];
    return this.send(res, 200, 'image/png', this.pageImage(page, pxW, pxH, doc), headers);
  }

  // A message posted by the page, as the native dispatcher receives it.
  receive(text) {
    let message;
    try { message = JSON.parse(text); } catch (_) { message = { kind: null, raw: text }; }
    message.text = text;
    this.messages.push(message);
    if (message.kind === 'pdf-password' && message.payload && !isEmptyPassword(message.payload.password)) {
      // As the native handler does: the password is stored untried, the
      // document counts as protected, and the page gets the password back.
      const password = message.payload.password;
      this.state.password = password;
      this.state.passwordRequired = true;
      this.run('try { if (window.velnoSetCachedPdfPassword) window.velnoSetCachedPdfPassword(' +
        JSON.stringify(password) + '); } catch(_) {}').catch(() => {});
    }
    const responder = this.responders.get(message.kind);
    if (responder) responder(message, this);
  }

  // Runs a native call-back script in the page.
  run(script) {
    return this.page.evaluate(script);
  }

  // The native side's file open: pending first, then the file.
  // An open as the native side makes it: the pending file, then the file with
  // the open's number (this.opens counts them).
  async openFile(name) {
    this.state = { password: null, passwordRequired: false };
    this.opens = (this.opens || 0) + 1;
    const arg = JSON.stringify(name);
    await this.run(`if (window.setPdfFilePending) { window.setPdfFilePending(${arg}); } else if (window.setPdfFile) { window.setPdfFile(${arg}); }`);
    await this.run(`try { window.setPdfFile(${arg}, ${this.opens}); } catch(_){}`);
  }
}

// ---- Browser ----------------------------------------------------------------
const CHROMIUM_ARGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'
];

// The native side's start script for a file it opens with the page.
const applyFileScript = (name) => `(function(){\n    const file = ${JSON.stringify(name)};\n    if (!file) return;\n` +
  '    let tries = 0;\n    let applied = false;\n    function tryOnce(){\n        try {\n' +
  "            if (window.setPdfFile && typeof window.setPdfFile === 'function') { window.setPdfFile(file); applied = true; }\n" +
  '        } catch (_) {}\n    }\n' +
  '    function apply(){\n        if (applied) return;\n        tries++;\n        tryOnce();\n' +
  '        if (!applied && tries < 200) setTimeout(apply, 25);\n    }\n' +
  "    document.addEventListener('velno-page-ready', function(){ if (!applied) tryOnce(); }, { once: true });\n" +
  '    setTimeout(apply, 0);\n})();';

// Each launch runs on a fresh temporary profile of its own.
async function launchBrowser() {
  const { chromium } = requirePlaywright();
  return chromium.launch({
    executablePath: process.env.VELNO_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_ARGS
  });
}

// Opens the page against a fresh fake in a context of its own.
// options: locale, colorScheme, query (e.g. '?printWindow=1'), theme (stored
// value of velno-theme), platformCaps (false to leave velnoPlatformCaps unset),
// ipc (false to leave window.ipc unset), viewport, setup (called with the fake
// before the page loads, e.g. to add routes the page asks for while loading),
// laterFragments (false not to wait until the fragments the page fetches after
// its start have run), applyFile (a file name the native side's start script
// gives the page as it loads, as for a file named on the command line),
// initScript (a function run in the page before its own scripts, as a test's
// probe).
async function openPage(browser, options = {}) {
  const fake = new FakeNative();
  await fake.start();
  if (options.setup) await options.setup(fake);
  const context = await browser.newContext({
    locale: options.locale || 'ja-JP',
    colorScheme: options.colorScheme || 'light',
    viewport: options.viewport || { width: 1000, height: 800 },
    deviceScaleFactor: options.deviceScaleFactor || 1
  });
  // Messages reach the fake by a synchronous request, so that a message is
  // handled before any request the page makes after posting it, as the
  // native side handles them in order.
  await context.addInitScript(({ theme, caps, ipc }) => {
    if (ipc) {
      window.ipc = {
        postMessage: (s) => {
          const request = new XMLHttpRequest();
          request.open('POST', '/__ipc', false);
          request.send(String(s));
        }
      };
    }
    if (caps) window.velnoPlatformCaps = { nativePrint: true };
    // The first image of a document is on its way outside the viewer's
    // render flag (a page chosen meanwhile asks for a second one): count the
    // first renders running, for settle.
    document.addEventListener('DOMContentLoaded', () => {
      const firstRender = window.renderFirstPageFast;
      if (typeof firstRender !== 'function' || firstRender.counted) return;
      window.firstRendersRunning = 0;
      const counted = async (...args) => {
        window.firstRendersRunning++;
        try { return await firstRender(...args); } finally { window.firstRendersRunning--; }
      };
      counted.counted = true;
      window.renderFirstPageFast = counted;
    });
    if (theme != null && !sessionStorage.getItem('velno-test-theme-set')) {
      localStorage.setItem('velno-theme', theme);
      sessionStorage.setItem('velno-test-theme-set', '1');
    }
  }, { theme: options.theme ?? null, caps: options.platformCaps !== false, ipc: options.ipc !== false });
  if (options.applyFile != null) await context.addInitScript(applyFileScript(options.applyFile));
  if (options.initScript) await context.addInitScript(options.initScript);
  const page = await context.newPage();
  fake.page = page;
  page.on('pageerror', (e) => { fake.pageErrors = (fake.pageErrors || []).concat(String(e)); });
  await page.goto(fake.origin + '/index.html' + (options.query || ''));
  await page.waitForFunction(() => typeof window.setPdfFile === 'function');
  if (options.laterFragments !== false) await page.waitForFunction(() => laterFragmentsLoaded());
  if (options.applyFile == null) {
    // Without a file the main window's page says at once that its first page
    // is on screen, two frames on: the test begins after that word.
    await page.waitForFunction(() => firstPageTold || isPrintWindow || isMergeWindow);
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  }
  const close = async () => {
    await context.close();
    await fake.stop();
  };
  return { page, fake, context, close };
}

// Runs body with a fresh page and checks afterwards that the page threw
// nothing and never fell back to the browser's own alert or prompt boxes.
// With options.browserDialogs true, such boxes are dismissed and recorded in
// session.browserDialogs instead ({type, message}), for the native side's
// alert scripts.
async function withPage(browser, options, body) {
  const session = await openPage(browser, options);
  const browserDialogs = [];
  session.browserDialogs = browserDialogs;
  session.page.on('dialog', (d) => {
    browserDialogs.push(options.browserDialogs ? { type: d.type(), message: d.message() } : d.message());
    d.dismiss().catch(() => {});
  });
  try {
    await body(session);
    assert.deepEqual(session.fake.pageErrors || [], [], 'no uncaught page errors');
    if (!options.browserDialogs) assert.deepEqual(browserDialogs, [], 'no browser alert or prompt');
  } finally {
    await session.close();
  }
}

// Waits until no render runs, no first image is on its way and the overlay is
// hidden.
async function settle(page) {
  const idle = () => !rendering && !pendingEmbedUpdate && !(window.firstRendersRunning > 0) &&
    document.getElementById('loading').style.display === 'none';
  await page.waitForFunction(idle);
  // A render that ends with an update pending starts it on a zero-delay
  // timer: a timer set later, of at least the browser's 4 ms clamp, runs after
  // it (timers run in order), and the update is running by then.
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 4)));
  await page.waitForFunction(idle);
}

module.exports = {
  FakeNative, launchBrowser, openPage, withPage, settle, solidPng, patternPng, patternColour, readPng, PIXEL_BUDGET,
  LATER_FRAGMENT_DIR
};
