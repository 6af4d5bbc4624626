'use strict';
// The viewer: opening, drawing, paging, zooming and the one-render rule.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const {
  launchBrowser, withPage: withBrowserPage, settle, patternPng, patternColour, readPng, PIXEL_BUDGET
} = require('./fake_native.js');

const LETTER = [612, 792];
const tenPages = () => Array.from({ length: 10 }, () => LETTER);
// A fake's setup before the page loads: a document of one Letter page.
const oneLetter = (fake) => fake.setDocument({ pages: [LETTER] });

let browser;
before(async () => { browser = await launchBrowser(); });
const withPage = (options, body) => withBrowserPage(browser, options, body);
after(async () => { await browser.close(); });


// Opens a document and waits for its first drawing.
async function openDocument({ page, fake }, pages = tenPages(), name = 'doc.pdf') {
  fake.setDocument({ pages });
  await fake.openFile(name);
  await settle(page);
}

// Moves to a page the way the native side does after an edit.
async function showPage({ page, fake }, n) {
  await fake.run(`try { if (window.velnoSetCurrentPage) window.velnoSetCurrentPage(${n}); if (window.velnoReloadPdf) window.velnoReloadPdf(); } catch(_){}`);
  await settle(page);
}

const viewerState = (page) => page.evaluate(() => ({
  currentPage, totalPages, zoom, field: pageInput.value, total: pageTotal.textContent,
  cssW: pdfCanvas.style.width, backingW: pdfCanvas.width, backingH: pdfCanvas.height
}));
const lastPng = (fake) => fake.requestsTo('/pdfium/page.png').at(-1);
// Types a page number into the page field and waits for its drawing.
async function jumpTo(page, n) {
  await page.fill('#pageInput', String(n));
  await page.press('#pageInput', 'Enter');
  await settle(page);
}
// The page images asked for: [route, page] in order.
const imagesAsked = (fake) => fake.requests.filter((r) => /^\/pdfium\/page(\.fit)?\.png$/.test(r.path))
  .map((r) => [r.path, r.query.page]);
const pageChanges = (fake) => fake.messagesOf('page-changed').map((m) => m.payload.currentPage);
const messageShown = (page) => page.evaluate(() => {
  const dlg = document.getElementById('dlgMessage');
  return dlg.open ? document.getElementById('messageBody').textContent : null;
});

