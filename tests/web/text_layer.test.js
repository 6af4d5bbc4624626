'use strict';
// Text-select mode and the in-page search, with the real PDF.js on fixture
// documents served by the fake native side.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launchBrowser, withPage: withBrowserPage, settle } = require('./fake_native.js');
const { makePdf, protectPdf, pdfJsSetup, search, openDocument, layerShown, textSelectOn } = require('./fake_pdfjs.js');

let browser;
before(async () => { browser = await launchBrowser(); });
const withPage = (options, body) => withBrowserPage(browser, options, body);
after(async () => { await browser.close(); });

const LETTER = [612, 792];
const PAGE_ONE = {
  size: LETTER,
  lines: [
    { text: 'The quick brown fox jumps over the lazy dog', size: 24, x: 40, y: 700 },
    { text: 'Times line here', font: 'Times', size: 24, x: 40, y: 600 },
    { text: 'Courier line here', font: 'Courier', size: 24, x: 40, y: 500 },
    { text: 'あいう日本語', font: 'Gothic', size: 24, x: 40, y: 400 },
    { text: 'illicit little lilies fill WWW MMM mark', size: 24, x: 40, y: 300 }
  ]
};
const PAGE_TWO = { size: LETTER, lines: [{ text: 'Second page: dog dog dog', size: 24, x: 40, y: 700 }] };
const twoPages = (options) => pdfJsSetup([PAGE_ONE, PAGE_TWO], options);


// The layer's classes, size, transform and scale; box: its drawn box less the
// canvas's (left, top, width, height), all near 0 when it covers the canvas.
const layerGeometry = (page) => page.evaluate(() => {
  const el = document.querySelector('.textLayer');
  const r = el.getBoundingClientRect();
  const c = pdfCanvas.getBoundingClientRect();
  return {
    classes: el.className, parent: el.parentElement.id, scale: Number(el.style.getPropertyValue('--scale-factor')),
    w: parseFloat(el.style.width), h: parseFloat(el.style.height), transform: el.style.transform,
    cssW: parseFloat(pdfCanvas.style.width), box: [r.left - c.left, r.top - c.top, r.width - c.width, r.height - c.height]
  };
});

// Counts the layouts PDF.js is asked for and records every document opened
// (once the viewer has loaded PDF.js, after the first page).
const instrumentPdfJs = async (page) => {
  await page.waitForFunction(() => window.pdfjsLib && typeof pdfjsLib.getDocument === 'function');
  await page.evaluate(() => {
    window.__layouts = 0;
    window.__opened = [];
    const lib = window.pdfjsLib;
    window.pdfjsLib = Object.create(lib, {
      renderTextLayer: { value: (params) => { window.__layouts++; return lib.renderTextLayer(params); } },
      getDocument: {
        value: (params) => {
          window.__opened.push({ ...params, data: params.data instanceof Uint8Array ? params.data.length : 'not bytes' });
          return lib.getDocument(params);
        }
      }
    });
  });
};

describe('matching', () => {
  // Each case is a layer of text pieces (one span each) and a query; `ranges`
  // gives each highlighted range as [first piece, offset, last piece, offset].
  const CASES = [
    { name: 'overlapping occurrences all count', pieces: ['aaaa'], query: 'aa', count: 3,
      ranges: [[0, 0, 0, 2], [0, 1, 0, 3], [0, 2, 0, 4]] },
    { name: 'letter case is ignored', pieces: ['Hello World'], query: 'wORLD', count: 1, ranges: [[0, 6, 0, 11]] },
    { name: 'a match across pieces', pieces: ['foo ba', 'r baz'], query: 'bar', count: 1, ranges: [[0, 4, 1, 1]] },
    { name: 'an end at a piece end stays in that piece', pieces: ['xbar', 'y'], query: 'bar', count: 1,
      ranges: [[0, 1, 0, 4]] },
    { name: 'a lower-case form longer than its letter keeps later offsets', pieces: ['İİ', 'ab'], query: 'ab',
      count: 1, ranges: [[1, 0, 1, 2]] },
    { name: 'the dotted capital I matches itself', pieces: ['xİİ'], query: 'İ', count: 2,
      ranges: [[0, 1, 0, 2], [0, 2, 0, 3]] },
    { name: 'no occurrence', pieces: ['abc'], query: 'abd', count: 0, ranges: [] },
    { name: 'an empty query', pieces: ['abc'], query: '', count: 0, ranges: null },
    { name: 'a layer without text', pieces: [], query: 'a', count: 0, ranges: null }
  ];

  const runCase = (page, c, highlights) => page.evaluate(({ pieces, query, highlights }) => {
    if (!highlights) delete window.Highlight;
    CSS.highlights.clear();
    const layer = document.createElement('div');
    for (const text of pieces) {
      const span = document.createElement('span');
      span.textContent = text;
      layer.appendChild(span);
    }
    document.body.appendChild(layer);
    const count = highlightSearchMatches(layer, query);
    const nodes = [...layer.querySelectorAll('span')].map((s) => s.firstChild);
    const hit = CSS.highlights.get('search-hit');
    const ranges = hit ? [...hit].map((r) =>
      [nodes.indexOf(r.startContainer), r.startOffset, nodes.indexOf(r.endContainer), r.endOffset]) : null;
    const marked = [...layer.querySelectorAll('span')].map((s) => s.classList.contains('searchHit'));
    layer.remove();
    return { count, ranges, marked };
  }, { pieces: c.pieces, query: c.query, highlights });

  it('counts and highlights occurrences with custom highlights', async () => {
    await withPage({}, async ({ page }) => {
      for (const c of CASES) {
        const got = await runCase(page, c, true);
        assert.equal(got.count, c.count, c.name);
        assert.deepEqual(got.ranges, c.ranges, c.name);
      }
    });
  });

  it('marks whole pieces when the browser has no custom highlights', async () => {
    await withPage({}, async ({ page }) => {
      const expected = {
        'a match across pieces': [true, true],
        'an end at a piece end stays in that piece': [true, false],
        'a lower-case form longer than its letter keeps later offsets': [false, true],
        'no occurrence': [false]
      };
      for (const c of CASES.filter((c) => c.name in expected)) {
        const got = await runCase(page, c, false);
        assert.equal(got.count, c.count, c.name);
        assert.equal(got.ranges, null, c.name);
        assert.deepEqual(got.marked, expected[c.name], c.name);
      }
    });
  });
});

