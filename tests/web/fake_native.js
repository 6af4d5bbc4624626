'use strict';
// A small stand-in for the native side of the page: it serves the page and the
// three page-server routes the viewer uses, answers password problems the way
// the page server does, records every request and every posted message, and
// runs the native side's call-back scripts in the page.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const zlib = require('node:zlib');

const SOURCE_DIR = path.resolve(__dirname, '..', '..');
// The page as the build assembles it from the fragments under web/.
const PAGE_FILE = process.env.VELNO_PAGE_FILE || path.join(SOURCE_DIR, 'build', 'web', 'index.html');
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

// A solid RGBA image of the given size.
function solidPng(width, height, rgba = [200, 200, 200, 255]) {
  const row = Buffer.alloc(1 + width * 4);
  for (let x = 0; x < width; x++) row.set(rgba, 1 + x * 4);
  const raw = Buffer.alloc(row.length * height);
  for (let y = 0; y < height; y++) row.copy(raw, y * row.length);
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8;
  ihdr[9] = 6;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk('IHDR', ihdr),
    pngChunk('IDAT', zlib.deflateSync(raw, { level: 1 })),
    pngChunk('IEND', Buffer.alloc(0))
  ]);
}

// ---- The page server's fit arithmetic ---------------------------------------
function computeFitSize(wpt, hpt, vw, vh, zoom, dpr) {
  const z = Math.min(6, Math.max(0.25, zoom));
  const d = Math.min(4, Math.max(1, dpr));
  const baseW = Math.max(wpt * (96 / 72), 1);
  const baseH = Math.max(hpt * (96 / 72), 1);
  const fit = Math.min(vw / baseW, vh / baseH);
  const scale = Math.min(6, Math.max(0.25, z * fit));
  const cssW = Math.max(Math.floor(baseW * scale), 1);
  const cssH = Math.max(Math.floor(baseH * scale), 1);
  let pxW = Math.max(Math.ceil(d * cssW), 1);
  let pxH = Math.max(Math.ceil(d * cssH), 1);
  if (pxW * pxH > PIXEL_BUDGET) {
    const k = Math.sqrt(PIXEL_BUDGET / (pxW * pxH));
    pxW = Math.max(Math.floor(pxW * k), 1);
    pxH = Math.max(Math.floor(pxH * k), 1);
  }
  return { cssW, cssH, pxW, pxH };
}

function positiveInt(value) {
  if (value == null || !/^\+?\d+$/.test(value)) return 0;
  return Number(value);
}

function floatOr(value, fallback) {
  const n = value == null ? NaN : Number(value);
  return Number.isNaN(n) ? fallback : n;
}

const isBlank = (s) => s == null || String(s).trim() === '';

// ---- The fake ---------------------------------------------------------------
class FakeNative {
  constructor() {
    this.requests = [];
    this.messages = [];
    this.holds = new Map();
    this.failures = new Map();
    this.responders = new Map();
    this.routes = [];
    this.page = null;
    this.setDocument({ pages: [[612, 792]] });
  }

  // pages: [[widthPt, heightPt], ...]; password: the document's open password,
  // or null for an unprotected document; color: the RGBA of every page image.
  setDocument({ pages, password = null, color = [200, 200, 200, 255] }) {
    this.doc = { pages, password, color };
    this.state = { password: null, passwordRequired: false };
  }

  requestsTo(route) {
    return this.requests.filter((r) => r.path === route);
  }

  messagesOf(kind) {
    return this.messages.filter((m) => m.kind === kind);
  }

  clearRecords() {
    this.requests.length = 0;
    this.messages.length = 0;
  }

  // Holds every later request to the route until the returned release is called.
  hold(route) {
    const held = [];
    this.holds.set(route, held);
    return () => {
      this.holds.delete(route);
      for (const resume of held.splice(0)) resume();
    };
  }

  heldCount(route) {
    const held = this.holds.get(route);
    return held ? held.length : 0;
  }

  // Every later message of this kind also goes to fn(message, fake), after it
  // is recorded: a feature's tests answer it as the native handler would.
  respond(kind, fn) {
    this.responders.set(kind, fn);
  }

  // Requests whose path starts with prefix are answered by
  // fn(req, res, route, query, fake) instead of the built-in routes.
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
    const query = Object.fromEntries(url.searchParams);
    const options = { cache: req.headers['cache-control'] || '', pragma: req.headers.pragma || '' };
    this.requests.push({ path: route, query, ...options });

    const held = this.holds.get(route);
    if (held) await new Promise((resolve) => held.push(resolve));

    const failure = this.failures.get(route);
    if (failure) {
      this.failures.delete(route);
      return this.send(res, failure.status, 'text/plain; charset=utf-8', failure.body);
    }