describe('opening a file', () => {
  it('shows pending, then draws the first page from one fitted request', async () => {
    await withPage({}, async ({ page, fake }) => {
      fake.setDocument({ pages: [LETTER, LETTER, LETTER] });
      await fake.run('if (window.setPdfFilePending) { window.setPdfFilePending("report.pdf"); } else if (window.setPdfFile) { window.setPdfFile("report.pdf"); }');
      const pending = await page.evaluate(() => ({
        overlay: loading.style.display, title: loadingTitle.textContent, detail: loadingDetail.textContent,
        status: statusEl.textContent, wrapper: canvasWrapper.style.display
      }));
      assert.deepEqual(pending, {
        overlay: 'flex', title: '読み込み中...', detail: '準備中...',
        status: 'report.pdf — 読み込み中...（準備中）', wrapper: 'none'
      });
      await page.waitForTimeout(100);
      assert.equal(fake.requests.filter((r) => r.path.startsWith('/pdfium/')).length, 0, 'nothing fetched while pending');

      await fake.run('try { window.setPdfFile("report.pdf"); } catch(_){}');
      await settle(page);
      const fits = fake.requestsTo('/pdfium/page.fit.png');
      assert.equal(fits.length, 1);
      assert.equal(fake.requests.filter((r) => r.path.startsWith('/pdfium/')).length, 1);
      const view = await page.evaluate(() => ({ w: content.clientWidth, h: content.clientHeight }));
      const q = fits[0].query;
      assert.deepEqual({ page: q.page, vw: q.vw, vh: q.vh, zoom: q.zoom, dpr: q.dpr },
        { page: '1', vw: String(view.w - 36), vh: String(view.h - 36), zoom: '1', dpr: '1' });
      assert.match(q._, /^\d+$/);
      assert.equal(fits[0].cache, 'no-cache', 'the request bypasses the browser cache');

      const drawn = await page.evaluate(() => ({
        overlay: loading.style.display, status: statusEl.textContent, wrapper: canvasWrapper.style.display,
        total: pageTotal.textContent, field: pageInput.disabled
      }));
      assert.deepEqual(drawn, { overlay: 'none', status: 'report.pdf', wrapper: 'block', total: '3', field: false });
      assert.deepEqual(pageChanges(fake), [1]);
    });
  });

  it('asks for the first page of the file named at start as its own script ends, before its first layout', async () => {
    // Notes every read or write of the page that lays it out, until the
    // first image is asked for.
    const probe = () => {
      window.layoutBeforeFirstImage = [];
      let asked = false;
      const fetch = window.fetch;
      window.fetch = function (address, ...rest) {
        if (String(address).includes('/pdfium/page.fit.png')) asked = true;
        return fetch.call(this, address, ...rest);
      };
      const note = (name) => { if (!asked) window.layoutBeforeFirstImage.push(name); };
      for (const [proto, names] of [[Element.prototype, ['clientWidth', 'clientHeight', 'scrollLeft', 'scrollTop',
        'scrollWidth', 'scrollHeight']], [HTMLElement.prototype, ['offsetWidth', 'offsetHeight']]]) {
        for (const name of names) {
          const d = Object.getOwnPropertyDescriptor(proto, name);
          Object.defineProperty(proto, name, {
            configurable: true,
            get() { note(name); return d.get.call(this); },
            set: d.set && function (v) { note(name); d.set.call(this, v); }
          });
        }
      }
      const rect = Element.prototype.getBoundingClientRect;
      Element.prototype.getBoundingClientRect = function () { note('getBoundingClientRect'); return rect.call(this); };
    };
    await withPage({ setup: oneLetter, applyFile: 'doc.pdf', initScript: probe }, async ({ page, fake }) => {
      await settle(page);
      const at = await page.evaluate(() => ({
        asked: performance.getEntriesByType('resource').find((e) => e.name.includes('/pdfium/page.fit.png')).startTime,
        parsed: performance.getEntriesByType('navigation')[0].domContentLoadedEventStart,
        layout: window.layoutBeforeFirstImage
      }));
      assert.ok(at.asked <= at.parsed, `asked at ${at.asked} ms, the page parsed at ${at.parsed} ms`);
      assert.deepEqual(at.layout, [], 'nothing laid the page out before the first image was asked for');
      assert.equal(fake.requestsTo('/pdfium/page.fit.png').length, 1, 'one first image');
      assert.equal(fake.requestsTo('/pdfium/page.png').length, 0, 'the first image was the one for the view');
      const view = await page.evaluate(() => ({ w: content.clientWidth - 36, h: content.clientHeight - 36 }));
      const q = fake.requestsTo('/pdfium/page.fit.png')[0].query;
      assert.deepEqual([Number(q.vw), Number(q.vh)], [view.w, view.h]);
      assert.deepEqual(pageChanges(fake), [1]);
    });
  });

  it('draws the page again for its view when the view is laid out otherwise than the window alone said', async () => {
    // A toolbar taller than its own style says (as a user's style might make it).
    const taller = () => document.addEventListener('DOMContentLoaded', () => {
      const style = document.createElement('style');
      style.textContent = '.toolbar { height: 90px !important; }';
      document.head.appendChild(style);
    });
    await withPage({ setup: oneLetter, applyFile: 'doc.pdf', initScript: taller }, async ({ page, fake }) => {
      await settle(page);
      const view = await page.evaluate(() => ({ w: content.clientWidth - 36, h: content.clientHeight - 36 }));
      const first = fake.requestsTo('/pdfium/page.fit.png')[0].query;
      assert.equal(Number(first.vh), view.h + 90 - 47, 'the first image was asked for the toolbar of the style');
      const scale = Math.min(view.w / (612 * 96 / 72), view.h / (792 * 96 / 72));
      const cssH = Math.floor(792 * 96 / 72 * scale);
      const again = lastPng(fake);
      assert.ok(again, 'the page was drawn again');
      assert.equal(Number(again.query.h), cssH);
      assert.equal((await viewerState(page)).backingH, cssH);
    });
  });

  it('shows its first frame with the first page of the file named at start, holding it back 150 ms at most', async () => {
    // What each frame shows (whether the page's body is visible, and a page
    // in it), and when the page held its frames back and let them go (seen
    // once the page's script has run: the hold starts in it, after the page's
    // time origin, so that a hold that ran out ends 150 ms after that at least).
    const frames = () => {
      window.frames_ = [];
      window.hold_ = {};
      // (Observed from the document: its root element is not there yet.)
      new MutationObserver(() => {
        const held = document.documentElement.classList.contains('first-paint-held');
        if (held && window.hold_.from === undefined) window.hold_.from = performance.now();
        if (!held && window.hold_.from !== undefined && window.hold_.to === undefined) window.hold_.to = performance.now();
      }).observe(document, { attributes: true, subtree: true, attributeFilter: ['class'] });
      const look = () => {
        const wrapper = document.getElementById('canvasWrapper');
        if (document.body && wrapper) {
          window.frames_.push({ at: performance.now(), visible: getComputedStyle(document.body).visibility === 'visible',
            page: wrapper.style.display === 'block' });
        }
        requestAnimationFrame(look);
      };
      requestAnimationFrame(look);
    };
    const seen = (page) => page.evaluate(() => ({ frames: window.frames_, hold: window.hold_ }));

    // The page shows with the first frame shown, unless it took longer than
    // the hold (a busy machine).
    await withPage({ setup: oneLetter, applyFile: 'doc.pdf', initScript: frames }, async ({ page }) => {
      await settle(page);
      await page.waitForFunction(() => window.frames_.some((f) => f.visible));
      const { frames: all, hold } = await seen(page);
      // On a busy machine the hold may have run out before the first frame
      // is looked at: what must not be is a frame shown before it began.
      assert.ok(hold.from !== undefined, 'the first frame was held');
      const first = all.find((f) => f.visible);
      assert.ok(first.at >= hold.from, `a frame was shown at ${first.at} ms, before the hold began at ${hold.from} ms`);
      assert.ok(first.page || hold.to >= 150, `the first frame shown has no page, and the hold ended at ${hold.to} ms`);
    });

    // A first page on its way longer: the window shows without it.
    let release;
    const slow = (fake) => { oneLetter(fake); release = fake.hold('/pdfium/page.fit.png'); };
    await withPage({ setup: slow, applyFile: 'doc.pdf', initScript: frames, laterFragments: false }, async ({ page, fake }) => {
      await page.waitForFunction(() => window.frames_.some((f) => f.visible));
      const { frames: all, hold } = await seen(page);
      assert.equal(all.find((f) => f.visible).page, false);
      assert.ok(hold.from !== undefined && hold.to >= 150, `held from ${hold.from} to ${hold.to} ms`);
      assert.equal(await page.evaluate(() => loading.style.display), 'flex');
      release();
      await settle(page);
      assert.equal(fake.requestsTo('/pdfium/page.fit.png').length, 1);
    });

    // A file opened after the window's first frame holds nothing back.
    await withPage({ initScript: frames }, async ({ page, fake }) => {
      fake.setDocument({ pages: [LETTER] });
      await fake.openFile('later.pdf');
      await settle(page);
      const { frames: all, hold } = await seen(page);
      assert.deepEqual(all.filter((f) => !f.visible), []);
      assert.equal(hold.from, undefined);
    });
  });

  it('keeps the page set beforehand only in the print window', async () => {
    for (const [query, expected] of [['', '1'], ['?printWindow=1', '3']]) {
      await withPage({ query }, async ({ page, fake }) => {
        fake.setDocument({ pages: tenPages() });
        await page.evaluate(() => { currentPage = 3; setPdfFile('a.pdf'); });
        await settle(page);
        assert.equal(fake.requestsTo('/pdfium/page.fit.png')[0].query.page, expected, `query ${query}`);
      });
    }
  });

  it('tells once that only the first 65,535 pages of a longer document show, and asks for none past them', async () => {
    await withPage({}, async (session) => {
      const { page, fake } = session;
      fake.setDocument({ pages: Array.from({ length: 65535 }, () => LETTER), pagesInFile: 70000 });
      await fake.openFile('long.pdf');
      await settle(page);
      assert.equal(await messageShown(page), 'このPDFは70000ページあります。表示と編集ができるのは先頭の65535ページまでです。');
      await page.evaluate(() => document.getElementById('dlgMessage').close());
      // As the native side moves on after an insertion in front of the last pages.
      await showPage(session, 70000);
      const state = await viewerState(page);
      assert.deepEqual([state.currentPage, state.totalPages, state.total], [65535, 65535, '65535']);
      const asked = fake.requests.filter((r) => r.path.startsWith('/pdfium/page')).map((r) => Number(r.query.page));
      assert.ok(asked.length >= 2 && asked.every((p) => p <= 65535), String(asked));
      assert.equal(await messageShown(page), null, 'told once for the file');
    });
  });

  it('sends no page report when a file reopens on the page last reported', async () => {
    await withPage({}, async (session) => {
      await openDocument(session);
      await openDocument(session, tenPages(), 'other.pdf');
      assert.deepEqual(pageChanges(session.fake), [1]);
    });
  });

  // The native side's scripts after "Save As" and "Set New Password and Save".
  it('stays on its page and zoom when the document is saved under another name', async () => {
    const saved = (name) => `try { if (window.velnoReloadPdf) window.velnoReloadPdf(${JSON.stringify(name)}); ` +
      `else if (window.setPdfFile) window.setPdfFile(${JSON.stringify(name)}); } catch(_){}`;
    const savedWithPassword = (name, password) => `try { if (window.velnoReloadPdf) window.velnoReloadPdf(${JSON.stringify(name)}); ` +
      `else if (window.setPdfFile) window.setPdfFile(${JSON.stringify(name)}); ` +
      `if (window.velnoSetCachedPdfPassword) window.velnoSetCachedPdfPassword(${JSON.stringify(password)}); } catch(_){}`;
    await withPage({}, async (session) => {
      const { page, fake } = session;
      await openDocument(session);
      await showPage(session, 4);
      await page.click('#btnZoomIn');
      await settle(page);
      const zoomed = await page.evaluate(() => zoom);
      for (const [script, name, password] of [[saved('copy.pdf'), 'copy.pdf', null],
        [savedWithPassword('locked copy.pdf', ' pw'), 'locked copy.pdf', ' pw']]) {
        fake.clearRecords();
        await fake.run(script);
        await settle(page);
        assert.deepEqual(await page.evaluate(() => ({
          page: currentPage, zoom, field: pageInput.value, status: statusEl.textContent, password: cachedPdfPassword
        })), { page: 4, zoom: zoomed, field: '4', status: name, password }, name);
        assert.equal(fake.requestsTo('/pdfium/page.fit.png').at(-1).query.page, '4', name);
        assert.deepEqual(pageChanges(fake), [], `${name}: no page report`);
      }
    });
  });

  it('shows file names and error texts as text only', async () => {
    await withPage({}, async (session) => {
      const { page, fake } = session;
      const hostile = '<img src=x onerror="window.__pwned=1">"\\.pdf';
      await openDocument(session, tenPages(), hostile);
      fake.failNext('/pdfium/page.fit.png', 500, '<b onmouseover="window.__pwned=2">bad</b>');
      await page.click('#btnNext');
      await settle(page);
      const result = await page.evaluate(() => ({
        status: statusEl.textContent, statusChildren: statusEl.children.length,
        message: messageBody.textContent, messageChildren: messageBody.children.length,
        images: document.querySelectorAll('img').length, pwned: window.__pwned
      }));
      assert.deepEqual(result, {
        status: hostile, statusChildren: 0,
        message: '<b onmouseover="window.__pwned=2">bad</b>', messageChildren: 0,
        images: 0, pwned: undefined
      });
    });
  });
  it('reports a file it cannot open, with its open, and shows no document once told', async () => {
    await withPage({}, async (session) => {
      const { page, fake } = session;
      await openDocument(session);
      fake.failNext('/pdfium/page.fit.png', 500, 'PDF読み込みに失敗しました: not a PDF');
      await fake.openFile('notes.pdf');
      await settle(page);
      assert.equal(await messageShown(page), 'PDF読み込みに失敗しました: not a PDF');
      assert.deepEqual(fake.messagesOf('pdf-open-failed').map((m) => m.payload), [{ generation: 2 }]);
      // The native side's answer: no document. The error box stays until the next open.
      await fake.run('try { window.setPdfFile(null); } catch(_){}');
      await settle(page);
      const view = await page.evaluate(() => ({
        status: statusEl.textContent, empty: emptyEl.style.display, wrapper: canvasWrapper.style.display,
        overlay: loading.style.display, field: pageInput.disabled
      }));
      assert.deepEqual(view, { status: 'PDF未選択（メニュー: ファイル → ファイルを開く）', empty: '', wrapper: 'none',
        overlay: 'none', field: true });
      assert.notEqual(await messageShown(page), null);
      await openDocument(session, tenPages(), 'next.pdf');
      assert.equal(await messageShown(page), null);
      assert.equal(fake.messagesOf('pdf-open-failed').length, 1);
    });
  });

  it('says nothing of a file changed or gone on disk, and reopens it on the page shown when told', async () => {
    await withPage({}, async (session) => {
      const { page, fake } = session;
      await openDocument(session);
      await showPage(session, 6);
      // The page server's answers for a file no longer the document's, on a
      // drawing and on a first load: the native side tells the user, not the page.
      for (const [status, code] of [[409, 'file_changed'], [410, 'file_gone']]) {
        fake.failNext('/pdfium/page.fit.png', status, `{"error":"${code}"}`);
        await page.click('#btnNext');
        await settle(page);
        assert.equal(await messageShown(page), null, code);
      }
      // A first load of a file gone is reported as not opened, without a word.
      fake.failNext('/pdfium/page.fit.png', 410, '{"error":"file_gone"}');
      await fake.run('velnoReloadPdf()');
      await settle(page);
      assert.equal(await messageShown(page), null);
      assert.deepEqual(fake.messagesOf('pdf-open-failed').map((m) => m.payload), [{ generation: 1 }]);
      // The file replaced by one of 5 pages, reopened as open 7: a new file, on
      // the last page it has, with the native side's words.
      fake.setDocument({ pages: Array.from({ length: 5 }, () => LETTER) });
      await fake.run('velnoReopenPdf("doc.pdf", 7, "\\"doc.pdf\\" changed on disk and was reloaded.")');
      await settle(page);
      assert.equal(await messageShown(page), '"doc.pdf" changed on disk and was reloaded.');
      const state = await viewerState(page);
      assert.deepEqual([state.currentPage, state.totalPages, state.field, state.total], [5, 5, '5', '5']);
      assert.equal(fake.messagesOf('pdf-open-failed').length, 1);
    });
  });

  it('loads PDF.js once the first page is drawn, or soon after the page loads without one', async () => {
    // The document comes with the page, as a file named on the command line
    // does: opened later, it could come after the second without one (a busy
    // machine may take that long to start the page).
    await withPage({ setup: oneLetter, applyFile: 'doc.pdf' }, async ({ page, fake }) => {
      await settle(page);
      await page.waitForFunction(() => window.pdfjsLib && window.pdfjsLib.fake);
      const paths = fake.requests.map((r) => r.path);
      assert.ok(paths.indexOf('/pdfium/page.fit.png') < paths.indexOf('/pdfjs/pdf.js'), paths.join(' '));
      assert.equal(fake.requestsTo('/pdfjs/pdf.js').length, 1);
    });
    await withPage({}, async ({ page, fake }) => {
      await page.waitForFunction(() => window.pdfjsLib && window.pdfjsLib.fake);
      assert.equal(fake.requestsTo('/pdfjs/pdf.js').length, 1);
    });
  });
});