describe('search panel', () => {
  it('searches the shown page 200 ms after the last keystroke, once', async () => {
    await withPage({ setup: twoPages() }, async (session) => {
      const { page, fake } = session;
      await openDocument(session);
      await instrumentPdfJs(page);
      await page.click('#btnPageSearch');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'searchInput');
      // The panel opens the document before the first word is typed.
      await page.waitForFunction(() => searchFeature.doc !== null);
      await page.evaluate(() => {
        new MutationObserver(() => { window.__shownAt = window.__shownAt || performance.now(); })
          .observe(searchCount, { childList: true, characterData: true, subtree: true });
      });
      // The word typed in the page, a letter every 40 ms: each letter's timer is
      // set after the search pause its letter starts, and being shorter it runs
      // first however late the page runs (keys sent from outside may come more
      // than the pause apart on a busy machine).
      await page.evaluate((word) => new Promise((resolve) => {
        let typed = 0;
        const typeLetter = () => {
          const letter = word[typed++];
          searchInput.value += letter;
          window.__lastInput = performance.now();
          searchInput.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText', data: letter }));
          if (typed < word.length) setTimeout(typeLetter, 40);
          else resolve();
        };
        typeLetter();
      }), 'jumps');
      await page.waitForFunction(() => searchCount.textContent !== '');
      assert.ok(await page.evaluate(() => window.__shownAt - window.__lastInput) >= 199,
        'the search waits for the pause after the last keystroke');
      const shown = await page.evaluate(() => ({
        count: searchCount.textContent, hits: [...CSS.highlights.get('search-hit')].map((r) => r.toString()),
        layouts: window.__layouts, opened: window.__opened,
        layer: document.querySelector('.textLayer').className, active: btnPageSearch.classList.contains('btn-active')
      }));
      assert.deepEqual(shown, {
        count: '1 件ヒット', hits: ['jumps'], layouts: 1, layer: 'textLayer', active: true,
        opened: [{ data: fake.pdfBytes.length, disableFontFace: true, cMapUrl: '/pdfjs/cmaps/', cMapPacked: true,
          isEvalSupported: false, maxImageSize: 0, verbosity: 0 }]
      });
      const raw = fake.requestsTo('/pdf');
      assert.equal(raw.length, 1);
      assert.match(raw[0].query.t, /^\d+$/);
      assert.equal(raw[0].cache, 'no-cache', 'the raw file bypasses the browser cache');

      // Clearing the field removes the highlight and the hit line at once.
      await page.fill('#searchInput', '   ');
      assert.deepEqual(await page.evaluate(() => ({
        count: searchCount.textContent, hit: CSS.highlights.has('search-hit'), layers: document.querySelectorAll('.textLayer').length
      })), { count: '', hit: false, layers: 0 });
      await page.waitForTimeout(300);
      assert.equal(await page.evaluate(() => window.__layouts), 1, 'a blank query searches nothing');
    });
  });

  it('counts matches across pieces, Japanese text and misses, in both languages', async () => {
    await withPage({ setup: twoPages() }, async (session) => {
      const { page, fake } = session;
      await openDocument(session);
      assert.deepEqual(await search(page, 'R LI'), { count: '1 件ヒット', hits: ['r li'], layers: 1 });
      assert.deepEqual(await search(page, '日本'), { count: '1 件ヒット', hits: ['日本'], layers: 1 });
      assert.deepEqual(await search(page, 'zebra'), { count: '見つかりません', hits: [], layers: 1 });
      await fake.run('velnoSetLocale("en")');
      await page.waitForFunction(() => searchCount.textContent === 'No matches');
      assert.deepEqual(await search(page, 'line'), { count: '2 matches', hits: ['line', 'line'], layers: 1 });
      assert.deepEqual(await search(page, 'fox'), { count: '1 match', hits: ['fox'], layers: 1 });
      assert.equal(fake.requestsTo('/pdf').length, 1, 'one document for the whole search session');
    });
  });

  // A phrase wrapped onto the next line is found with one space for the line
  // break, or none between Japanese characters; the highlight runs from the
  // phrase's first character to its last.
  it('finds phrases across line breaks in English and Japanese', async () => {
    const WRAPPED = {
      size: LETTER,
      lines: [
        { text: 'The quick brown fox jumps over', size: 24, x: 40, y: 700 },
        { text: 'the lazy dog', size: 24, x: 40, y: 670 },
        { text: '日本語の文章は行を', font: 'Gothic', size: 24, x: 40, y: 600 },
        { text: 'またいで続く', font: 'Gothic', size: 24, x: 40, y: 570 },
        { text: 'Ends in 日本', font: 'Gothic', size: 24, x: 40, y: 500 },
        { text: '語 then English', font: 'Gothic', size: 24, x: 40, y: 470 }
      ]
    };
    const CASES = [
      ['over the lazy', { count: '1 件ヒット', hits: ['overthe lazy'], layers: 1 }],
      ['OVER THE', { count: '1 件ヒット', hits: ['overthe'], layers: 1 }],
      ['overthe', { count: '見つかりません', hits: [], layers: 1 }],
      ['行をまたいで', { count: '1 件ヒット', hits: ['行をまたいで'], layers: 1 }],
      ['行を またいで', { count: '見つかりません', hits: [], layers: 1 }],
      ['日本語 then', { count: '1 件ヒット', hits: ['日本語 then'], layers: 1 }],
      // The space stands for the break: a query ending there ends its hit at
      // the end of the line.
      ['jumps over ', { count: '1 件ヒット', hits: ['jumps over'], layers: 1 }]
    ];
    await withPage({ setup: pdfJsSetup([WRAPPED]) }, async (session) => {
      await openDocument(session);
      for (const [query, expected] of CASES) assert.deepEqual(await search(session.page, query), expected, query);
    });
  });

  it('never searches for a blank query, also when the language changes', async () => {
    await withPage({ setup: twoPages() }, async (session) => {
      const { page, fake } = session;
      await openDocument(session);
      await instrumentPdfJs(page);
      await page.click('#btnPageSearch');
      await page.fill('#searchInput', ' ');
      await fake.run('velnoSetLocale("en")');
      // The search the language change asks for, run to its end.
      await page.evaluate(() => applySearchHighlights());
      assert.deepEqual(await page.evaluate(() => ({
        count: searchCount.textContent, layouts: window.__layouts, layers: document.querySelectorAll('.textLayer').length,
        hit: CSS.highlights.has('search-hit')
      })), { count: '', layouts: 0, layers: 0, hit: false });
      assert.deepEqual(await search(page, 'fox'), { count: '1 match', hits: ['fox'], layers: 1 });
    });
  });

  it('follows page turns and drops its document when closed', async () => {
    await withPage({ setup: twoPages() }, async (session) => {
      const { page, fake } = session;
      await openDocument(session);
      assert.equal((await search(page, 'dog')).count, '1 件ヒット');
      await page.click('#btnNext');
      await page.waitForFunction(() => searchCount.textContent === '3 件ヒット');
      assert.equal(await page.evaluate(() => document.querySelectorAll('.textLayer').length), 1);

      await page.press('#searchInput', 'Escape');
      assert.deepEqual(await page.evaluate(() => ({
        mode: searchMode, query: searchQuery, shown: searchPanel.style.display, field: searchInput.value,
        count: searchCount.textContent, active: btnPageSearch.classList.contains('btn-active'),
        hit: CSS.highlights.has('search-hit'), layers: document.querySelectorAll('.textLayer').length
      })), { mode: false, query: '', shown: 'none', field: '', count: '', active: false, hit: false, layers: 0 });

      // Opening it again opens a fresh document.
      assert.equal((await search(page, 'dog')).count, '3 件ヒット');
      assert.equal(fake.requestsTo('/pdf').length, 2);
    });
  });

  it('drops the result of an older query', async () => {
    await withPage({ setup: twoPages() }, async (session) => {
      const { page, fake } = session;
      await openDocument(session);
      const release = fake.hold('/pdf');
      await page.click('#btnPageSearch');
      await page.fill('#searchInput', 'fox');
      while (fake.heldCount('/pdf') === 0) await new Promise((resolve) => setTimeout(resolve, 20));
      await page.waitForTimeout(300);
      assert.equal(fake.heldCount('/pdf'), 1, 'the search for fox waits for the document');
      await page.fill('#searchInput', 'dog');
      await page.waitForTimeout(250);
      release();
      await page.waitForFunction(() => searchCount.textContent !== '');
      await page.waitForTimeout(100);
      assert.deepEqual(await page.evaluate(() => ({
        count: searchCount.textContent, hits: [...CSS.highlights.get('search-hit')].map((r) => r.toString()),
        layers: document.querySelectorAll('.textLayer').length
      })), { count: '1 件ヒット', hits: ['dog'], layers: 1 });
    });
  });

  it('keeps inside the window when dragged', async () => {
    await withPage({ setup: twoPages() }, async (session) => {
      const { page } = session;
      await openDocument(session);
      await page.click('#btnPageSearch');
      const box = await page.locator('#searchCount').boundingBox();
      await page.mouse.move(box.x + 5, box.y + 5);
      await page.mouse.down();
      await page.mouse.move(box.x + 2000, box.y + 2000, { steps: 4 });
      await page.mouse.up();
      const panel = await page.evaluate(() => {
        const r = searchPanel.getBoundingClientRect();
        return { right: r.right, bottom: r.bottom, w: innerWidth, h: innerHeight };
      });
      assert.deepEqual([panel.right, panel.bottom], [panel.w, panel.h]);
    });
  });
});

