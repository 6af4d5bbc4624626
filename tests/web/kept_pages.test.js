'use strict';
// The pages beside the one shown, drawn ahead once it is drawn and the page
// is idle, kept decoded for the view, and dropped when what they were drawn
// for changes.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launchBrowser, withPage: withBrowserPage, settle } = require('./fake_native.js');

const LETTER = [612, 792];
const tenPages = () => Array.from({ length: 10 }, () => LETTER);

let browser;
before(async () => { browser = await launchBrowser(); });
// The fake answers the pages drawn ahead.
const withPage = (options, body) => withBrowserPage(browser, {
  ...options, setup: (fake) => { fake.answerAhead = true; }
}, body);
after(async () => { await browser.close(); });

// Waits until nothing is drawn ahead any more, and the pages kept are `pages`.
async function keptSettle(page, pages) {
  await settle(page);
  await page.waitForFunction((want) => drawAheadIdle() && keptPageNumbers().join(',') === want.join(','), pages);
}

async function openTen({ page, fake }) {
  fake.setDocument({ pages: tenPages() });
  await fake.openFile('doc.pdf');
  await keptSettle(page, [1, 2]);
}

async function typePage(page, n) {
  await page.fill('#pageInput', String(n));
  await page.press('#pageInput', 'Enter');
  await settle(page);
}

const imageRequests = (requests) => requests.filter((r) => /^\/pdfium\/page(\.fit)?\.png$/.test(r.path));
const shownPage = (page) => page.evaluate(() => ({ currentPage, w: pdfCanvas.width, h: pdfCanvas.height }));

