'use strict';
// The fragments the page fetches after its first page: every function the
// native side calls there from the start, calls made before they have come,
// clicks on their buttons, their language and theme, the print window's start
// and a fragment that fails to come at first.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { launchBrowser, withPage: withBrowserPage, settle, LATER_FRAGMENT_DIR } = require('./fake_native.js');
const { A4_600, FakePrinting, startPrintWindow } = require('./fake_print.js');

let browser;
before(async () => { browser = await launchBrowser(); });
const withPage = (options, body) => withBrowserPage(browser, options, body);
after(async () => { await browser.close(); });

// Every page function the native side calls: its scripts (for its menu
// commands, dialogs and jobs) test for the function, and drop the call or show
// an error where there is none.
function nativeEntryPoints() {
  const source = fs.readFileSync(path.join(__dirname, '..', '..', 'src', 'app', 'page_scripts.cpp'), 'utf8');
  return [...new Set([...source.matchAll(/window\.([A-Za-z_]\w*)\s*\(/g)].map((m) => m[1]))].sort();
}

// The first fragment in the list: holding it holds every later one, as they
// run in the list's order.
const FIRST = '/fragments/text_layer.html';

// Serves each fragment with a script after its own that records every call of
// the fragment's velno* functions in window.__ran, then makes the call.
function recordCalls(fake) {
  fake.addRoute(/^\/fragments\/[a-z0-9_]+\.html$/, (req, res, route) => {
    const name = path.basename(route, '.html');
    const recorder = `<script>
      window.__ran = window.__ran || [];
      for (const fn of new Map(LATER_FRAGMENTS).get(${JSON.stringify(name)})) {
        const real = window[fn];
        window[fn] = (...args) => { window.__ran.push([fn, ...args]); return real(...args); };
      }
    </script>`;
    const file = fs.readFileSync(path.join(LATER_FRAGMENT_DIR, name + '.html'), 'utf8');
    fake.send(res, 200, 'text/html; charset=utf-8', file + recorder);
  });
}

const fragmentsLoaded = (page) => page.waitForFunction(() => laterFragmentsLoaded());

// Resolves once test() holds, tried every 20 ms (the test's own time limit
// ends a wait for what never comes).
async function until(test) {
  while (!test()) await new Promise((resolve) => setTimeout(resolve, 20));
}

// In the page from its start: counts the frames, and marks the frame and the
// time of the page's first drawing on its canvas and of each fetch.
function markFramesDrawsAndFetches() {
  window.__frames = 0;
  window.__fetches = [];
  const tick = () => { window.__frames++; requestAnimationFrame(tick); };
  requestAnimationFrame(tick);
  const drawImage = CanvasRenderingContext2D.prototype.drawImage;
  CanvasRenderingContext2D.prototype.drawImage = function (...args) {
    if (this.canvas.id === 'pdfCanvas' && window.__drawn == null) {
      window.__drawn = { frame: window.__frames, at: performance.now() };
    }
    return drawImage.apply(this, args);
  };
  const fetchFirst = window.fetch;
  window.fetch = (url, ...rest) => {
    window.__fetches.push({ path: new URL(String(url), location.href).pathname, frame: window.__frames, at: performance.now() });
    return fetchFirst(url, ...rest);
  };
}

// Resolves in the page once its timers of a second after its load event have
// run, and the two frames and the idle time after them (as much as the page
// waits for what it draws to be on screen) have passed.
function pastTheSecondAfterLoad() {
  return new Promise((resolve) => {
    const afterFrames = () => requestAnimationFrame(() => requestAnimationFrame(() => requestIdleCallback(resolve)));
    // A timer set later, for as long, runs after the page's.
    const wait = () => setTimeout(afterFrames, 1000);
    if (document.readyState === 'complete') wait();
    else window.addEventListener('load', wait);
  });
}

// The later requests: the fragments and PDF.js.
const isLater = (path) => path.startsWith('/fragments/') || path === '/pdfjs/pdf.js';

// The console errors of the page from now on (a kept call that fails is one).
function consoleErrors(page) {
  const errors = [];
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  return errors;
}

describe('later fragments', () => {
  it('keep every call of their velno functions, the native side\'s among them, until they have come, then make each once, in order', async () => {
    let release;
    const setup = (fake) => { release = fake.hold(FIRST); recordCalls(fake); };
    await withPage({ laterFragments: false, setup }, async ({ page, fake }) => {
      const errors = consoleErrors(page);
      const before = await page.evaluate(() => ({
        functions: LATER_FRAGMENTS.flatMap(([, fns]) => fns),
        standIns: LATER_FRAGMENTS.flatMap(([, fns]) => fns).filter((fn) => window[fn].laterStandIn).length,
        markup: ['searchPanel', 'dlgAbout', 'dlgExportImages', 'dlgPrint', 'mergeViewParts']
          .filter((id) => document.getElementById(id)).length,
        loaded: laterFragmentsLoaded()
      }));
      assert.ok(before.functions.length >= 20, before.functions.join(' '));
      assert.equal(before.standIns, before.functions.length, 'every velno function stands in from the start');
      assert.equal(before.markup, 0, 'no later markup in the page sent at start');
      assert.equal(before.loaded, false);
      const native = nativeEntryPoints();
      assert.ok(native.length >= 25, native.join(' '));
      assert.deepEqual(await page.evaluate((names) => names.filter((fn) => typeof window[fn] !== 'function'), native),
        [], 'every function the native side calls is there before the later fragments have come');
      assert.ok(native.filter((fn) => before.functions.includes(fn)).length >= 20, 'the later ones are called below');

      // Each function once, by name, so the fragments' calls interleave; each
      // call with an argument of its own, as the native side calls them.
      const calls = [...before.functions].sort().map((fn, i) => [fn, { call: i }]);
      for (const [fn, arg] of calls) {
        await fake.run(`try { if (window.${fn}) window.${fn}(${JSON.stringify(arg)}); } catch(_){}`);
      }
      assert.equal(await page.evaluate(() => window.__ran), undefined, 'nothing ran while the fragments are held');
      await until(() => fake.heldCount(FIRST) > 0);

      release();
      await fragmentsLoaded(page);
      assert.deepEqual(await page.evaluate(() => window.__ran), calls);
      assert.deepEqual(errors.filter((e) => e.startsWith('[fragments]')), []);
      assert.equal(await page.evaluate(() => document.querySelectorAll('#dlgAbout').length), 1);
    });
  });

  it('come after the first page, in the language and theme of the moment, with a toolbar click made before', async () => {
    let release;
    const setup = (fake) => { release = fake.hold(FIRST); };
    await withPage({ laterFragments: false, applyFile: 'doc.pdf', setup }, async ({ page, fake }) => {
      const errors = consoleErrors(page);
      await settle(page);
      assert.ok(await page.evaluate(() => pdfDoc !== null && pdfCanvas.width > 1), 'the first page is drawn');
      // They are asked for once the page is on screen, a few frames after it is drawn.
      await until(() => fake.heldCount(FIRST) > 0);
      const paths = fake.requests.map((r) => r.path);
      assert.ok(paths.indexOf('/pdfium/page.fit.png') < paths.indexOf(FIRST), paths.join(' '));

      await fake.run("window.velnoSetLocale('en'); applyTheme('dark');");
      await page.click('#btnRotateRight');
      await fake.run(`if (window.velnoShowAboutDialog) { window.velnoShowAboutDialog(${JSON.stringify({ version: '0.6.6', pdfiumLicense: 'BSD' })}); }`);
      assert.equal(fake.messagesOf('rotate').length, 0);

      release();
      await page.waitForFunction(() => document.getElementById('dlgAbout') && dlgAbout.open);
      const state = await page.evaluate(() => ({
        title: aboutTitle.textContent,
        version: aboutVersion.textContent,
        copy: btnCopyPdfiumLicense.textContent,
        searchPanel: getComputedStyle(searchPanel).backgroundColor
      }));
      assert.deepEqual(state, { title: 'Version Information', version: '0.6.6', copy: 'Copy', searchPanel: 'rgb(43, 43, 43)' });
      assert.deepEqual(fake.messagesOf('rotate').map((m) => m.payload),
        [{ scope: 'current', currentPage: 1, direction: 'right', degrees: 90 }], 'the click acts once');
      assert.deepEqual(errors, []);
    });
  });

  it('are asked for only once the first page is on screen: after the frame that paints it and the next, also when it comes more than a second after the page loaded', async () => {
    let release;
    const setup = (fake) => { release = fake.hold('/pdfium/page.fit.png'); };
    const options = { laterFragments: false, applyFile: 'doc.pdf', setup, initScript: markFramesDrawsAndFetches };
    await withPage(options, async ({ page, fake }) => {
      await until(() => fake.heldCount('/pdfium/page.fit.png') === 1);
      await page.evaluate(pastTheSecondAfterLoad);
      const early = await page.evaluate(() => window.__fetches.map((f) => f.path));
      assert.deepEqual(early.filter(isLater), [], 'nothing later is asked for while the first image is on its way');
      assert.deepEqual(fake.requests.map((r) => r.path).filter(isLater), []);

      release();
      await page.waitForFunction(() => laterFragmentsLoaded() && window.pdfjsLib);
      const { drawn, fetches } = await page.evaluate(() => ({ drawn: window.__drawn, fetches: window.__fetches }));
      assert.equal(typeof drawn.frame, 'number');
      const first = fetches.find((f) => isLater(f.path));
      assert.equal(first.path, FIRST);
      const paths = fake.requests.map((r) => r.path);
      assert.ok(paths.indexOf(FIRST) < paths.indexOf('/pdfjs/pdf.js'), paths.join(' '));
      // Two frames after the one that drew the page, or, where frames do not
      // come (a loaded machine may hold them that long), a second after it.
      assert.ok(first.frame >= drawn.frame + 2 || first.at - drawn.at >= 999,
        `drawn before frame ${drawn.frame + 1} at ${drawn.at} ms, the fragments asked for in frame ${first.frame} at ${first.at} ms`);
    });
  });

  it('start the print window from its start call made before they came', async () => {
    let release;
    const options = {
      query: '?printWindow=1', viewport: { width: 1100, height: 600 }, laterFragments: false,
      setup: (fake) => { release = fake.hold(FIRST); }
    };
    await withPage(options, async ({ page, fake }) => {
      const errors = consoleErrors(page);
      fake.setDocument({ pages: [[595, 842], [595, 842]] });
      new FakePrinting(fake, { printers: { Office: { devmode: 'AAAA', paperCaps: A4_600 } } });
      await startPrintWindow(fake, { mode: 'color', currentPage: 2 });
      await page.waitForFunction(() => pdfDoc !== null);
      assert.equal(await page.evaluate(() => document.getElementById('dlgPrint')), null);

      release();
      await page.waitForFunction(() => document.getElementById('dlgPrint') && dlgPrint.open &&
        selPrinter.value === 'Office' && printPreviewCanvas.width > 1);
      assert.deepEqual(await page.evaluate(() => [printFrom.value, printTo.value, printModeLabel.textContent]),
        ['2', '2', 'カラー印刷']);
      assert.equal(fake.messagesOf('printers-request').length, 1);
      assert.deepEqual(errors, []);
    });
  });

  it('are asked for again when one fails to come, telling its answer, and the calls kept meanwhile are made', async () => {
    // [the failed answer's body, what the page tells of it]
    const cases = [['broken', 'dialogs: broken'], ['', 'dialogs: HTTP 500']];
    for (const [body, told] of cases) {
      let release;
      const setup = (fake) => {
        release = fake.hold('/fragments/dialogs.html');
        fake.failNext('/fragments/dialogs.html', 500, body);
      };
      await withPage({ laterFragments: false, setup }, async ({ page, fake }) => {
        const errors = consoleErrors(page);
        await page.waitForFunction(() => laterFragments.get('text_layer').loaded);
        await fake.run(`window.velnoShowAboutDialog(${JSON.stringify({ version: '1.2.3', pdfiumLicense: '' })});`);
        release();
        await page.waitForFunction(() => document.getElementById('dlgAbout') && dlgAbout.open);
        assert.equal(await page.evaluate(() => aboutVersion.textContent), '1.2.3');
        assert.ok(fake.requestsTo('/fragments/dialogs.html').length >= 2);
        assert.equal(await page.evaluate(() => document.querySelectorAll('#searchPanel').length), 1,
          'a fragment that came is not run again');
        assert.deepEqual(errors.filter((e) => e.startsWith('[fragments]')), ['[fragments] Error: ' + told],
          JSON.stringify(body));
      });
    }
  });
});