describe('text-select mode', () => {
  it('lays the page text over the canvas and ends with a page turn', async () => {
    await withPage({ setup: twoPages() }, async (session) => {
      const { page, fake } = session;
      await openDocument(session);
      await instrumentPdfJs(page);
      await textSelectOn(session);
      const layer = () => layerGeometry(page);
      const first = await layer();
      assert.equal(first.classes, 'textLayer active');
      assert.equal(first.parent, 'canvasWrapper');
      assert.ok(Math.abs(first.scale - first.cssW / 612) < 1e-9);
      for (const d of first.box) assert.ok(Math.abs(d) < 1, `the layer covers the canvas (${first.box})`);
      assert.equal(await page.evaluate(() => btnTextSelect.classList.contains('btn-active')), true);

      // Zooming rebuilds the layer for the new size on the same page.
      await page.click('#btnZoomIn');
      await page.waitForFunction(() => window.__layouts === 2 && document.querySelector('.textLayer').style.visibility === '');
      const zoomed = await layer();
      assert.ok(zoomed.cssW > first.cssW);
      assert.ok(Math.abs(zoomed.scale - zoomed.cssW / 612) < 1e-9);
      assert.equal(await page.evaluate(() => document.querySelectorAll('.textLayer').length), 1);

      // Turning the page switches the mode off.
      await page.click('#btnNext');
      await settle(page);
      assert.deepEqual(await page.evaluate(() => ({
        mode: textSelectMode, activePage: textSelectActivePage, layers: document.querySelectorAll('.textLayer').length,
        active: btnTextSelect.classList.contains('btn-active')
      })), { mode: false, activePage: 0, layers: 0, active: false });
      assert.equal(fake.requestsTo('/pdf').length, 1);
    });
  });

  it('waits for PDF.js when it is still loading', async () => {
    await withPage({ setup: twoPages() }, async (session) => {
      const { page, fake } = session;
      const release = fake.hold('/pdfjs/pdf.js');
      await openDocument(session);
      while (fake.heldCount('/pdfjs/pdf.js') === 0) await new Promise((resolve) => setTimeout(resolve, 20));
      await page.click('#btnTextSelect');
      await page.click('#btnPageSearch');
      await page.fill('#searchInput', 'fox');
      await page.waitForTimeout(300);
      assert.equal(await page.evaluate(() => typeof pdfjsLib), 'undefined');
      release();
      await layerShown(page, '.textLayer.active');
      await page.waitForFunction(() => searchCount.textContent === '1 件ヒット');
    });
  });

  it('drops a layer that completes after the page was turned', async () => {
    await withPage({ setup: twoPages() }, async (session) => {
      const { page, fake } = session;
      await openDocument(session);
      const release = fake.hold('/pdf');
      await page.click('#btnTextSelect');
      while (fake.heldCount('/pdf') === 0) await new Promise((resolve) => setTimeout(resolve, 20));
      await page.click('#btnNext');
      await settle(page);
      release();
      await page.waitForTimeout(500);
      assert.equal(await page.evaluate(() => document.querySelectorAll('.textLayer').length), 0);
    });
  });

  it('opens new documents after a reload and removes the head styles added meanwhile', async () => {
    await withPage({ setup: twoPages() }, async (session) => {
      const { page, fake } = session;
      await openDocument(session);
      await page.evaluate(() => document.head.appendChild(Object.assign(document.createElement('style'), { id: 'before' })));
      await textSelectOn(session);
      await page.evaluate(() => document.head.appendChild(Object.assign(document.createElement('style'), { id: 'added' })));
      await fake.run('try { if (window.velnoReloadPdf) window.velnoReloadPdf(); } catch(_) {}');
      await settle(page);
      assert.deepEqual(await page.evaluate(() => ({
        before: !!document.getElementById('before'), added: !!document.getElementById('added'),
        mode: textSelectMode, doc: textSelectFeature.doc
      })), { before: true, added: false, mode: false, doc: null });
      await textSelectOn(session);
      assert.equal(fake.requestsTo('/pdf').length, 2);
    });
  });

  // Each rotation, and a media box away from the origin: the layer is W x H
  // before its transform and covers the drawn page after it.
  it('turns the layer with the page', async () => {
    const pages = [0, 90, 180, 270].map((rotate) => ({ ...PAGE_ONE, rotate }))
      .concat([{ ...PAGE_ONE, rotate: 90, origin: [200, 300] }]);
    await withPage({ setup: pdfJsSetup(pages) }, async (session) => {
      const { page, fake } = session;
      await openDocument(session);
      for (const [i, { rotate, origin }] of pages.entries()) {
        const what = `rotation ${rotate}${origin ? ', media box at ' + origin : ''}`;
        if (i > 0) {
          await fake.run(`velnoSetCurrentPage(${i + 1}); velnoReloadPdf();`);
          await settle(page);
        }
        await textSelectOn(session);
        const got = await layerGeometry(page);
        const W = 612 * got.scale;
        const H = 792 * got.scale;
        const near = (a, b) => Math.abs(a - b) < 0.01;
        assert.ok(near(got.w, W) && near(got.h, H), `${what}: ${got.w} x ${got.h}`);
        const expected = { 0: null, 90: [0, 1, -1, 0, H, 0], 180: [-1, 0, 0, -1, W, H], 270: [0, -1, 1, 0, 0, W] }[rotate];
        const matrix = got.transform === 'none' ? null : got.transform.match(/^matrix\((.*)\)$/)[1].split(',').map(Number);
        assert.equal(matrix === null, expected === null, `${what}: ${got.transform}`);
        if (expected) assert.ok(matrix.every((v, k) => near(v, expected[k])), `${what}: ${got.transform}`);
        for (const d of got.box) assert.ok(Math.abs(d) < 1, `${what}: the layer covers the canvas (${got.box})`);
        await page.click('#btnTextSelect');
      }
    });
  });

  // The selected word's box against the ink of the same word in the page
  // image (rendered by poppler), for each standard font and a turned page.
  it('puts a selected word over the same word in the page image', async () => {
    const pages = [PAGE_ONE, { ...PAGE_ONE, rotate: 90 }];
    const words = [[1, 'brown'], [1, 'lazy'], [1, 'fill'], [1, 'mark'], [1, 'Times'], [1, 'Courier'], [2, 'brown'], [2, 'mark']];
    await withPage({ setup: pdfJsSetup(pages, { realImages: true }) }, async (session) => {
      const { page, fake } = session;
      await openDocument(session);
      for (const [pageNo, word] of words) {
        if (await page.evaluate(() => currentPage) !== pageNo) {
          await fake.run(`velnoSetCurrentPage(${pageNo}); velnoReloadPdf();`);
          await settle(page);
        }
        if (!(await page.evaluate(() => textSelectMode))) await textSelectOn(session);
        const got = await page.evaluate((word) => {
          const layer = document.querySelector('.textLayer');
          const walker = document.createTreeWalker(layer, NodeFilter.SHOW_TEXT);
          let node = walker.nextNode();
          while (node && !node.data.includes(word)) node = walker.nextNode();
          const range = document.createRange();
          range.setStart(node, node.data.indexOf(word));
          range.setEnd(node, node.data.indexOf(word) + word.length);
          getSelection().removeAllRanges();
          getSelection().addRange(range);
          const c = pdfCanvas.getBoundingClientRect();
          const r = range.getBoundingClientRect();
          const box = { left: r.left - c.left, top: r.top - c.top, right: r.right - c.left, bottom: r.bottom - c.top };
          // Ink of the image inside the box widened by 2 px: the neighbouring
          // words lie a space away.
          const ctx = pdfCanvas.getContext('2d');
          const img = ctx.getImageData(0, 0, pdfCanvas.width, pdfCanvas.height);
          const ink = { left: Infinity, top: Infinity, right: -Infinity, bottom: -Infinity };
          for (let y = Math.max(0, Math.floor(box.top - 2)); y < Math.min(img.height, Math.ceil(box.bottom + 2)); y++) {
            for (let x = Math.max(0, Math.floor(box.left - 2)); x < Math.min(img.width, Math.ceil(box.right + 2)); x++) {
              const i = (y * img.width + x) * 4;
              if (img.data[i] + img.data[i + 1] + img.data[i + 2] >= 3 * 128) continue;
              ink.left = Math.min(ink.left, x);
              ink.top = Math.min(ink.top, y);
              ink.right = Math.max(ink.right, x + 1);
              ink.bottom = Math.max(ink.bottom, y + 1);
            }
          }
          return { selected: String(getSelection()), box, ink };
        }, word);
        const what = `page ${pageNo} "${word}": box ${JSON.stringify(got.box)} ink ${JSON.stringify(got.ink)}`;
        assert.equal(got.selected, word);
        // The glyphs' side bearings leave the ink up to 3 px inside the box
        // along the line; across it the ink is the glyphs' height within the box.
        const [lo, hi, acrossLo, acrossHi] = pages[pageNo - 1].rotate ? ['top', 'bottom', 'left', 'right'] : ['left', 'right', 'top', 'bottom'];
        const inside = (inkEdge, boxEdge, dir) => dir * (inkEdge - boxEdge) >= -1 && dir * (inkEdge - boxEdge) <= 3;
        assert.ok(inside(got.ink[lo], got.box[lo], 1) && inside(got.ink[hi], got.box[hi], -1), what);
        assert.ok(got.ink[acrossLo] >= got.box[acrossLo] - 2 && got.ink[acrossHi] <= got.box[acrossHi] + 2, what);
        assert.ok(got.ink[acrossHi] - got.ink[acrossLo] >= 0.5 * (got.box[acrossHi] - got.box[acrossLo]), what);
      }
    });
  });
});

