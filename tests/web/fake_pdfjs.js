'use strict';
// The native side's raw document and PDF.js routes for the page tests of the
// text layer: `/pdf` answers with a fixture PDF written here, `/pdfjs/` with
// the PDF.js files the set-up copied to assets/pdfjs/, and the page images can
// be real renders of the fixture (poppler's pdftoppm).
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { settle } = require('./fake_native.js');

const SOURCE_DIR = path.resolve(__dirname, '..', '..');
const PDFJS_DIR = path.join(SOURCE_DIR, 'assets', 'pdfjs');

// ---- Fixture PDFs ------------------------------------------------------------
// Fonts a line may use: the standard Helvetica, Times and Courier, and a
// Japanese font without embedded data, whose text PDF.js reads through the
// packed character maps.
const FONTS = {
  Helvetica: '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>',
  Times: '<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>',
  Courier: '<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>',
  Gothic: '<< /Type /Font /Subtype /Type0 /BaseFont /MS-Gothic /Encoding /UniJIS-UCS2-H /DescendantFonts [ JAPANESE_CID ] >>'
};
const JAPANESE_CID = '<< /Type /Font /Subtype /CIDFontType2 /BaseFont /MS-Gothic' +
  ' /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >> /DW 1000 /FontDescriptor JAPANESE_DESC >>';
const JAPANESE_DESC = '<< /Type /FontDescriptor /FontName /MS-Gothic /Flags 5 /FontBBox [0 -141 1000 859]' +
  ' /ItalicAngle 0 /Ascent 859 /Descent -141 /CapHeight 859 /StemV 80 >>';

function pdfText(text, font) {
  if (font === 'Gothic') {
    return '<' + [...text].map((ch) => ch.codePointAt(0).toString(16).padStart(4, '0')).join('') + '>';
  }
  return '(' + text.replace(/[\\()]/g, '\\$&') + ')';
}

// The operators that show a line: its text as one string, spread by word
// spacing (Tw, in points) when given, or its words as a TJ array whose
// adjustments (thousandths of the font size) stand for the spaces, as
// typesetting programs write justified lines.
function showLine(l, font) {
  if (l.wordGap !== undefined) {
    const parts = l.text.split(' ').map((word) => pdfText(word, font));
    return `[${parts.join(` ${-l.wordGap} `)}] TJ`;
  }
  return (l.wordSpacing ? `${l.wordSpacing} Tw ` : '') + `${pdfText(l.text, font)} Tj`;
}

// pages: [{ size: [w, h] in points, origin ([x, y] of the media box's lower
// left corner, default 0 0), rotate (0, 90, 180, 270), lines: [{ text, font (a
// FONTS name, default Helvetica), size (points), x, y, and wordSpacing or
// wordGap to spread its words (showLine) }] }].
function makePdf(pages) {
  const fontNames = Object.keys(FONTS);
  const objects = [];
  const add = (body) => { objects.push(body); return objects.length; };
  add('<< /Type /Catalog /Pages 2 0 R >>');
  add(null);
  const desc = add(JAPANESE_DESC);
  const cid = add(JAPANESE_CID.replace('JAPANESE_DESC', `${desc} 0 R`));
  const fontRefs = fontNames.map((name) => add(FONTS[name].replace('JAPANESE_CID', `${cid} 0 R`)));
  const resources = '<< /Font << ' + fontNames.map((name, i) => `/${name} ${fontRefs[i]} 0 R`).join(' ') + ' >> >>';
  const kids = [];
  for (const p of pages) {
    const content = (p.lines || []).map((l) => {
      const font = l.font || 'Helvetica';
      return `BT /${font} ${l.size || 12} Tf ${l.x} ${l.y} Td ${showLine(l, font)} ET`;
    }).join('\n');
    const stream = add(`<< /Length ${content.length} >>\nstream\n${content}\nendstream`);
    const [x0, y0] = p.origin || [0, 0];
    kids.push(add(`<< /Type /Page /Parent 2 0 R /MediaBox [${x0} ${y0} ${x0 + p.size[0]} ${y0 + p.size[1]}]` +
      ` /Rotate ${p.rotate || 0}` +
      ` /Resources ${resources} /Contents ${stream} 0 R >>`));
  }
  objects[1] = `<< /Type /Pages /Kids [${kids.map((k) => `${k} 0 R`).join(' ')}] /Count ${kids.length} >>`;

  let out = '%PDF-1.7\n';
  const offsets = [];
  objects.forEach((body, i) => {
    offsets.push(out.length);
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = out.length;
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) out += String(offset).padStart(10, '0') + ' 00000 n \n';
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, 'latin1');
}

// The page sizes the page server reports: rotated pages swap width and height.
function displayedSizes(pages) {
  return pages.map((p) => ((p.rotate || 0) % 180 === 0 ? [p.size[0], p.size[1]] : [p.size[1], p.size[0]]));
}

