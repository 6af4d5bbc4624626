'use strict';
// Text-select mode and the search on justified lines, whose words are spread
// wider than the browser sets them, with the real PDF.js on a fixture and on
// a typeset manual when the machine has it.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { launchBrowser, withPage: withBrowserPage, settle } = require('./fake_native.js');
const {
  makePdf, pdfJsSetup, search, servePdfJsFiles, serveRawPdf, openDocument, textSelectOn
} = require('./fake_pdfjs.js');

let browser;
before(async () => { browser = await launchBrowser(); });
const withPage = (options, body) => withBrowserPage(browser, options, body);
after(async () => { await browser.close(); });

const LETTER = [612, 792];

// Drags over phrases of justified lines, whose words are spread wider than
// the browser sets them: from just inside the phrase's first letter to just
// inside its last (an eighth of a letter), as poppler finds the glyphs on
// the page. The
// drag selects exactly the phrase, and a search highlights it where its
// glyphs are.
describe('justified lines', () => {
  const JUSTIFIED = {
    size: LETTER,
    lines: [
      { text: 'Justified lines spread their words so that both of their ends', size: 12, x: 72, y: 700, wordSpacing: 3.2 },
      { text: 'meet the margins, so the handshake process is shown spread', size: 12, x: 72, y: 686, wordSpacing: 3.6 },
      { text: 'Typeset lines leave gaps between words instead of spaces so', font: 'Times', size: 12, x: 72, y: 660, wordGap: 420 },
      { text: 'that all of the peers see the handshake process completing', font: 'Times', size: 12, x: 72, y: 646, wordGap: 480 },
      { text: 'A ragged line', size: 12, x: 72, y: 620 }
    ]
  };

  // The words of a page as poppler finds them: text and box in points from
  // the page's top left corner, before its rotation.
  function pageWords(bytes, pageNo) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velno-words-'));
    try {
      const file = path.join(dir, 'doc.pdf');
      fs.writeFileSync(file, bytes);
      const html = execFileSync('pdftotext', ['-bbox', '-f', String(pageNo), '-l', String(pageNo), file, '-'], { encoding: 'utf8' });
      return [...html.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g)]
        .map((m) => ({ text: m[5], xMin: +m[1], yMin: +m[2], xMax: +m[3], yMax: +m[4] }));
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  }

  // Every place the phrase's words follow each other on the page.
  function phrasePlaces(words, phrase) {
    const wanted = phrase.split(' ');
    const places = [];
    for (let i = 0; i + wanted.length <= words.length; i++) {
      if (wanted.every((w, k) => words[i + k].text === w)) places.push({ first: words[i], last: words[i + wanted.length - 1] });
    }
    return places;
  }

  // Page points (before the page's rotation) to client coordinates, through
  // the shown layer and its transform.
  const toClient = (page, points) => page.evaluate((points) => {
    const layer = document.querySelector('.textLayer');
    const scale = Number(layer.style.getPropertyValue('--scale-factor'));
    return points.map(([x, y]) => {
      const mark = document.createElement('div');
      mark.style.cssText = `position:absolute;left:${x * scale}px;top:${y * scale}px;width:0;height:0`;
      layer.appendChild(mark);
      const r = mark.getBoundingClientRect();
      mark.remove();
      return [r.left, r.top];
    });
  }, points);

  // Drags over each place of the phrase and returns what each selected.
  async function dragOver(page, places) {
    const selected = [];
    for (const { first, last } of places) {
      const firstLetter = (first.xMax - first.xMin) / first.text.length;
      const lastLetter = (last.xMax - last.xMin) / last.text.length;
      const middle = (first.yMin + first.yMax) / 2;
      const [from, to] = await toClient(page, [[first.xMin + firstLetter / 8, middle], [last.xMax - lastLetter / 8, middle]]);
      await page.mouse.move(...from);
      await page.mouse.down();
      await page.mouse.move(...to, { steps: 8 });
      await page.mouse.up();
      await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 50)));
      selected.push(await page.evaluate(() => String(getSelection())));
    }
    return selected;
  }

  // The highlighted ranges' edges along the line against the phrase's glyphs
  // in client coordinates, each within a quarter of a letter.
  async function highlightsOnGlyphs(page, places, what) {
    const hits = await page.evaluate(() => [...CSS.highlights.get('search-hit')].map((r) => {
      const b = r.getBoundingClientRect();
      return { left: b.left, top: b.top, right: b.right, bottom: b.bottom };
    }));
    assert.equal(hits.length, places.length, what);
    for (const [i, { first, last }] of places.entries()) {
      const middle = (first.yMin + first.yMax) / 2;
      const [start, end] = await toClient(page, [[first.xMin, middle], [last.xMax, middle]]);
      const letter = Math.hypot(end[0] - start[0], end[1] - start[1]) / 20;
      const hit = hits[i];
      const horizontal = Math.abs(end[0] - start[0]) > Math.abs(end[1] - start[1]);
      const [lo, hi] = horizontal ? [hit.left, hit.right] : [hit.top, hit.bottom];
      const [a, b] = horizontal ? [start[0], end[0]] : [start[1], end[1]];
      const edges = `${what} ${i}: hit ${lo}..${hi}, glyphs ${Math.min(a, b)}..${Math.max(a, b)}`;
      assert.ok(Math.abs(lo - Math.min(a, b)) < letter / 2 && Math.abs(hi - Math.max(a, b)) < letter / 2, edges);
    }
  }

  it('copies what a drag covers and highlights the glyphs on every turn of the page', async () => {
    const ROTATIONS = [0, 90, 180, 270];
    const words = pageWords(makePdf([JUSTIFIED]), 1);
    const places = phrasePlaces(words, 'the handshake process');
    assert.equal(places.length, 2);
    await withPage({ setup: pdfJsSetup(ROTATIONS.map((rotate) => ({ ...JUSTIFIED, rotate }))) }, async (session) => {
      const { page, fake } = session;
      await openDocument(session);
      for (const [i, rotate] of ROTATIONS.entries()) {
        if (i > 0) {
          await fake.run(`velnoSetCurrentPage(${i + 1}); velnoReloadPdf();`);
          await settle(page);
        }
        await textSelectOn(session);
        assert.deepEqual(await dragOver(page, places), ['the handshake process', 'the handshake process'], `rotation ${rotate}`);
        await page.click('#btnTextSelect');
        assert.equal((await search(page, 'the handshake process')).count, '2 件ヒット');
        await highlightsOnGlyphs(page, places, `rotation ${rotate}`);
        await page.click('#btnSearchClose');
      }
    });
  });

  const MANUAL = '/usr/share/doc/gnutls-doc/gnutls.pdf';
  it('copies a phrase dragged over on a justified line of a typeset manual', { skip: !fs.existsSync(MANUAL) && 'no GnuTLS manual' }, async () => {
    const PAGE = 24;
    const bytes = fs.readFileSync(MANUAL);
    const places = phrasePlaces(pageWords(bytes, PAGE), 'the handshake process');
    assert.equal(places.length, 2);
    const pageCount = Number(/^Pages:\s+(\d+)/m.exec(execFileSync('pdfinfo', [MANUAL], { encoding: 'utf8' }))[1]);
    const setup = async (fake) => {
      servePdfJsFiles(fake);
      serveRawPdf(fake, bytes);
      fake.setDocument({ pages: Array.from({ length: pageCount }, () => LETTER) });
    };
    await withPage({ setup }, async (session) => {
      const { page, fake } = session;
      await openDocument(session);
      await fake.run(`velnoSetCurrentPage(${PAGE})`);
      await settle(page);
      await textSelectOn(session);
      assert.deepEqual(await dragOver(page, places), ['the handshake process', 'the handshake process']);
      await page.click('#btnTextSelect');
      assert.equal((await search(page, 'the handshake process')).count, '2 件ヒット');
      await highlightsOnGlyphs(page, places, 'manual');
    });
  });
});