describe('drawing', () => {
  it('asks for a page not drawn yet in one fitted request at the fit, and by its metrics at a zoom', async () => {
    await withPage({ deviceScaleFactor: 2 }, async (session) => {
      const { page, fake } = session;
      await openDocument(session, [LETTER, [300, 200], LETTER, [842, 595]]);
      assert.equal(fake.requestsTo('/pdfium/page.fit.png')[0].query.dpr, '2');
      const view = await page.evaluate(() => ({ w: content.clientWidth - 36, h: content.clientHeight - 36 }));
      // The page's CSS size in the view at a zoom, and the image at ratio 2.
      const sized = ([wPt, hPt], zoomFactor) => {
        const [baseW, baseH] = [wPt * 96 / 72, hPt * 96 / 72];
        const scale = Math.min(6, Math.max(0.25, zoomFactor * Math.min(view.w / baseW, view.h / baseH)));
        const [cssW, cssH] = [Math.floor(baseW * scale), Math.floor(baseH * scale)];
        return { cssW: `${cssW}px`, backingW: cssW * 2, backingH: cssH * 2 };
      };
      const drawnSize = async () => {
        const { cssW, backingW, backingH } = await viewerState(page);
        return { cssW, backingW, backingH };
      };
      const pdfiumAsked = () => fake.requests.filter((r) => r.path.startsWith('/pdfium/'));

      // A typed jump at the fit: the fitted image alone, which tells the page's size.
      fake.clearRecords();
      await jumpTo(page, 2);
      const [fit, ...more] = pdfiumAsked();
      assert.deepEqual(more, [], 'one request');
      assert.deepEqual([fit.path, fit.query.page, Number(fit.query.vw), Number(fit.query.vh), fit.query.zoom, fit.query.dpr],
        ['/pdfium/page.fit.png', '2', view.w, view.h, '1', '2']);
      assert.match(fit.query._, /^\d+$/);
      assert.deepEqual(await drawnSize(), sized([300, 200], 1));
      assert.deepEqual(await page.evaluate(() => [pageInfoCache.get(2).width_pt, pageInfoCache.get(2).height_pt]),
        [300, 200], 'the size told is kept for the page');

      // A zoom chosen while a turn is on its way: the page after it, not
      // drawn yet, is drawn zoomed, at the size its metrics give.
      fake.clearRecords();
      const release = fake.hold('/pdfium/page.fit.png');
      await page.click('#btnNext');
      while (fake.heldCount('/pdfium/page.fit.png') < 1) await page.waitForTimeout(10);
      await page.click('#btnNext');
      await page.evaluate(() => setZoom(1.15));
      release();
      await settle(page);
      assert.deepEqual(pdfiumAsked().map((r) => [r.path, r.query.page]),
        [['/pdfium/page.fit.png', '3'], ['/pdfium/page.json', '4'], ['/pdfium/page.png', '4']]);
      const zoomed = sized([842, 595], 1.15);
      const png = lastPng(fake).query;
      assert.deepEqual([Number(png.w), Number(png.h)], [zoomed.backingW, zoomed.backingH]);
      assert.deepEqual(await drawnSize(), zoomed);
    });
  });

  it('keeps the first image as drawn: the fitted image is the one the page draws for its view, so a page of the same size shows at its size', async () => {
    // [page size in points, view, device pixel ratio]
    const cases = [
      [LETTER, { width: 1000, height: 800 }, 1],
      [[842, 595], { width: 1000, height: 800 }, 2],
      [[595.28, 841.89], { width: 1280, height: 720 }, 1.5],
      [[200, 2000], { width: 1003, height: 777 }, 1.25],
      [[20, 20], { width: 1000, height: 800 }, 1],
      // Views where the page's width fills the view's, one pixel more or less
      // by the arithmetic's precision.
      [[842, 595], { width: 643, height: 800 }, 1],
      [[842, 595], { width: 643, height: 800 }, 1.25],
      [LETTER, { width: 855, height: 1200 }, 2],
      // Past the pixel budget at the lowest scale.
      [[14400, 14400], { width: 1000, height: 800 }, 2]
    ];
    for (const [size, viewport, ratio] of cases) {
      await withPage({ viewport, deviceScaleFactor: ratio }, async (session) => {
        const { page, fake } = session;
        await openDocument(session, [size, size, size]);
        const shape = () => page.evaluate(() => [pdfCanvas.style.width, pdfCanvas.style.height, pdfCanvas.width, pdfCanvas.height]);
        const first = await shape();
        const name = `${size.join(' × ')} pt in ${viewport.width} × ${viewport.height} at ${ratio}`;
        // Page 3 is asked for fitted; page 1, whose size the first image
        // told, by the page's own arithmetic (page 3's neighbours alone are kept).
        await jumpTo(page, 3);
        assert.deepEqual(imagesAsked(fake).at(-1), ['/pdfium/page.fit.png', '3'], name);
        assert.deepEqual(await shape(), first, `page 3: ${name}`);
        await jumpTo(page, 1);
        assert.deepEqual(await shape(), first, `page 1: ${name}`);
        const req = lastPng(fake);
        assert.deepEqual([req.query.page, Number(req.query.w), Number(req.query.h)], ['1', first[2], first[3]], name);
      });
    }
  });

  it('shows a page whose fitted scale is below the limit at the lowest scale, scrolling', async () => {
    await withPage({}, async (session) => {
      const { page } = session;
      await openDocument(session, [LETTER, [14400, 14400]]);
      await page.click('#btnNext');
      await settle(page);
      const side = Math.floor(14400 * 96 / 72 * 0.25);
      const state = await page.evaluate(() => ({ css: pdfCanvas.style.width, scroll: content.scrollWidth > content.clientWidth }));
      assert.deepEqual(state, { css: `${side}px`, scroll: true });
    });
  });

  it('keeps the previous image and reports a later render that fails', async () => {
    await withPage({}, async (session) => {
      const { page, fake } = session;
      await openDocument(session);
      const before = await viewerState(page);
      fake.failNext('/pdfium/page.png', 500, '');
      await page.click('#btnZoomIn');
      await settle(page);
      assert.equal(await messageShown(page), '描画に失敗しました: HTTP 500', 'an empty answer is told by its status');
      const after = await viewerState(page);
      assert.equal(after.backingW, before.backingW);
      assert.equal(after.cssW, before.cssW);
    });
  });

  it('tells a first image the server refused in its own words at once, asking for the page no more', async () => {
    // [the answer's body, the message]
    const cases = [
      ['Rendering the page took too long and was stopped.', 'Rendering the page took too long and was stopped.'],
      ['', 'PDFの読み込みに失敗しました: HTTP 500']
    ];
    for (const [body, message] of cases) {
      await withPage({}, async ({ page, fake }) => {
        fake.failNext('/pdfium/page.fit.png', 500, body);
        await fake.openFile('broken.pdf');
        await settle(page);
        assert.equal(await messageShown(page), message);
        assert.deepEqual(fake.requests.filter((r) => r.path.startsWith('/pdfium/')).map((r) => r.path),
          ['/pdfium/page.fit.png'], 'not asked again at another size');
        const state = await page.evaluate(() => ({
          pdfDoc, totalPages, status: statusEl.textContent, clickable: statusEl.classList.contains('clickable'),
          wrapper: canvasWrapper.style.display, overlay: loading.style.display
        }));
        assert.deepEqual(state, { pdfDoc: null, totalPages: 0, status: 'broken.pdf', clickable: true, wrapper: 'none',
          overlay: 'none' }, 'the file name stays, no longer loading');
        assert.equal(fake.messagesOf('pdf-open-failed').length, 1);
      });
    }
  });

  it('says in words that a document has no pages, after the load prefix', async () => {
    await withPage({}, async ({ page, fake }) => {
      fake.setDocument({ pages: [] });
      await fake.openFile('empty.pdf');
      await settle(page);
      assert.equal(await messageShown(page), 'PDFの読み込みに失敗しました: PDFにページがありません');
      assert.equal(fake.messagesOf('pdf-open-failed').length, 1);
    });
  });

  it('falls back to the metrics and a full render when the fitted image does not decode', async () => {
    await withPage({}, async (session) => {
      const { page, fake } = session;
      fake.failNext('/pdfium/page.fit.png', 200, 'not an image');
      await openDocument(session, [LETTER, LETTER]);
      assert.equal(await messageShown(page), null);
      assert.deepEqual(fake.requests.filter((r) => r.path.startsWith('/pdfium/')).map((r) => r.path),
        ['/pdfium/page.fit.png', '/pdfium/page.json', '/pdfium/page.png']);
      assert.deepEqual(await page.evaluate(() => [totalPages, pageTotal.textContent]), [2, '2']);
    });
  });
});

