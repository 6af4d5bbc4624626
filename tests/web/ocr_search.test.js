'use strict';
// The in-page search and selection of the real PDF.js on documents whose
// text comes from recognition: scans drawn here with ImageMagick, recognised
// by velno-doc ocr (Tesseract), searched in the page.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { launchBrowser, withPage: withBrowserPage, settle } = require('./fake_native.js');
const { servePdfJsFiles, serveRawPdf, renderRealPages, search } = require('./fake_pdfjs.js');

const LATIN_FONT = '/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf';
const JAPANESE_FONT = '/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf';
const LETTER = [612, 792];
const DPI = 200;

// Lines of a scanned page: { text, font, size (points), x, y (baseline, points from the top) }.
const MANUAL = [
  { text: 'Colour profiles for blending', font: LATIN_FONT, size: 20, x: 72, y: 92 },
  { text: 'The special tag names a well-known profile source.', font: LATIN_FONT, size: 12, x: 72, y: 132 },
  { text: 'Use -sBlendColorProfile to choose the blending space.', font: LATIN_FONT, size: 12, x: 72, y: 152 },
  { text: 'Each page of the document keeps its own output intent and the text it was given.', font: LATIN_FONT,
    size: 12, x: 72, y: 172 }
];
const JAPANESE = [
  { text: '東京都千代田区丸の内一丁目', font: JAPANESE_FONT, size: 16, x: 72, y: 92 },
  { text: '請求書番号と金額', font: JAPANESE_FONT, size: 16, x: 72, y: 122 }
];

// A one-image PDF of a grey JPEG covering the whole page.
function imagePdf(jpeg, [w, h], [widthPt, heightPt]) {
  const content = `q ${widthPt} 0 0 ${heightPt} 0 0 cm /Im Do Q`;
  const parts = [Buffer.from('%PDF-1.4\n', 'latin1')];
  const offsets = [];
  let length = parts[0].length;
  const add = (...pieces) => {
    offsets.push(length);
    for (const piece of pieces) {
      const buf = Buffer.isBuffer(piece) ? piece : Buffer.from(piece, 'latin1');
      parts.push(buf);
      length += buf.length;
    }
  };
  add('1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n');
  add('2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n');
  add(`3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 ${widthPt} ${heightPt}]` +
    ' /Resources << /XObject << /Im 5 0 R >> >> /Contents 4 0 R >> endobj\n');
  add(`4 0 obj << /Length ${content.length} >> stream\n${content}\nendstream endobj\n`);
  add(`5 0 obj << /Type /XObject /Subtype /Image /Width ${w} /Height ${h} /ColorSpace /DeviceGray` +
    ` /BitsPerComponent 8 /Filter /DCTDecode /Length ${jpeg.length} >> stream\n`, jpeg, '\nendstream endobj\n');
  const xref = length;
  let tail = `xref\n0 ${offsets.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) tail += String(offset).padStart(10, '0') + ' 00000 n \n';
  tail += `trailer\n<< /Size ${offsets.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  parts.push(Buffer.from(tail, 'latin1'));
  return Buffer.concat(parts);
}

// The lines drawn at 200 dpi in grey, turned by `degrees` about the centre,
// as a Letter page; then recognised into a document with a text layer.
function recognisedScan(dir, name, lines, { lang, degrees = 0 }) {
  const px = (pt) => Math.round(pt / 72 * DPI);
  const size = LETTER.map(px);
  const args = ['-size', `${size[0]}x${size[1]}`, 'xc:white', '-density', String(DPI), '-units', 'PixelsPerInch',
    '-fill', 'black'];
  for (const line of lines) {
    args.push('-font', line.font, '-pointsize', String(line.size), '-annotate', `+${px(line.x)}+${px(line.y)}`, line.text);
  }
  if (degrees) args.push('-virtual-pixel', 'white', '-distort', 'SRT', String(degrees));
  const jpeg = path.join(dir, `${name}.jpg`);
  execFileSync('convert', [...args, '-colorspace', 'Gray', '-quality', '92', jpeg]);
  const scan = path.join(dir, `${name}-scan.pdf`);
  const out = path.join(dir, `${name}.pdf`);
  fs.writeFileSync(scan, imagePdf(fs.readFileSync(jpeg), size, LETTER));
  execFileSync(process.env.VELNO_DOC, ['ocr', scan, out, '--lang', lang, ...(degrees ? ['--deskew'] : [])],
    { stdio: ['ignore', 'ignore', 'pipe'] });
  return fs.readFileSync(out);
}

let browser;
let dir;
const results = {};
before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velno-ocr-search-'));
  results.manual = recognisedScan(dir, 'manual', MANUAL, { lang: 'en' });
  results.turned = recognisedScan(dir, 'turned', MANUAL, { lang: 'en', degrees: 2 });
  results.japanese = recognisedScan(dir, 'japanese', JAPANESE, { lang: 'ja' });
  browser = await launchBrowser();
});
after(async () => {
  if (browser) await browser.close();
  fs.rmSync(dir, { recursive: true, force: true });
});