describe('drawing ahead', () => {
  it('asks for the next page, then the one before, once the page shown is drawn and the page is idle', async () => {
    await withPage({}, async (session) => {
      const { page, fake } = session;
      await openTen(session);
      const first = await page.evaluate(() => ({ w: pdfCanvas.width, h: pdfCanvas.height }));
      fake.clearRecords();
      // The page shown is still on its way: nothing is drawn ahead meanwhile.
      const release = fake.hold('/pdfium/page.fit.png');
      await page.fill('#pageInput', '5');
      await page.press('#pageInput', 'Enter');
      while (fake.heldCount('/pdfium/page.fit.png') < 1) await page.waitForTimeout(10);
      await page.waitForTimeout(150);
      assert.deepEqual(fake.pagesAhead(), [], 'nothing ahead while the page shown is on its way');
      release();
      await keptSettle(page, [4, 5, 6]);
      assert.deepEqual(fake.pagesAhead().map(([n]) => n), [6, 4]);
      // For the view shown: each asked fitted to it, as the page shown was,
      // and drawn at its size.
      const view = await page.evaluate(() => ({ w: content.clientWidth - 36, h: content.clientHeight - 36 }));
      const fitted = (r) => [r.path, Number(r.query.vw), Number(r.query.vh), r.query.zoom, r.query.dpr];
      const shown = fake.requests.filter((r) => r.path.startsWith('/pdfium/'));
      assert.deepEqual(shown.map((r) => r.query.page), ['5'], 'page 5 in one request');
      for (const r of [...shown, ...fake.aheadRequests]) {
        assert.deepEqual(fitted(r), ['/pdfium/page.fit.png', view.w, view.h, '1', '1'], `page ${r.query.page}`);
      }
      const drawn = await page.evaluate(() => ({ w: pdfCanvas.width, h: pdfCanvas.height }));
      assert.deepEqual(drawn, first, 'page 5 drawn at the size of page 1, a page of the same size');
      await page.click('#btnNext');
      await keptSettle(page, [5, 6, 7]);
      assert.deepEqual(await page.evaluate(() => ({ w: pdfCanvas.width, h: pdfCanvas.height })), drawn);
    });
  });

  it('turns to a kept page by painting it, asking nothing more for it', async () => {
    await withPage({}, async (session) => {
      const { page, fake } = session;
      await openTen(session);
      const drawn = await shownPage(page);
      for (const [how, turn, to, kept] of [
        ['Next', () => page.click('#btnNext'), 2, [1, 2, 3]],
        ['Next again', () => page.click('#btnNext'), 3, [2, 3, 4]],
        ['Previous', () => page.click('#btnPrev'), 2, [1, 2, 3]],
        ['a typed page', () => typePage(page, 3), 3, [2, 3, 4]]
      ]) {
        fake.clearRecords();
        await turn();
        await keptSettle(page, kept);
        assert.deepEqual(await shownPage(page), { ...drawn, currentPage: to }, how);
        assert.deepEqual(imageRequests(fake.requests), [], `${how}: page ${to} was not asked for`);
        assert.ok(!fake.pagesAhead().some(([n]) => n === to), `${how}: nor drawn ahead again`);
      }
    });
  });

  it('waits for a page being drawn ahead when the turn to it comes first, asking for it once', async () => {
    await withPage({}, async (session) => {
      const { page, fake } = session;
      fake.setDocument({ pages: tenPages() });
      const release = fake.hold('ahead:/pdfium/page.fit.png');
      await fake.openFile('doc.pdf');
      await settle(page);
      while (fake.heldCount('ahead:/pdfium/page.fit.png') < 1) await page.waitForTimeout(10);
      await page.click('#btnNext');
      await page.waitForTimeout(100);
      release();
      await keptSettle(page, [1, 2, 3]);
      assert.equal((await shownPage(page)).currentPage, 2);
      assert.deepEqual(fake.pagesAhead().map(([n]) => n), [2, 3]);
      assert.deepEqual(imageRequests(fake.requests).map((r) => r.query.page), ['1'], 'page 2 asked for once, ahead');
    });
  });

  it('draws nothing ahead in the print window', async () => {
    await withPage({ query: '?printWindow=1' }, async ({ page, fake }) => {
      fake.setDocument({ pages: tenPages() });
      await fake.openFile('doc.pdf');
      await settle(page);
      await page.waitForTimeout(300);
      assert.deepEqual(fake.pagesAhead(), []);
    });
  });

  // Each change, made with page 1 shown and page 2 kept; afterwards a turn to
  // page 2 must show it as drawn for what holds now, not what was kept.
  const drops = [
    ['a new file', ({ fake }) => fake.openFile('doc.pdf')],
    ['an edit of the document (a rotation, a deletion)', ({ fake }) =>
      fake.run('try { if (window.velnoReloadPdf) window.velnoReloadPdf(); } catch(_){}')],
    ['a zoom in and back to the fit', async ({ page }) => {
      await page.click('#btnZoomIn');
      await settle(page);
      await page.click('#btnZoomOut');
    }],
    ['a view of another size', ({ page }) => page.setViewportSize({ width: 900, height: 700 })]
  ];
  for (const [change, make] of drops) {
    it(`drops what was kept on ${change}`, async () => {
      await withPage({}, async (session) => {
        const { page, fake } = session;
        await openTen(session);
        // Page 2 is still the one drawn before the change when it is kept.
        const oldAhead = fake.aheadRequests.slice();
        await page.evaluate(() => { window.keptBefore = keptPages.get(2).bitmap; });
        fake.clearRecords();
        await make(session);
        await settle(page);
        assert.equal(await page.evaluate(() => [...keptPages.values()].some((e) => e.bitmap === window.keptBefore)),
          false, 'the image kept before is no longer kept');
        await page.click('#btnNext');
        await keptSettle(page, [1, 2, 3]);
        const asked = [...fake.aheadRequests, ...fake.requests].filter((r) =>
          /^\/pdfium\/page(\.fit)?\.png$/.test(r.path) && r.query.page === '2');
        assert.equal(asked.length, 1, 'page 2 asked for again, once');
        const view = await page.evaluate(() => ({ w: content.clientWidth - 36, h: content.clientHeight - 36 }));
        if (asked[0].path === '/pdfium/page.fit.png') {
          assert.deepEqual([Number(asked[0].query.vw), Number(asked[0].query.vh), asked[0].query.zoom],
            [view.w, view.h, '1']);
        }
        assert.ok(oldAhead.length > 0);
      });
    });
  }
});