describe('answers for a file no longer shown', () => {
  const PORTRAIT = Array.from({ length: 3 }, () => LETTER);
  const LANDSCAPE = Array.from({ length: 7 }, () => [792, 612]);
  // Notes the size of every image drawn, with the file shown then.
  const noteDraws = (page) => page.evaluate(() => {
    window.__draws = [];
    const draw = window.drawPageBitmap;
    window.drawPageBitmap = (bitmap, ...rest) => {
      window.__draws.push({ file: currentFileName, w: bitmap.width, h: bitmap.height });
      return draw(bitmap, ...rest);
    };
  });
  const openPortrait = (session) => openDocument(session, PORTRAIT, 'portrait.pdf');
  // [what comes late, the route held back, how the first file gets there,
  //  what asks for the image held, how the second comes (a landscape
  //  document with 7 pages), its name]
  const CASES = [
    ['the first image of the file before', '/pdfium/page.fit.png', async () => {},
      ({ fake }) => fake.openFile('portrait.pdf'), (fake) => fake.openFile('landscape.pdf'), 'landscape.pdf'],
    ['a later image of the file before', '/pdfium/page.png', openPortrait,
      ({ page }) => page.click('#btnZoomIn'), (fake) => fake.openFile('landscape.pdf'), 'landscape.pdf'],
    ['an image of the document before its edit', '/pdfium/page.fit.png', openPortrait,
      ({ page }) => page.click('#btnNext'), (fake) => fake.run('velnoReloadPdf()'), 'portrait.pdf']
  ];
  for (const [what, route, before, ask, next, name] of CASES) {
    it(`drops ${what} that comes after the change, and shows the new document's page and count`, async () => {
      await withPage({}, async (session) => {
        const { page, fake } = session;
        fake.setDocument({ pages: PORTRAIT });
        await before(session);
        const release = fake.hold(route, { once: true });
        await ask(session);
        while (fake.heldCount(route) < 1) await page.waitForTimeout(10);
        await noteDraws(page);
        fake.setDocument({ pages: LANDSCAPE });
        await next(fake);
        await page.waitForFunction(() => pdfDoc && pdfCanvas.width > pdfCanvas.height);
        release();
        await settle(page);
        const state = await page.evaluate(() => ({
          totalPages, total: pageTotal.textContent, status: statusEl.textContent,
          landscape: pdfCanvas.width > pdfCanvas.height, draws: window.__draws
        }));
        assert.deepEqual({ ...state, draws: undefined },
          { totalPages: 7, total: '7', status: name, landscape: true, draws: undefined }, what);
        assert.deepEqual(state.draws.filter((d) => d.w < d.h), [], 'no image of the document before is drawn');
        await jumpTo(page, 7);
        const end = await viewerState(page);
        assert.equal(end.currentPage, 7, 'the new document pages to its end');
        assert.ok(end.backingW > end.backingH, 'and draws its pages at their size');
      });
    });
  }
});