// A drag with the mouse, along a name that ends its line, on each turn of
// the page: from just inside its first letter to just inside its last, and
// from a little before it to well past it, over parts of the layer where no
// text lies (the end nearer to the next, longer line than to the name).
// Either way the name is selected, drawn selected and copied; no other line
// is selected.
describe('selecting by dragging', () => {
  const NAMED = {
    size: LETTER,
    lines: [
      { text: 'The quick brown fox jumps over the lazy dog', size: 24, x: 40, y: 700 },
      { text: 'Alice Smith wrote this', size: 24, x: 40, y: 400 },
      { text: 'Bob Jones', size: 24, x: 40, y: 100 },
      // Beside the point past the name's end, nearer to it than the name.
      { text: 'Carol, on the line after, whose line runs on', size: 24, x: 40, y: 72 }
    ]
  };
  const ROTATIONS = [0, 90, 180, 270];
  // The way the text runs on the screen.
  const READING = { 0: [1, 0], 90: [0, 1], 180: [-1, 0], 270: [0, -1] };
  const DRAGS = [{ name: 'along the name', before: -2, past: -2 }, { name: 'from before to past it', before: 6, past: 25 }];

  // The name's box on the screen, and that of the first line.
  const boxes = (page) => page.evaluate(() => {
    // The box of the pieces that spell the line, one after the other.
    const rect = (text) => {
      const spans = [...document.querySelectorAll('.textLayer.active span')];
      for (let i = 0; i < spans.length; i++) {
        let spelt = '';
        let j = i;
        while (j < spans.length && spelt.length < text.length) spelt += spans[j++].textContent;
        if (spelt !== text) continue;
        const boxes = spans.slice(i, j).map((s) => s.getBoundingClientRect());
        return {
          left: Math.min(...boxes.map((b) => b.left)), top: Math.min(...boxes.map((b) => b.top)),
          right: Math.max(...boxes.map((b) => b.right)), bottom: Math.max(...boxes.map((b) => b.bottom))
        };
      }
      return null;
    };
    return { name: rect('Bob Jones'), first: rect('The quick brown fox jumps over the lazy dog') };
  });

  // How much of a box shows the selection's colour over the white page.
  const selectedShare = async (page, box) => {
    const png = await page.screenshot({
      clip: { x: box.left + 1, y: box.top + 1, width: box.right - box.left - 2, height: box.bottom - box.top - 2 }
    });
    return page.evaluate(async (data) => {
      const bitmap = await createImageBitmap(await (await fetch('data:image/png;base64,' + data)).blob());
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const ctx = canvas.getContext('2d');
      ctx.drawImage(bitmap, 0, 0);
      const px = ctx.getImageData(0, 0, bitmap.width, bitmap.height).data;
      let tinted = 0;
      for (let i = 0; i < px.length; i += 4) if (px[i + 2] - px[i] > 40 && px[i + 2] - px[i + 1] > 40) tinted++;
      return tinted / (px.length / 4);
    }, png.toString('base64'));
  };

  it('selects, draws and copies the name dragged over on every turn of the page', async () => {
    const pages = ROTATIONS.map((rotate) => ({ ...NAMED, rotate }));
    await withPage({ setup: pdfJsSetup(pages, { realImages: true }) }, async (session) => {
      const { page, fake } = session;
      await openDocument(session);
      await page.evaluate(() => {
        Object.defineProperty(navigator, 'clipboard', {
          value: { writeText: async (text) => { window.__copied = text; } }, configurable: true
        });
      });
      for (const [i, rotate] of ROTATIONS.entries()) {
        if (i > 0) {
          await fake.run(`velnoSetCurrentPage(${i + 1}); velnoReloadPdf();`);
          await settle(page);
        }
        await textSelectOn(session);
        const { name, first } = await boxes(page);
        const [dx, dy] = READING[rotate];
        const centre = [(name.left + name.right) / 2, (name.top + name.bottom) / 2];
        const half = Math.abs(dx) * (name.right - name.left) / 2 + Math.abs(dy) * (name.bottom - name.top) / 2;
        for (const drag of DRAGS) {
          const what = `rotation ${rotate}, ${drag.name}`;
          const from = [centre[0] - dx * (half + drag.before), centre[1] - dy * (half + drag.before)];
          const to = [centre[0] + dx * (half + drag.past), centre[1] + dy * (half + drag.past)];
          await page.mouse.move(...from);
          await page.mouse.down();
          await page.mouse.move(...to, { steps: 8 });
          await page.mouse.up();
          await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 50)));
          assert.equal(await page.evaluate(() => String(getSelection())), 'Bob Jones', what);
          assert.ok(await selectedShare(page, name) > 0.5, `${what}: the name is drawn selected`);
          assert.ok(await selectedShare(page, first) < 0.01, `${what}: the first line is not`);
          await page.evaluate(() => { window.__copied = null; });
          await page.mouse.click(centre[0], centre[1], { button: 'right' });
          await page.click('#btnCopySelectedText');
          assert.equal(await page.evaluate(() => window.__copied), 'Bob Jones', `${what}: copied`);
        }
        await page.click('#btnTextSelect');
      }
    });
  });
});