    const custom = this.routes.find((r) => route.startsWith(r.prefix));
    if (custom) return custom.fn(req, res, route, query, this);
    if (route === '/' || route === '/index.html') {
      return this.send(res, 200, 'text/html; charset=utf-8', fs.readFileSync(PAGE_FILE));
    }
    if (route === '/pdfium/page.json') return this.pageJson(res, query);
    if (route === '/pdfium/page.png') return this.pagePng(res, query);
    if (route === '/pdfium/page.fit.png') return this.pageFitPng(res, query);
    if (route === '/pdfjs/pdf.js') return this.send(res, 200, 'text/javascript', 'window.pdfjsLib = { fake: true };');
    return this.send(res, 404, 'text/plain; charset=utf-8', 'Not Found');
  }

  send(res, status, type, body, headers = {}) {
    res.writeHead(status, { 'content-type': type, ...headers });
    res.end(body);
  }

  // The page server's open: null when the document opens, else the password code.
  openProblem() {
    if (this.state.passwordRequired && isBlank(this.state.password)) return 'password_required';
    if (this.doc.password != null && this.state.password !== this.doc.password) {
      this.state.passwordRequired = true;
      return isBlank(this.state.password) ? 'password_required' : 'password_incorrect';
    }
    return null;
  }

  pageAt(page) {
    const pages = this.doc.pages;
    return pages[Math.min(page, pages.length) - 1];
  }

  pageJson(res, query) {
    const json = 'application/json; charset=utf-8';
    const page = positiveInt(query.page);
    if (!page) return this.send(res, 400, json, '{"error":"missing_page"}');
    const problem = this.openProblem();
    if (problem) return this.send(res, 401, json, JSON.stringify({ error: problem }));
    const [w, h] = this.pageAt(page);
    const info = { height_pt: h, page, rotate_deg: 0, total_pages: this.doc.pages.length, width_pt: w };
    return this.send(res, 200, json, JSON.stringify(info), { 'Cache-Control': 'no-store' });
  }

  imageProblem(res) {
    const problem = this.openProblem();
    if (!problem) return false;
    this.send(res, 401, 'text/plain; charset=utf-8', problem.replace('_', ' '));
    return true;
  }

  pagePng(res, query) {
    const text = 'text/plain; charset=utf-8';
    const page = positiveInt(query.page);
    if (!page) return this.send(res, 400, text, 'missing page');
    const w = positiveInt(query.w) || 1;
    const h = positiveInt(query.h) || 1;
    if (w * h > PIXEL_BUDGET) return this.send(res, 400, text, 'too large');
    if (this.imageProblem(res)) return;
    return this.send(res, 200, 'image/png', solidPng(w, h, this.doc.color), { 'Cache-Control': 'no-store' });
  }

  pageFitPng(res, query) {
    const page = positiveInt(query.page);
    if (!page) return this.send(res, 400, 'text/plain; charset=utf-8', 'missing page');
    if (this.imageProblem(res)) return;
    const [wpt, hpt] = this.pageAt(page);
    const size = computeFitSize(wpt, hpt, Math.max(floatOr(query.vw, 1), 1), Math.max(floatOr(query.vh, 1), 1),
      floatOr(query.zoom, 1), floatOr(query.dpr, 1));
    return this.send(res, 200, 'image/png', solidPng(size.pxW, size.pxH, this.doc.color), {
      'Cache-Control': 'no-store',
      'X-Velno-Total-Pages': String(this.doc.pages.length),
      'X-Velno-Width-Pt': String(wpt),
      'X-Velno-Height-Pt': String(hpt),
      'X-Velno-Css-Width': String(size.cssW),
      'X-Velno-Css-Height': String(size.cssH)
    });
  }

  // A message posted by the page, as the native dispatcher receives it.
  receive(text) {
    let message;
    try { message = JSON.parse(text); } catch (_) { message = { kind: null, raw: text }; }
    message.text = text;
    this.messages.push(message);
    if (message.kind === 'pdf-password' && message.payload && !isBlank(message.payload.password)) {
      // The native side stores the password and echoes it to the page.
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
  async openFile(name) {
    this.state = { password: null, passwordRequired: false };
    const arg = JSON.stringify(name);
    await this.run(`if (window.setPdfFilePending) { window.setPdfFilePending(${arg}); } else if (window.setPdfFile) { window.setPdfFile(${arg}); }`);
    await this.run(`try { window.setPdfFile(${arg}); } catch(_){}`);
  }
}

// ---- Browser ----------------------------------------------------------------
const CHROMIUM_ARGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'
];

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
// ipc (false to leave window.ipc unset), viewport.
async function openPage(browser, options = {}) {
  const fake = new FakeNative();
  await fake.start();
  const context = await browser.newContext({
    locale: options.locale || 'ja-JP',
    colorScheme: options.colorScheme || 'light',
    viewport: options.viewport || { width: 1000, height: 800 },
    deviceScaleFactor: options.deviceScaleFactor || 1
  });
  if (options.ipc !== false) {
    await context.exposeBinding('__velnoPost', (_source, text) => fake.receive(text));
  }
  await context.addInitScript(({ theme, caps, ipc }) => {
    if (ipc) window.ipc = { postMessage: (s) => window.__velnoPost(String(s)) };
    if (caps) window.velnoPlatformCaps = { nativePrint: true };
    if (theme != null && !sessionStorage.getItem('velno-test-theme-set')) {
      localStorage.setItem('velno-theme', theme);
      sessionStorage.setItem('velno-test-theme-set', '1');
    }
  }, { theme: options.theme ?? null, caps: options.platformCaps !== false, ipc: options.ipc !== false });
  const page = await context.newPage();
  fake.page = page;
  page.on('pageerror', (e) => { fake.pageErrors = (fake.pageErrors || []).concat(String(e)); });
  await page.goto(fake.origin + '/index.html' + (options.query || ''));
  await page.waitForFunction(() => typeof window.setPdfFile === 'function');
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

// Waits until no render runs and the overlay is hidden.
async function settle(page) {
  await page.waitForFunction(() => !rendering && !pendingEmbedUpdate &&
    document.getElementById('loading').style.display === 'none');
  // One more turn for zero-delay follow-up updates.
  await page.waitForTimeout(30);
  await page.waitForFunction(() => !rendering && document.getElementById('loading').style.display === 'none');
}

module.exports = { FakeNative, launchBrowser, openPage, withPage, settle, solidPng, computeFitSize };