describe('navigation', () => {
  // [name, start page, action, expected page, expect a new image]
  const cases = [
    ['previous on page 1', 1, (p) => p.click('#btnPrev'), 1, true],
    ['previous', 4, (p) => p.click('#btnPrev'), 3, true],
    ['next', 1, (p) => p.click('#btnNext'), 2, true],
    ['next on the last page', 10, (p) => p.click('#btnNext'), 10, true],
    ['field 4', 1, (p) => typePage(p, '4'), 4, true],
    ['field 99 beyond the end', 1, (p) => typePage(p, '99'), 10, true],
    ['field with blanks', 1, (p) => typePage(p, '  7 '), 7, true],
    ['field 0', 5, (p) => typePage(p, '0'), 5, false],
    ['field -1', 5, (p) => typePage(p, '-1'), 5, false],
    ['field text', 5, (p) => typePage(p, 'abc'), 5, false],
    ['field left by tab', 1, async (p) => { await p.fill('#pageInput', '6'); await p.keyboard.press('Tab'); }, 6, true]
  ];

  async function typePage(page, text) {
    await page.fill('#pageInput', text);
    await page.press('#pageInput', 'Enter');
  }

  it('moves by buttons and the page field', async () => {
    await withPage({}, async (session) => {
      const { page, fake } = session;
      await openDocument(session);
      for (const [name, start, action, expected, rerenders] of cases) {
        await showPage(session, start);
        await page.evaluate(() => setZoom(1.5));
        await settle(page);
        fake.clearRecords();
        await action(page);
        await settle(page);
        const state = await viewerState(page);
        assert.equal(state.currentPage, expected, name);
        assert.equal(state.field, String(expected), `${name}: field`);
        // A page not drawn yet is asked for fitted, the one shown by its size.
        const images = imagesAsked(fake);
        if (rerenders) {
          assert.equal(images.length, 1, `${name}: one new image`);
          assert.deepEqual(images[0], [expected === start ? '/pdfium/page.png' : '/pdfium/page.fit.png', String(expected)],
            `${name}: image page`);
          assert.equal(state.zoom, 1, `${name}: zoom reset`);
        } else {
          assert.equal(images.length, 0, `${name}: nothing drawn`);
          assert.equal(state.zoom, 1.5, `${name}: zoom kept`);
        }
      }
    });
  });

  it('turns pages with the wheel over the view area', async () => {
    // [name, start page, wheel events, expected page after each event]
    const wheelCases = [
      ['30 px three times', 1, [{ deltaY: 30 }, { deltaY: 30 }, { deltaY: 30 }], [1, 1, 2]],
      ['lines count 16 px', 1, [{ deltaY: 5, deltaMode: 1 }], [2]],
      ['a page back', 3, [{ deltaY: -1, deltaMode: 2 }], [2]],
      ['zero delta', 3, [{ deltaY: 0 }], [3]],
      ['back on page 1', 1, [{ deltaY: -120 }], [1]],
      // A notch as WebKitGTK gives it: 54 px, one 120-unit click of the wheel.
      ['a notch of 54 px', 1, [{ deltaY: 54, wheelDeltaY: -120 }], [2]],
      ['a notch back', 3, [{ deltaY: -54, wheelDeltaY: 120 }], [2]],
      ['a line', 1, [{ deltaY: 1, deltaMode: 1 }], [2]],
      // A touchpad's pixels, however they are counted, add up.
      ['54 px of a touchpad', 1, [{ deltaY: 54, wheelDeltaY: -65 }, { deltaY: 54, wheelDeltaY: -65 }], [1, 2]]
    ];
    await withPage({}, async (session) => {
      const { page } = session;
      await openDocument(session);
      for (const [name, start, events, pages] of wheelCases) {
        await showPage(session, start);
        await page.evaluate(() => { wheelPageDeltaAcc = 0; lastWheelPageAt = 0; });
        const seen = [];
        for (const init of events) {
          const prevented = await page.evaluate((init) => {
            const e = new WheelEvent('wheel', { bubbles: true, cancelable: true, ...init });
            pdfCanvas.dispatchEvent(e);
            return e.defaultPrevented;
          }, init);
          assert.equal(prevented, true, `${name}: browser scrolling suppressed`);
          seen.push(await page.evaluate(() => currentPage));
        }
        assert.deepEqual(seen, pages, name);
        await settle(page);
      }
    });
  });

  it('turns no further page within 90 ms of a turn, and ignores the wheel outside the view', async () => {
    await withPage({}, async (session) => {
      const { page } = session;
      await openDocument(session);
      const burst = await page.evaluate(() => {
        const wheel = (dy) => pdfCanvas.dispatchEvent(new WheelEvent('wheel', { bubbles: true, cancelable: true, deltaY: dy }));
        // The burst comes within one moment, however long a turn takes to post.
        const realNow = Date.now;
        const moment = realNow();
        Date.now = () => moment;
        try {
          wheel(100);
          const afterTurn = currentPage;
          wheel(100); wheel(100); wheel(100);
          return { afterTurn, afterBurst: currentPage, acc: wheelPageDeltaAcc };
        } finally {
          Date.now = realNow;
        }
      });
      assert.deepEqual(burst, { afterTurn: 2, afterBurst: 2, acc: 300 });
      await page.waitForTimeout(120);
      await page.evaluate(() => pdfCanvas.dispatchEvent(new WheelEvent('wheel', { bubbles: true, cancelable: true, deltaY: 1 })));
      assert.equal(await page.evaluate(() => currentPage), 3, 'the kept accumulator turns once the interval has passed');
      await settle(page);

      const outside = await page.evaluate(() => {
        const e = new WheelEvent('wheel', { bubbles: true, cancelable: true, deltaY: 500 });
        document.querySelector('.toolbar').dispatchEvent(e);
        return { prevented: e.defaultPrevented, page: currentPage };
      });
      assert.deepEqual(outside, { prevented: false, page: 3 });
    });
  });

  it('reports each new page once and takes pages set by the native side', async () => {
    await withPage({}, async (session) => {
      const { page, fake } = session;
      await fake.run('try { if (window.velnoSetCurrentPage) window.velnoSetCurrentPage(4); } catch(_){}');
      assert.deepEqual(pageChanges(fake), [], 'ignored without a file');
      await openDocument(session);
      await page.click('#btnNext');
      await settle(page);
      await page.click('#btnPrev');
      await settle(page);
      await page.click('#btnPrev');
      await settle(page);
      for (const [value, expected] of [[3.7, 3], ['"x"', 1], [-5, 1], [8, 8]]) {
        await fake.run(`try { if (window.velnoSetCurrentPage) window.velnoSetCurrentPage(${value}); } catch(_){}`);
        assert.deepEqual(await page.evaluate(() => [currentPage, pageInput.value]), [expected, String(expected)], `page ${value}`);
      }
      assert.deepEqual(pageChanges(fake), [1, 2, 1, 3, 1, 8]);
      fake.clearRecords();
      await fake.run('try { if (window.velnoReloadPdf) window.velnoReloadPdf(); } catch(_) {}');
      await settle(page);
      assert.equal(fake.requestsTo('/pdfium/page.fit.png')[0].query.page, '8');
    });
  });

  it('sends the folder and context-menu requests of the main window', async () => {
    await withPage({}, async (session) => {
      const { page, fake } = session;
      await page.click('#status');
      await openDocument(session);
      await page.click('#status');
      await page.click('#content', { button: 'right' });
      const asked = fake.messages.filter((m) => m.kind !== 'page-changed' && m.kind !== 'first-page-shown');
      assert.deepEqual(asked.map((m) => [m.kind, m.payload]),
        [['open-current-file-folder', {}], ['show-main-context-menu', {}]]);
    });
  });
});