describe('protected documents', () => {
  // [kind, qpdf's protection, the password the user types (null: none is asked)]
  const KINDS = [
    ['AES-256 with user and owner passwords', ['--encrypt', 'user pw', 'owner pw', '256', '--'], 'user pw'],
    // The program writes a revision 4 password beyond Latin-1 as its UTF-8 bytes.
    ['AES-128 with a Japanese password', ['--password-mode=bytes', '--encrypt', 'パス', 'パス', '128', '--use-aes=y', '--'],
      'パス'],
    ['an owner password only', ['--encrypt', '', 'owner pw', '128', '--use-aes=y', '--'], null]
  ];

  // Opens the document, typing its password into the page's prompt.
  async function openProtected(session, password) {
    const { page, fake } = session;
    await fake.openFile('doc.pdf');
    if (password != null) {
      await page.waitForSelector('#dlgPdfPassword[open]');
      await page.fill('#pdfPasswordInput', password);
      await page.press('#pdfPasswordInput', 'Enter');
    }
    await settle(page);
    await page.waitForFunction(() => pdfDoc !== null && canvasWrapper.style.display === 'block');
  }

  const layerText = (page) => page.evaluate(() => document.querySelector('.textLayer.active').textContent);

  it('searches and selects the text with the password the document was opened with', async () => {
    for (const [kind, args, password] of KINDS) {
      await withPage({ setup: twoPages({ protect: { args, password } }) }, async (session) => {
        const { page } = session;
        await openProtected(session, password);
        assert.deepEqual(await search(session.page, 'dog'), { count: '1 件ヒット', hits: ['dog'], layers: 1 }, kind);
        await page.click('#btnSearchClose');
        await textSelectOn(session);
        assert.match(await layerText(page), /quick brown fox/, kind);
      });
    }
  });

  it('opens the document again with its new password after the native side saved it so', async () => {
    await withPage({ setup: twoPages({ protect: { args: KINDS[0][1], password: 'user pw' } }) }, async (session) => {
      const { page, fake } = session;
      await openProtected(session, 'user pw');
      assert.equal((await search(page, 'dog')).count, '1 件ヒット');
      // "Set New Password": the file written, the page told its name and password.
      fake.pdfBytes = protectPdf(makePdf([PAGE_ONE, PAGE_TWO]), ['--encrypt', 'next pw', 'next pw', '128', '--use-aes=y', '--']);
      fake.doc.password = 'next pw';
      fake.state.password = 'next pw';
      await fake.run('try { if (window.setPdfFile) window.setPdfFile("doc.pdf"); ' +
        'if (window.velnoSetCachedPdfPassword) window.velnoSetCachedPdfPassword("next pw"); } catch(_){}');
      await settle(page);
      assert.equal((await search(page, 'dog')).count, '1 件ヒット');
      await page.click('#btnSearchClose');
      await textSelectOn(session);
      assert.match(await layerText(page), /quick brown fox/);
    });
  });
});