// ---- Routes ------------------------------------------------------------------
const ASSET_TYPES = {
  js: 'text/javascript; charset=utf-8', css: 'text/css; charset=utf-8', html: 'text/html; charset=utf-8',
  txt: 'text/plain; charset=utf-8', png: 'image/png', svg: 'image/svg+xml', ttf: 'font/ttf', otf: 'font/otf'
};

function servePdfJsFiles(fake) {
  fake.addRoute('/pdfjs/', (_req, res, route) => {
    const parts = route.slice('/pdfjs/'.length).split(/[/\\]/).filter((p) => p !== '.' && p !== '');
    if (parts.some((p) => p === '..')) return fake.send(res, 400, 'text/plain; charset=utf-8', 'Bad path');
    let body;
    try { body = fs.readFileSync(path.join(PDFJS_DIR, ...parts)); } catch (_) {
      return fake.send(res, 404, 'text/plain; charset=utf-8', 'Not Found');
    }
    const ext = path.extname(route).slice(1);
    fake.send(res, 200, ASSET_TYPES[ext] || 'application/octet-stream', body, { 'content-length': String(body.length) });
  });
}

// Serves the document as the page server's raw route does; `fake.pdfBytes`
// may be replaced later (an edit on the native side).
function serveRawPdf(fake, bytes) {
  fake.pdfBytes = bytes;
  fake.addRoute(/^\/pdf$/, (_req, res) => {
    fake.send(res, 200, 'application/pdf', fake.pdfBytes, {
      'accept-ranges': 'bytes', 'content-length': String(fake.pdfBytes.length), 'content-disposition': 'inline'
    });
  });
}

// Page images rendered from the fixture by pdftoppm at the requested size
// (pdftoppm takes the size of the page before its rotation).
function renderRealPages(fake, bytes, pages) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velno-pages-'));
  const file = path.join(dir, 'doc.pdf');
  fs.writeFileSync(file, bytes);
  fake.pageImage = (page, w, h) => {
    const out = path.join(dir, `p${page}-${w}x${h}`);
    const [x, y] = (pages[page - 1].rotate || 0) % 180 === 0 ? [w, h] : [h, w];
    execFileSync('pdftoppm', ['-png', '-f', String(page), '-l', String(page), '-scale-to-x', String(x),
      '-scale-to-y', String(y), '-singlefile', file, out]);
    return fs.readFileSync(out + '.png');
  };
  process.once('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
}

// `bytes` protected by qpdf with `args` (its options before the file names,
// such as ['--encrypt', 'user', 'owner', '256', '--']).
function protectPdf(bytes, args) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velno-protect-'));
  try {
    const [plain, locked] = [path.join(dir, 'plain.pdf'), path.join(dir, 'locked.pdf')];
    fs.writeFileSync(plain, bytes);
    execFileSync('qpdf', [...args, plain, locked]);
    return fs.readFileSync(locked);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// Page-test options that give the page PDF.js and the fixture document;
// `protect` ({ args, password }) serves it protected by qpdf with `args`, the
// page server asking for `password` (null: it opens without one).
function pdfJsSetup(pages, { realImages = false, protect = null } = {}) {
  const plain = makePdf(pages);
  const bytes = protect ? protectPdf(plain, protect.args) : plain;
  return async (fake) => {
    servePdfJsFiles(fake);
    serveRawPdf(fake, bytes);
    fake.setDocument({ pages: displayedSizes(pages), password: protect ? protect.password : null });
    if (realImages) renderRealPages(fake, plain, pages);
  };
}

// Types `query` into the page's search panel (opening it first) and returns
// the count text, the highlighted ranges' texts and the number of layers.
async function search(page, query) {
  if (!(await page.evaluate(() => searchMode))) await page.click('#btnPageSearch');
  await page.fill('#searchInput', query);
  await page.waitForFunction(() => searchCount.textContent !== '');
  return page.evaluate(() => ({
    count: searchCount.textContent,
    hits: CSS.highlights.has('search-hit') ? [...CSS.highlights.get('search-hit')].map((r) => r.toString()) : null,
    layers: document.querySelectorAll('.textLayer').length
  }));
}

// Opens the fixture document as the native side does and waits for its page.
async function openDocument({ page, fake }) {
  await fake.openFile('doc.pdf');
  await settle(page);
}

// Waits until one text layer (of `selector`) holds text and is shown.
const layerShown = (page, selector = '.textLayer') => page.waitForFunction((sel) => {
  const layers = document.querySelectorAll(sel);
  return layers.length === 1 && layers[0].style.visibility === '' && layers[0].querySelector('span');
}, selector);

// Switches text-select mode on and waits for its layer.
async function textSelectOn(session) {
  await session.page.click('#btnTextSelect');
  await layerShown(session.page, '.textLayer.active');
}

module.exports = {
  makePdf, protectPdf, displayedSizes, servePdfJsFiles, serveRawPdf, renderRealPages, pdfJsSetup, search, PDFJS_DIR,
  openDocument, layerShown, textSelectOn
};