describe('zoom', () => {
  it('stays between the fitted size and six times it', async () => {
    await withPage({}, async (session) => {
      const { page, fake } = session;
      await openDocument(session);
      assert.deepEqual(await page.evaluate(() => [btnZoomIn.disabled, btnZoomOut.disabled]), [false, true]);
      for (let i = 0; i < 16; i++) {
        await page.click('#btnZoomIn');
        await settle(page);
      }
      assert.equal(await page.evaluate(() => zoom), 6);
      assert.deepEqual(await page.evaluate(() => [btnZoomOut.disabled, content.style.cursor]), [false, 'grab']);
      fake.clearRecords();
      await page.evaluate(() => setZoom(7));
      await settle(page);
      assert.equal(fake.requestsTo('/pdfium/page.png').length, 0, 'no render at the limit');

      await page.click('#btnZoomOut');
      await settle(page);
      assert.deepEqual(await page.evaluate(() => [zoom, content.scrollLeft, content.scrollTop, btnZoomOut.disabled, content.style.cursor]),
        [1, 0, 0, true, '']);
      fake.clearRecords();
      for (const factor of [0.5, 'x', 1.00005]) await page.evaluate((f) => setZoom(f), factor);
      await settle(page);
      assert.equal(await page.evaluate(() => zoom), 1);
      assert.equal(fake.requestsTo('/pdfium/page.png').length, 0, 'nothing below the fitted size');
    });
  });

  it('draws every zoom step up to the maximum within the pixel budget, at device pixel ratio 1 and 2', async () => {
    for (const ratio of [1, 2]) {
      await withPage({ deviceScaleFactor: ratio }, async (session) => {
        const { page, fake } = session;
        await openDocument(session);
        let overBudget = 0;
        for (let step = 1; step <= 13; step++) {
          await page.click('#btnZoomIn');
          await settle(page);
          assert.equal(await messageShown(page), null, `no error at step ${step}, ratio ${ratio}`);
          const state = await page.evaluate(() => ({
            zoom, cssW: parseFloat(pdfCanvas.style.width), cssH: parseFloat(pdfCanvas.style.height),
            backingW: pdfCanvas.width, backingH: pdfCanvas.height
          }));
          const req = lastPng(fake);
          const [w, h] = [Number(req.query.w), Number(req.query.h)];
          assert.ok(w * h <= PIXEL_BUDGET, `${w}x${h} asked at step ${step}, ratio ${ratio}`);
          assert.deepEqual([state.backingW, state.backingH], [w, h]);
          const exact = [Math.ceil(state.cssW * ratio), Math.ceil(state.cssH * ratio)];
          if (exact[0] * exact[1] <= PIXEL_BUDGET) {
            assert.deepEqual([w, h], exact, `the exact size within the budget at step ${step}`);
          } else {
            overBudget++;
            // The largest image within the budget, with the page's aspect, at the same CSS size.
            assert.ok(w * h > PIXEL_BUDGET * 0.999, `${w}x${h} uses the budget`);
            assert.ok(Math.abs(w / h - state.cssW / state.cssH) < 0.001, `${w}x${h} keeps the aspect`);
          }
          if (step === 13) assert.equal(state.zoom, 6);
        }
        assert.equal(overBudget > 0, ratio === 2, `steps past the budget at ratio ${ratio}: ${overBudget}`);
      });
    }
  });

  it('shows the image it asked for pixel for pixel, fitted and zoomed, at device pixel ratio 1 and 2', async () => {
    // Each pixel of the images served says where in its image it lies.
    const patterned = (fake) => { fake.pageImage = (_page, w, h) => patternPng(w, h); };
    for (const ratio of [1, 2]) {
      await withPage({ deviceScaleFactor: ratio, setup: patterned }, async (session) => {
        const { page, fake } = session;
        await openDocument(session);
        let steps = 0;
        for (const want of [0, 2, 5]) {
          for (; steps < want; steps++) {
            await page.click('#btnZoomIn');
            await settle(page);
          }
          const image = fake.requests.filter((r) => /^\/pdfium\/page(\.fit)?\.png$/.test(r.path)).at(-1);
          const drawn = await page.evaluate(() => {
            const c = pdfCanvas.getBoundingClientRect();
            const v = content.getBoundingClientRect();
            return {
              left: c.left, top: c.top, width: c.width, height: c.height, backingW: pdfCanvas.width, backingH: pdfCanvas.height,
              // The part of the canvas the view shows, in whole CSS pixels.
              x0: Math.ceil(Math.max(c.left, v.left)), y0: Math.ceil(Math.max(c.top, v.top)),
              x1: Math.floor(Math.min(c.right, v.left + content.clientWidth)),
              y1: Math.floor(Math.min(c.bottom, v.top + content.clientHeight))
            };
          });
          const where = `ratio ${ratio}, ${want} zoom steps`;
          assert.deepEqual([drawn.backingW, drawn.backingH], [drawn.width * ratio, drawn.height * ratio],
            `${where}: the canvas has a pixel for each device pixel it covers`);
          if (image.path === '/pdfium/page.png') {
            assert.deepEqual([Number(image.query.w), Number(image.query.h)], [drawn.backingW, drawn.backingH], where);
          }
          const shot = readPng(await page.screenshot({
            clip: { x: drawn.x0, y: drawn.y0, width: drawn.x1 - drawn.x0, height: drawn.y1 - drawn.y0 }, scale: 'device'
          }));
          // Where the screen's first pixel lies in the image: the place the
          // layout gives it, give or take the device pixel it is snapped to.
          const [r, g, b] = shot.at(0, 0);
          const [x, y] = [(b >> 4) << 8 | r, (b & 15) << 8 | g];
          assert.ok(Math.abs(x - (drawn.x0 - drawn.left) * ratio) <= 1 && Math.abs(y - (drawn.y0 - drawn.top) * ratio) <= 1,
            `${where}: the screen's first pixel shows the image's pixel ${x},${y}`);
          let wrong = 0;
          let firstWrong = null;
          for (let sy = 0; sy < shot.height; sy++) {
            for (let sx = 0; sx < shot.width; sx++) {
              const expected = patternColour(x + sx, y + sy);
              const got = shot.at(sx, sy);
              if (got[0] !== expected[0] || got[1] !== expected[1] || got[2] !== expected[2]) {
                wrong++;
                if (!firstWrong) firstWrong = { sx, sy, got, expected };
              }
            }
          }
          assert.equal(wrong, 0, `${where}: ${shot.width}x${shot.height} device pixels shown, the first that is not the image's: ${JSON.stringify(firstWrong)}`);
        }
      });
    }
  });

  it('zooms by keys and by Ctrl with the wheel', async () => {
    await withPage({}, async (session) => {
      const { page } = session;
      await openDocument(session);
      const zoomAfter = async (action) => { await action(); await settle(page); return page.evaluate(() => Math.round(zoom * 10000) / 10000); };
      assert.equal(await zoomAfter(() => page.keyboard.press('Control+=')), 1.15);
      assert.equal(await zoomAfter(() => page.keyboard.press('Control++')), 1.3225);
      assert.equal(await zoomAfter(() => page.evaluate(() => pdfCanvas.dispatchEvent(
        new WheelEvent('wheel', { bubbles: true, cancelable: true, deltaY: 100, ctrlKey: true })))), 1.15);
      assert.equal(await zoomAfter(() => page.evaluate(() => pdfCanvas.dispatchEvent(
        new WheelEvent('wheel', { bubbles: true, cancelable: true, deltaY: -100, ctrlKey: true })))), 1.3225);
      assert.equal(await zoomAfter(() => page.keyboard.press('Control+0')), 1);
      await zoomAfter(() => page.keyboard.press('Control+='));
      assert.equal(await zoomAfter(() => page.keyboard.press('Control+-')), 1);
      assert.equal(await page.evaluate(() => currentPage), 1, 'Ctrl with the wheel turns no page');
    });
  });

  it('keeps the view centre on the same point of the page', async () => {
    await withPage({}, async (session) => {
      const { page } = session;
      await openDocument(session);
      const centre = () => page.evaluate(() => ({
        x: (content.scrollLeft + content.clientWidth / 2) / content.scrollWidth,
        y: (content.scrollTop + content.clientHeight / 2) / content.scrollHeight
      }));
      await page.click('#btnZoomIn');
      await settle(page);
      let c = await centre();
      assert.ok(Math.abs(c.x - 0.5) < 0.01 && Math.abs(c.y - 0.5) < 0.01, `centre after the first step: ${JSON.stringify(c)}`);
      await page.evaluate(() => setZoom(3));
      await settle(page);
      await page.evaluate(() => { content.scrollLeft = content.scrollWidth * 0.2; content.scrollTop = content.scrollHeight * 0.6; });
      const before = await centre();
      await page.click('#btnZoomIn');
      await settle(page);
      c = await centre();
      assert.ok(Math.abs(c.x - before.x) < 0.01 && Math.abs(c.y - before.y) < 0.01,
        `centre ${JSON.stringify(c)} against ${JSON.stringify(before)}`);
    });
  });

  it('pans a zoomed page by dragging', async () => {
    await withPage({}, async (session) => {
      const { page } = session;
      await openDocument(session);
      await page.evaluate(() => setZoom(3));
      await settle(page);
      const start = await page.evaluate(() => [content.scrollLeft, content.scrollTop]);
      await page.mouse.move(500, 400);
      await page.mouse.down();
      assert.equal(await page.evaluate(() => content.style.cursor), 'grabbing');
      await page.mouse.move(450, 330);
      await page.mouse.up();
      const end = await page.evaluate(() => [content.scrollLeft, content.scrollTop, content.style.cursor]);
      assert.deepEqual(end, [start[0] + 50, start[1] + 70, 'grab']);
    });
  });
});