describe('selection menu', () => {
  async function selectWord(page, word) {
    await page.evaluate((word) => {
      const layer = document.querySelector('.textLayer');
      const node = [...layer.querySelectorAll('span')].map((s) => s.firstChild).find((n) => n.data.includes(word));
      const range = document.createRange();
      range.setStart(node, node.data.indexOf(word));
      range.setEnd(node, node.data.indexOf(word) + word.length);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
    }, word);
    return page.evaluate(() => {
      const r = getSelection().getRangeAt(0).getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    });
  }

  // Copies through the asynchronous clipboard when the browser has one, else
  // through the copy command; a refused clipboard write is ignored.
  const PATHS = [
    { name: 'asynchronous clipboard', clipboard: 'record', expect: { clipboard: 'quick', command: null } },
    { name: 'copy command', clipboard: 'none', expect: { clipboard: null, command: 'quick' } },
    { name: 'refused clipboard', clipboard: 'refuse', expect: { clipboard: 'quick', command: null } }
  ];
  for (const path of PATHS) {
    it(`copies the selection through the ${path.name}`, async () => {
      await withPage({ setup: twoPages() }, async (session) => {
        const { page, fake } = session;
        await openDocument(session);
        await textSelectOn(session);
        await page.evaluate((mode) => {
          window.__copied = { clipboard: null, command: null };
          const writeText = async (text) => {
            window.__copied.clipboard = text;
            if (mode === 'refuse') throw new DOMException('denied', 'NotAllowedError');
          };
          Object.defineProperty(navigator, 'clipboard', { value: mode === 'none' ? undefined : { writeText }, configurable: true });
          document.addEventListener('copy', () => { window.__copied.command = String(getSelection()); });
        }, path.clipboard);
        const at = await selectWord(page, 'quick');
        await page.mouse.click(at.x, at.y, { button: 'right' });
        assert.deepEqual(await page.evaluate(() => ({
          shown: textSelectContextMenu.style.display, label: btnCopySelectedText.textContent
        })), { shown: 'block', label: 'コピー' });
        assert.equal(fake.messagesOf('show-main-context-menu').length, 0);
        await page.click('#btnCopySelectedText');
        await page.waitForFunction(() => textSelectContextMenu.style.display === 'none');
        assert.deepEqual(await page.evaluate(() => window.__copied), path.expect);
      });
    });
  }

  it('stays 4 px inside the window and hides on a press outside', async () => {
    await withPage({ setup: twoPages() }, async (session) => {
      const { page } = session;
      await openDocument(session);
      await textSelectOn(session);
      const box = await page.evaluate(() => {
        showTextSelectContextMenu(innerWidth - 2, innerHeight - 2);
        const r = textSelectContextMenu.getBoundingClientRect();
        return { right: innerWidth - r.right, bottom: innerHeight - r.bottom };
      });
      assert.deepEqual(box, { right: 4, bottom: 4 });
      await page.mouse.click(20, 300);
      assert.equal(await page.evaluate(() => textSelectContextMenu.style.display), 'none');
    });
  });
});

describe('without PDF.js', () => {
  it('still toggles the button and the panel, with nothing laid out', async () => {
    const noPdfJs = (fake) => fake.addRoute('/pdfjs/', (_req, res) => fake.send(res, 404, 'text/plain; charset=utf-8', 'Not Found'));
    await withPage({ setup: noPdfJs }, async (session) => {
      const { page, fake } = session;
      await openDocument(session);
      while (fake.requestsTo('/pdfjs/pdf.js').length === 0) await new Promise((resolve) => setTimeout(resolve, 20));
      assert.equal(await page.evaluate(() => typeof pdfjsLib), 'undefined');
      await page.click('#btnTextSelect');
      await page.click('#btnPageSearch');
      await page.fill('#searchInput', 'fox');
      await page.waitForTimeout(400);
      assert.deepEqual(await page.evaluate(() => ({
        mode: textSelectMode, select: btnTextSelect.classList.contains('btn-active'), panel: searchPanel.style.display,
        count: searchCount.textContent, layers: document.querySelectorAll('.textLayer').length
      })), { mode: true, select: true, panel: 'block', count: '', layers: 0 });
    });
  });
});