const withDocument = (bytes, body) => withBrowserPage(browser, {
  setup: async (fake) => {
    servePdfJsFiles(fake);
    serveRawPdf(fake, bytes);
    fake.setDocument({ pages: [LETTER] });
    renderRealPages(fake, bytes, [{ size: LETTER }]);
  }
}, async (session) => {
  await session.fake.openFile('scan.pdf');
  await settle(session.page);
  await body(session);
});

describe('recognised text', () => {
  it('finds phrases across words, hyphens as written, and Japanese words', async () => {
    const cases = [
      ['manual', 'special tag'], ['manual', 'well-known profile'], ['manual', '-sBlendColorProfile'],
      // Turned, the phrases near the end of a long line too: its words are
      // one line of text, not pieces that end a line each.
      ['turned', 'special tag'], ['turned', '-sBlendColorProfile'], ['turned', 'names a well-known profile'],
      ['turned', 'keeps its own output intent'], ['turned', 'the text it was given'],
      ['japanese', '千代田区'], ['japanese', '番号と金額']
    ];
    for (const name of ['manual', 'turned', 'japanese']) {
      await withDocument(results[name], async ({ page }) => {
        for (const [, query] of cases.filter(([n]) => n === name)) {
          assert.deepEqual(await search(page, query), { count: '1 件ヒット', hits: [query], layers: 1 }, `${name}: ${query}`);
        }
      });
    }
  });

  // The highlight of a Japanese hit against where its characters were drawn:
  // each a whole em (16 pt) from the line's start, so the hit's first and
  // last character's cells give its ends.
  it('highlights the characters of a Japanese hit', async () => {
    await withDocument(results.japanese, async ({ page }) => {
      for (const [line, query] of [[0, '千代田区'], [0, '丸の内一丁目'], [1, '番号と金額'], [1, '請求書']]) {
        await search(page, query);
        const got = await page.evaluate(() => {
          const c = pdfCanvas.getBoundingClientRect();
          const r = [...CSS.highlights.get('search-hit')][0].getBoundingClientRect();
          return { left: r.left - c.left, right: r.right - c.left, scale: c.width / 612 };
        });
        const drawn = JAPANESE[line];
        const first = [...drawn.text].indexOf([...query][0]);
        const left = (drawn.x + first * drawn.size) * got.scale;
        const right = (drawn.x + (first + [...query].length) * drawn.size) * got.scale;
        // Within a quarter of a character at either end.
        const tolerance = drawn.size / 4 * got.scale;
        const what = `${query}: highlight ${got.left}..${got.right}, characters ${left}..${right}`;
        assert.ok(Math.abs(got.left - left) <= tolerance, what);
        assert.ok(Math.abs(got.right - right) <= tolerance, what);
      }
    });
  });

  // The highlight of a search hit against the ink of the same letters in the
  // page image: the recognised words are as wide as their ink.
  it('highlights the letters of the hit', async () => {
    await withDocument(results.manual, async ({ page }) => {
      for (const query of ['special tag', '-sBlendColorProfile']) {
        await search(page, query);
        const got = await page.evaluate(() => {
          const c = pdfCanvas.getBoundingClientRect();
          const r = [...CSS.highlights.get('search-hit')][0].getBoundingClientRect();
          const box = { left: r.left - c.left, top: r.top - c.top, right: r.right - c.left, bottom: r.bottom - c.top };
          const ctx = pdfCanvas.getContext('2d');
          const img = ctx.getImageData(0, 0, pdfCanvas.width, pdfCanvas.height);
          const ink = { left: Infinity, right: -Infinity };
          for (let y = Math.max(0, Math.floor(box.top)); y < Math.min(img.height, Math.ceil(box.bottom)); y++) {
            for (let x = Math.max(0, Math.floor(box.left - 2)); x < Math.min(img.width, Math.ceil(box.right + 2)); x++) {
              if (img.data[(y * img.width + x) * 4] >= 128) continue;
              ink.left = Math.min(ink.left, x);
              ink.right = Math.max(ink.right, x + 1);
            }
          }
          return { box, ink, scale: pdfCanvas.getBoundingClientRect().width / 612 };
        });
        // Within 2 pt of the ink at either end.
        const tolerance = 2 * got.scale;
        const what = `${query}: box ${JSON.stringify(got.box)} ink ${JSON.stringify(got.ink)}`;
        assert.ok(Math.abs(got.ink.left - got.box.left) <= tolerance, what);
        assert.ok(Math.abs(got.ink.right - got.box.right) <= tolerance, what);
      }
    });
  });
});