describe('one render at a time', () => {
  it('collapses requests made during a render into one update with the latest page and zoom', async () => {
    await withPage({}, async (session) => {
      const { page, fake } = session;
      await openDocument(session);
      const fitted = await viewerState(page);
      const release = fake.hold('/pdfium/page.fit.png');
      await page.click('#btnNext');
      await page.waitForFunction(() => rendering);
      while (fake.heldCount('/pdfium/page.fit.png') < 1) await page.waitForTimeout(10);
      await page.click('#btnNext');
      await page.click('#btnNext');
      await page.evaluate(() => setZoom(1.15));
      await page.waitForTimeout(50);
      // (After the first image.)
      assert.equal(imagesAsked(fake).length, 2, 'nothing more fetched during the render');
      assert.deepEqual(pageChanges(fake), [1, 2]);
      release();
      await settle(page);
      assert.deepEqual(imagesAsked(fake).slice(1), [['/pdfium/page.fit.png', '2'], ['/pdfium/page.png', '4']]);
      assert.ok(Number(lastPng(fake).query.w) > fitted.backingW, 'the follow-up carries the zoom');
      assert.deepEqual(pageChanges(fake), [1, 2, 4]);
      assert.equal((await viewerState(page)).currentPage, 4);
    });
  });

  it('files a page\'s size under the page asked for when the page moves while it is on its way', async () => {
    await withPage({}, async (session) => {
      const { page, fake } = session;
      const pages = [LETTER, [842, 595], LETTER, [300, 900]];
      await openDocument(session, pages);
      const release = fake.hold('/pdfium/page.fit.png');
      await page.click('#btnNext');
      while (fake.heldCount('/pdfium/page.fit.png') < 1) await page.waitForTimeout(10);
      await page.click('#btnNext');
      await page.click('#btnNext');
      release();
      await settle(page);
      const sizes = await page.evaluate(() => Array.from(pageInfoCache.entries(),
        ([n, info]) => [n, info.width_pt, info.height_pt]).sort((a, b) => a[0] - b[0]));
      assert.deepEqual(sizes, [[1, ...pages[0]], [2, ...pages[1]], [4, ...pages[3]]]);
      assert.deepEqual(imagesAsked(fake).slice(1), [['/pdfium/page.fit.png', '2'], ['/pdfium/page.fit.png', '4']]);
      const last = await viewerState(page);
      assert.ok(last.backingH > 2 * last.backingW, 'page 4 is drawn at its own tall shape');
    });
  });

  it('draws the current page when a first image of an earlier page comes last', async () => {
    await withPage({}, async (session) => {
      const { page, fake } = session;
      fake.setDocument({ pages: [LETTER, [842, 595]] });
      const firstHeld = fake.hold('/pdfium/page.fit.png');
      await fake.openFile('doc.pdf');
      while (fake.heldCount('/pdfium/page.fit.png') < 1) await page.waitForTimeout(10);
      // The print window's start: another page chosen before any image came.
      const secondHeld = fake.hold('/pdfium/page.fit.png');
      await page.evaluate(() => { currentPage = 2; updateEmbed(); });
      while (fake.heldCount('/pdfium/page.fit.png') < 1) await page.waitForTimeout(10);
      secondHeld();
      await page.waitForFunction(() => pdfCanvas.width > pdfCanvas.height);
      firstHeld();
      // The late first image is drawn, then the current page again (kept as
      // it was drawn): wait for the late image, as the view looks settled
      // until it comes.
      await page.waitForFunction(() => window.firstRendersRunning === 0);
      await settle(page);
      assert.deepEqual(fake.requestsTo('/pdfium/page.fit.png').map((r) => r.query.page), ['1', '2']);
      const view = await viewerState(page);
      assert.equal(view.currentPage, 2);
      assert.ok(view.backingW > view.backingH, 'page 2, not page 1, is on view');
    });
  });

  it('keeps the page on screen through a resize event that leaves the view as it was, and draws it anew for one that does not', async () => {
    await withPage({}, async (session) => {
      const { page, fake } = session;
      await openDocument(session);
      // WebKitGTK sends such an event as the window first shows.
      await page.evaluate(() => window.dispatchEvent(new Event('resize')));
      await settle(page);
      assert.equal(fake.requestsTo('/pdfium/page.png').length, 0, 'the first image stays');
      await page.setViewportSize({ width: 700, height: 500 });
      await page.waitForFunction(() => !rendering && pdfCanvas.height < 500);
      await settle(page);
      const images = fake.requestsTo('/pdfium/page.png');
      assert.equal(images.length, 1);
      assert.ok(Number(images[0].query.h) < Number(fake.requestsTo('/pdfium/page.fit.png')[0].query.vh));
    });
  });

  it('draws once more after a render when the window was resized during it', async () => {
    await withPage({}, async (session) => {
      const { page, fake } = session;
      await openDocument(session);
      const before = await viewerState(page);
      const release = fake.hold('/pdfium/page.fit.png');
      await page.click('#btnNext');
      while (fake.heldCount('/pdfium/page.fit.png') < 1) await page.waitForTimeout(10);
      await page.setViewportSize({ width: 700, height: 500 });
      await page.waitForTimeout(50);
      release();
      await settle(page);
      assert.deepEqual(imagesAsked(fake).slice(-2), [['/pdfium/page.fit.png', '2'], ['/pdfium/page.png', '2']]);
      const again = lastPng(fake).query;
      assert.ok(Number(again.h) < before.backingH, 'the second image fits the smaller window');
      assert.equal((await viewerState(page)).backingH, Number(again.h));
    });
  });
});

describe('the first page on screen', () => {
  // Counts the frames the page renders, and notes the frame in which the
  // canvas was first drawn and the frame of each message posted.
  const frameProbe = () => {
    window.framesRendered = 0;
    const count = () => { window.framesRendered++; requestAnimationFrame(count); };
    requestAnimationFrame(count);
    const draw = CanvasRenderingContext2D.prototype.drawImage;
    CanvasRenderingContext2D.prototype.drawImage = function (...args) {
      if (window.firstDrawnAt == null) window.firstDrawnAt = window.framesRendered;
      return draw.apply(this, args);
    };
    window.postedAt = [];
    const post = window.ipc.postMessage;
    window.ipc.postMessage = (s) => {
      window.postedAt.push([JSON.parse(s).kind, window.framesRendered]);
      post(s);
    };
  };
  const told = (fake) => fake.messagesOf('first-page-shown').map((m) => m.payload);
  const toldAt = (page) => page.evaluate(() => postedAt.filter(([kind]) => kind === 'first-page-shown').map(([, at]) => at));

  it('says so once, in a frame after the one that painted the first page', async () => {
    await withPage({ setup: oneLetter, applyFile: 'doc.pdf', initScript: frameProbe }, async ({ page, fake }) => {
      await page.waitForFunction(() => postedAt.some(([kind]) => kind === 'first-page-shown'));
      assert.deepEqual(told(fake), [{ dark: false }]);
      const drawnAt = await page.evaluate(() => firstDrawnAt);
      const [at] = await toldAt(page);
      assert.ok(at >= drawnAt + 2, `drawn in frame ${drawnAt}, told in frame ${at}`);
      await page.click('#btnNext');
      await settle(page);
      assert.equal(told(fake).length, 1, 'a later page is not the first');
    });
  });

  it('says so when the first load fails, and without a file, with its colour scheme', async () => {
    const failing = (fake) => { oneLetter(fake); fake.failNext('/pdfium/page.fit.png', 500, 'broken'); };
    await withPage({ setup: failing, applyFile: 'doc.pdf', initScript: frameProbe }, async ({ page, fake }) => {
      await page.waitForFunction(() => postedAt.some(([kind]) => kind === 'first-page-shown'));
      assert.equal(await messageShown(page), 'broken');
      assert.deepEqual(told(fake), [{ dark: false }]);
    });
    await withPage({ colorScheme: 'dark', initScript: frameProbe }, async ({ page, fake }) => {
      await page.waitForFunction(() => postedAt.some(([kind]) => kind === 'first-page-shown'));
      assert.deepEqual(told(fake), [{ dark: true }]);
    });
    await withPage({ theme: 'dark', setup: oneLetter, applyFile: 'doc.pdf', initScript: frameProbe }, async ({ page, fake }) => {
      await page.waitForFunction(() => postedAt.some(([kind]) => kind === 'first-page-shown'));
      assert.deepEqual(told(fake), [{ dark: true }]);
    });
  });
});
