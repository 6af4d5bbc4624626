'use strict';
// The print dialog and the print window page: printers, the print request,
// closing, the toolbar's print buttons, the pager and the preview drawing.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launchBrowser, withPage: withBrowserPage, settle } = require('./fake_native.js');
const {
  DM_COLOR, DM_ORIENTATION, devmodeBlob, A4_600, A4_600_TURNED, LETTER_600, PRINTER_NOT_FOUND, FakePrinting,
  startPrintWindow, pageCall
} = require('./fake_print.js');

let browser;
before(async () => { browser = await launchBrowser(); });
const withPage = (options, body) => withBrowserPage(browser, options, body);
after(async () => { await browser.close(); });

const PRINT_WINDOW = { query: '?printWindow=1', viewport: { width: 1100, height: 600 } };
const RED = [220, 40, 40, 255];
// The grey of RED through the grey-scale filter (luma 0.2126, 0.7152, 0.0722).
const RED_GREY = 78;
const A5_PORTRAIT = [420, 595];
const A5_LANDSCAPE = [595, 420];
const OFFICE_BLOB = devmodeBlob({ color: 1 });
// Settings that say landscape: the native side reports the paper turned.
const LANDSCAPE_BLOB = devmodeBlob({ fields: DM_COLOR | DM_ORIENTATION, orientation: 2, color: 1 });
const officeOnly = () => ({ Office: { devmode: OFFICE_BLOB, paperCaps: A4_600 } });

// Starts a print window on a document and waits until its dialog is ready
// and the hidden viewer has drawn.
async function openPrintWindow({ page, fake }, {
  pages = [A5_PORTRAIT, A5_LANDSCAPE, A5_PORTRAIT], printers = officeOnly(), selected, properties,
  mode = 'bw', currentPage = 1, startFirst = false
} = {}) {
  fake.setDocument({ pages, color: RED });
  const printing = new FakePrinting(fake, { printers, selected, properties });
  await startPrintWindow(fake, { mode, currentPage, startFirst });
  // The printer's settings are held (OK also needs its paper facts).
  await page.waitForFunction(() => dlgPrint.open && !btnPrinterProps.disabled);
  // The automatic orientation follows the page the viewer has drawn: wait for
  // the current page, not an earlier one drawn before the start script came.
  const [w, h] = pages[currentPage - 1];
  await page.waitForFunction((landscape) => !rendering && !pendingEmbedUpdate && pdfCanvas.width > 1 &&
    (pdfCanvas.width > pdfCanvas.height) === landscape, w > h);
  await settle(page);
  return printing;
}

// The user's answers to yes/no confirmations, recorded in window.__confirms.
const answerConfirms = (page, answer) => page.evaluate((answer) => {
  window.__confirms = [];
  window.confirm = (text) => { window.__confirms.push(String(text)); return answer; };
}, answer);
const confirmsAsked = (page) => page.evaluate(() => window.__confirms);

const messageShown = (page) => page.evaluate(() =>
  (document.getElementById('dlgMessage').open ? document.getElementById('messageBody').textContent : null));
const closeMessage = (page) => page.evaluate(() => document.getElementById('dlgMessage').close());
// Waits until the fake has received the given number of messages of a kind.
async function messagesArrive(fake, kind, count) {
  for (let waited = 0; fake.messagesOf(kind).length < count && waited < 20000; waited += 20) {
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  assert.equal(fake.messagesOf(kind).length, count, kind);
}

describe('print window start', () => {
  it('parks the viewer, opens the dialog and asks for printers, whichever script comes first', async () => {
    for (const startFirst of [false, true]) {
      await withPage(PRINT_WINDOW, async (session) => {
        const { page, fake } = session;
        await openPrintWindow(session, { mode: 'color', currentPage: 2, startFirst });
        await page.waitForFunction(() => printPreviewCanvas.width > 1);
        const state = await page.evaluate(() => {
          const style = getComputedStyle(content);
          return {
            view: [style.position, style.left, style.top, style.width, style.height, style.visibility, style.pointerEvents],
            toolbar: getComputedStyle(document.querySelector('.toolbar')).display,
            from: printFrom.value, to: printTo.value, currentPage,
            mode: printModeLabel.textContent,
            printers: Array.from(selPrinter.options, (o) => o.value), selected: selPrinter.value,
            selectDisabled: selPrinter.disabled, propsDisabled: btnPrinterProps.disabled,
            focus: document.activeElement.id, pager: printPreviewPagerLabel.textContent,
            loading: printPreviewLoading.style.display, errorBox: printErrorBox.style.display,
            dialogFillsWindow: dlgPrint.getBoundingClientRect().width === window.innerWidth
          };
        });
        assert.deepEqual(state, {
          view: ['fixed', '-12000px', '0px', '1100px', '720px', 'hidden', 'none'],
          toolbar: 'none', from: '2', to: '2', currentPage: 2, mode: 'カラー印刷',
          printers: ['Office'], selected: 'Office', selectDisabled: false, propsDisabled: false,
          focus: 'btnPrintOk', pager: '2/3(2/3)', loading: 'none', errorBox: 'none', dialogFillsWindow: true
        }, `start script first: ${startFirst}`);
        assert.deepEqual(fake.messagesOf('printers-request').map((m) => m.text),
          ['{"kind":"printers-request","payload":{"mode":"color"}}']);
        // The hidden viewer renders at the parked size.
        const png = fake.requestsTo('/pdfium/page.png').at(-1) || fake.requestsTo('/pdfium/page.fit.png').at(-1);
        assert.equal(png.query.page, '2');
      });
    }
  });

  it('shows the no-file message when no file arrives within the retries', async () => {
    await withPage(PRINT_WINDOW, async ({ page, fake }) => {
      // When the message comes, on the page's own clock (the test's timers
      // may lag behind the page's on a busy machine).
      const shownAfter = page.evaluate(() => new Promise((resolve) => {
        const dlg = document.getElementById('dlgMessage');
        const start = performance.now();
        new MutationObserver((_, observer) => {
          if (!dlg.open) return;
          observer.disconnect();
          resolve(performance.now() - start);
        }).observe(dlg, { attributes: true, attributeFilter: ['open'] });
      }));
      await fake.run('try { window.velnoStartPrintWindow({"mode":"bw","currentPage":1}); } catch(_) {}');
      assert.ok(await shownAfter >= 700, 'still retrying after 700 ms');
      assert.equal(await messageShown(page), '印刷するファイルがありません');
      assert.equal(await page.evaluate(() => dlgPrint.open), false);
      assert.deepEqual(fake.messagesOf('printers-request'), []);
    });
  });

  it('takes the mode of the latest start, also when an earlier one is still waiting for the file', async () => {
    await withPage(PRINT_WINDOW, async ({ page, fake }) => {
      fake.setDocument({ pages: [A5_PORTRAIT], color: RED });
      const printing = new FakePrinting(fake, { printers: officeOnly() });
      // On the page's own clock: black and white asked first, colour 30 ms
      // later, the file 30 ms after that, so the colour start's next try for
      // the file comes before the black-and-white one's.
      await page.evaluate(() => {
        velnoStartPrintWindow({ mode: 'bw', currentPage: 1 });
        setTimeout(() => velnoStartPrintWindow({ mode: 'color', currentPage: 1 }), 30);
        setTimeout(() => setPdfFile('doc.pdf'), 60);
      });
      await page.waitForFunction(() => dlgPrint.open && !btnPrintOk.disabled);
      await page.waitForTimeout(300);
      assert.deepEqual(await page.evaluate(() => [pendingPrintMode, printModeLabel.textContent]), ['color', 'カラー印刷']);
      assert.deepEqual(fake.messagesOf('printers-request').map((m) => m.payload.mode), ['color']);
      await page.click('#btnPrintOk');
      assert.equal(printing.jobs.at(-1).mode, 'color');
    });
  });

  it('draws the preview only once the viewer has drawn the page', async () => {
    await withPage(PRINT_WINDOW, async ({ page, fake }) => {
      fake.setDocument({ pages: [A5_PORTRAIT], color: RED });
      new FakePrinting(fake, { printers: officeOnly() });
      const release = fake.hold('/pdfium/page.fit.png');
      await startPrintWindow(fake, {});
      await page.waitForFunction(() => dlgPrint.open && !btnPrintOk.disabled);
      // Two schedules of 8 tries 80 ms apart run out meanwhile, silently.
      await page.waitForTimeout(1300);
      assert.deepEqual(await page.evaluate(() => [copyCanvasToPreview(), printPreviewCanvas.width, printPreviewCanvas.height]),
        [false, 1, 1]);
      release();
      await settle(page);
      await page.waitForFunction(() => printPreviewCanvas.width > 1);
    });
  });
});

describe('printers', () => {
  it('lists printer names as text, keeps each printer\'s settings and asks for the ones it lacks', async () => {
    const hostile = '<img src=x onerror="window.__injected=1">';
    await withPage(PRINT_WINDOW, async (session) => {
      const { page, fake } = session;
      const printing = await openPrintWindow(session, {
        printers: { Office: { devmode: OFFICE_BLOB, paperCaps: A4_600 }, [hostile]: {}, Lab: {} }
      });
      const listed = await page.evaluate(() => ({
        options: Array.from(selPrinter.options, (o) => [o.value, o.textContent]),
        images: document.querySelectorAll('#dlgPrint img').length, injected: window.__injected === 1
      }));
      assert.deepEqual(listed, {
        options: [['Office', 'Office'], [hostile, hostile], ['Lab', 'Lab']], images: 0, injected: false
      });

      const buttons = () => page.evaluate(() => [btnPrinterProps.disabled, btnPrintOk.disabled]);
      const choose = (name) => page.evaluate((name) => {
        selPrinter.value = name;
        selPrinter.dispatchEvent(new Event('change'));
      }, name);

      // The fake knows no settings for Lab: not ready until they come.
      await choose('Lab');
      await page.waitForTimeout(50);
      assert.deepEqual(await buttons(), [true, true]);
      assert.deepEqual(fake.messagesOf('printer-select').map((m) => m.text),
        ['{"kind":"printer-select","payload":{"mode":"bw","printer":"Lab"}}']);
      // Answers without a name or without settings are ignored.
      for (const payload of [{ printer: ' ', devmodeB64: OFFICE_BLOB }, { printer: 'Lab', devmodeB64: '' }, { printer: 'Lab' }]) {
        await fake.run(pageCall('velnoSetPrinterDevMode', payload));
        assert.deepEqual(await buttons(), [true, true], JSON.stringify(payload));
      }
      const labBlob = devmodeBlob({ color: 2 });
      await fake.run(pageCall('velnoSetPrinterDevMode', { printer: 'Lab', devmodeB64: labBlob, paperCaps: LETTER_600 }));
      assert.deepEqual(await buttons(), [false, false]);
      await page.waitForFunction(() => document.activeElement === btnPrintOk);
      assert.deepEqual(await page.evaluate(() => [printDevmodeByPrinter.get('Lab'), printPaperCapsByPrinter.get('Lab')]),
        [labBlob, LETTER_600]);

      // Back to a printer the page holds: ready at once, nothing asked.
      await choose('Office');
      assert.deepEqual(await buttons(), [false, false]);
      assert.equal(fake.messagesOf('printer-select').length, 1);
      assert.equal(printing.jobs.length, 0);
    });
  });

  it('refills the list: an empty list, an unknown selection or a printer without paper facts cannot print', async () => {
    await withPage({ ...PRINT_WINDOW, locale: 'en-US' }, async (session) => {
      const { page, fake } = session;
      await openPrintWindow(session);
      const noPaper = 'This printer reports no paper size, so it cannot print from here. Please choose another printer.';
      // The settings of a queue without a driver come without paper facts:
      // it is said at once, and only Properties stays usable.
      const cases = [
        [{ printers: [], selected: '', devmodeB64: '' }, { count: 0, index: -1, select: true, props: true, ok: true, notice: '' }],
        [{ printers: ['A', 'B'], selected: 'C', devmodeB64: OFFICE_BLOB }, { count: 2, index: -1, select: false, props: true, ok: true, notice: '' }],
        [{ printers: ['A', 'B'], selected: ' B ', devmodeB64: '' }, { count: 2, index: 1, select: false, props: true, ok: true, notice: '' }],
        [{ printers: ['A', 'Raw'], selected: 'Raw', devmodeB64: OFFICE_BLOB }, { count: 2, index: 1, select: false, props: false, ok: true, notice: noPaper }],
        [{ printers: ['A', 'B', 'Raw'], selected: 'B', devmodeB64: OFFICE_BLOB, paperCaps: A4_600 }, { count: 3, index: 1, select: false, props: false, ok: false, notice: '' }]
      ];
      for (const [payload, expected] of cases) {
        await fake.run(pageCall('velnoSetPrinters', payload));
        const state = await page.evaluate(() => ({
          count: selPrinter.options.length, index: selPrinter.selectedIndex,
          select: selPrinter.disabled, props: btnPrinterProps.disabled, ok: btnPrintOk.disabled,
          notice: printPrinterNotice.style.display === 'none' ? '' : printPrinterNotice.textContent
        }));
        assert.deepEqual(state, expected, JSON.stringify(payload));
      }
      // Back to the printer without paper: still said, and OK (or Enter) prints nothing.
      await page.evaluate(() => { selPrinter.value = 'Raw'; selPrinter.dispatchEvent(new Event('change')); });
      assert.equal(await page.evaluate(() => [btnPrintOk.disabled, printPrinterNotice.style.display].join()), 'true,');
      await page.press('#printCopies', 'Enter');
      await page.evaluate(() => frmPrint.requestSubmit(btnPrintOk));
      assert.equal(await messageShown(page), noPaper);
      assert.deepEqual(fake.messagesOf('print'), []);
    });
  });

  it('offers two-sided printing only where the printer prints on both sides', async () => {
    await withPage({ ...PRINT_WINDOW, locale: 'en-US' }, async (session) => {
      const { page, fake } = session;
      const printing = await openPrintWindow(session, {
        printers: {
          Office: { devmode: OFFICE_BLOB, paperCaps: A4_600, duplexModes: ['off', 'long', 'short'] },
          Simplex: { devmode: devmodeBlob({ color: 1, privatePart: 'media=na_letter_8.5x11in' }), paperCaps: LETTER_600, duplexModes: ['off'] }
        }
      });
      const duplex = () => page.evaluate(() => ({
        enabled: Array.from(document.querySelectorAll('input[name="duplex"]'), (r) => (r.disabled ? '-' : r.value)).join(' '),
        checked: checkedRadioValue('duplex'),
        notice: printDuplexNotice.style.display === 'none' ? '' : printDuplexNotice.textContent
      }));
      const choose = (name) => page.evaluate((name) => {
        selPrinter.value = name;
        selPrinter.dispatchEvent(new Event('change'));
      }, name);
      assert.deepEqual(await duplex(), { enabled: 'off long short', checked: 'off', notice: '' });
      await page.check('input[name="duplex"][value="long"]');
      // A one-sided printer: its one-sided state shown, the other choices out of reach.
      await choose('Simplex');
      await page.waitForFunction(() => !btnPrintOk.disabled);
      assert.deepEqual(await duplex(), { enabled: 'off - -', checked: 'off', notice: 'This printer prints on one side only' });
      await page.click('#btnPrintOk');
      assert.equal(printing.jobs.at(-1).duplex, 'off');
      await choose('Office');
      assert.deepEqual(await duplex(), { enabled: 'off long short', checked: 'off', notice: '' });
    });
  });

  it('sends the stored settings to the properties dialog and keeps what comes back', async () => {
    await withPage(PRINT_WINDOW, async (session) => {
      const { page, fake } = session;
      const edited = devmodeBlob({ color: 2 });
      const printing = await openPrintWindow(session, { properties: edited });
      await page.click('#btnPrinterProps');
      await page.waitForFunction((b) => printDevmodeByPrinter.get('Office') === b, edited);
      assert.deepEqual(fake.messagesOf('printer-properties').map((m) => m.text),
        [`{"kind":"printer-properties","payload":{"printer":"Office","devmodeB64":"${OFFICE_BLOB}","mode":"bw"}}`]);
      // A cancelled dialog gives back the page's own settings, unchanged.
      printing.properties = null;
      await page.click('#btnPrinterProps');
      await page.waitForTimeout(100);
      assert.equal(fake.messagesOf('printer-properties')[1].payload.devmodeB64, edited);
      assert.equal(await page.evaluate(() => printDevmodeByPrinter.get('Office')), edited);
    });
  });

  it('shows native errors as selected text in the error box', async () => {
    await withPage(PRINT_WINDOW, async (session) => {
      const { page, fake } = session;
      fake.setDocument({ pages: [A5_PORTRAIT], color: RED });
      new FakePrinting(fake, { printers: {} });
      await startPrintWindow(fake, {});
      await page.waitForFunction(() => printErrorBox.style.display !== 'none');
      const shown = () => page.evaluate(() => ({
        text: printErrorText.value, focus: document.activeElement.id,
        selected: [printErrorText.selectionStart, printErrorText.selectionEnd], ok: btnPrintOk.disabled
      }));
      assert.deepEqual(await shown(), {
        text: PRINTER_NOT_FOUND, focus: 'printErrorText', selected: [0, PRINTER_NOT_FOUND.length], ok: true
      });
      const markup = '印刷に失敗しました: <b>driver</b>\nline 2';
      await fake.run(pageCall('velnoShowPrintError', markup, markup));
      assert.deepEqual((await shown()).text, markup);
      assert.equal(await page.evaluate(() => printErrorBox.querySelectorAll('b').length), 0);
    });
  });

  it('shows an error in the main window in a box of its own, never in an empty print form, and copies it', async () => {
    await withPage({}, async ({ page, fake, context }) => {
      await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: fake.origin });
      const failure = 'プリンターの用紙サイズ取得に失敗しました。';
      await fake.run(pageCall('velnoShowPrintError', failure, 'x'));
      assert.deepEqual(await page.evaluate(() => ({
        form: dlgPrint.open, box: dlgPrintError.open, text: printErrorDialogText.value,
        selected: [printErrorDialogText.selectionStart, printErrorDialogText.selectionEnd],
        title: dlgPrintError.querySelector('.print-error-title').textContent
      })), { form: false, box: true, text: failure, selected: [0, failure.length], title: '印刷エラー（コピーして共有できます）' });
      await page.click('#btnCopyPrintErrorDialog');
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), failure);
      await page.click('#dlgPrintError button[value="close"]');
      assert.deepEqual(await page.evaluate(() => [dlgPrint.open, dlgPrintError.open]), [false, false]);
    });
  });
});

describe('OK', () => {
  it('sends the print request with its members in order', async () => {
    await withPage(PRINT_WINDOW, async (session) => {
      const { page, fake } = session;
      const printing = await openPrintWindow(session, {
        mode: 'color', currentPage: 2, printers: { Office: { devmode: devmodeBlob({ color: 2 }), paperCaps: A4_600 } }
      });
      await answerConfirms(page, false);
      await page.fill('#printCopies', '3');
      await page.check('input[name="pagesMode"][value="range"]');
      await page.fill('#printFrom', '2');
      await page.fill('#printTo', '');
      await page.check('input[name="scaleMode"][value="actual"]');
      await page.check('input[name="placement"][value="left"]');
      await page.check('input[name="duplex"][value="long"]');
      await page.check('#chkAutoSelectPaper');
      // The automatic orientation follows the page on view: wait for page 2 (landscape) to be drawn.
      await page.waitForFunction(() => pdfCanvas.width > pdfCanvas.height);
      await page.click('#btnPrintOk');
      const blob = devmodeBlob({ color: 2 });
      assert.deepEqual(fake.messagesOf('print').map((m) => m.text), [
        '{"kind":"print","payload":{"mode":"color","duplex":"long","printer":"Office",' +
        `"devmodeB64":"${blob}","copies":3,"orientation":"landscape","scaleMode":"actual",` +
        '"placement":"left","pagesMode":"range","currentPage":2,"from":2,"to":2,"fromPrintWindow":true,' +
        '"autoSelectPaperWidthPt":595,"autoSelectPaperHeightPt":420}}'
      ]);
      assert.deepEqual(await confirmsAsked(page), [], 'no colour warning in colour mode');
      assert.equal(printing.jobs.length, 1);
      const after = await page.evaluate(() => ({
        open: dlgPrint.open, ok: [btnPrintOk.disabled, btnPrintOk.textContent], cancel: btnPrintCancel.disabled
      }));
      assert.deepEqual(after, { open: true, ok: [true, '印刷中...'], cancel: true }, 'the native side closes the window');
    });
  });

  it('sends copies of 1 at least and fills the range from its first field', async () => {
    await withPage(PRINT_WINDOW, async (session) => {
      const { page, fake } = session;
      await openPrintWindow(session);
      // [copies, from, to] -> [copies, from, to] as sent
      const cases = [
        [['0', '7', ''], [1, 7, 7]],
        [['', '', '3'], [1, 1, 3]],
        [['999', '0', '0'], [999, 1, 1]],
        [['2', '4', '9'], [2, 4, 9]],
        [['-4', '-2', '5'], [1, -2, 5]]
      ];
      for (const [[copies, from, to], expected] of cases) {
        await fake.run(pageCall('velnoSetPrinterDevMode', { printer: 'Office', devmodeB64: OFFICE_BLOB }));
        await page.fill('#printCopies', copies);
        await page.fill('#printFrom', from);
        await page.fill('#printTo', to);
        await page.click('#btnPrintOk');
        const sent = fake.messagesOf('print').at(-1).payload;
        assert.deepEqual([sent.copies, sent.from, sent.to], expected, `${copies} ${from} ${to}`);
        assert.deepEqual([sent.autoSelectPaperWidthPt, sent.autoSelectPaperHeightPt], [null, null]);
      }
    });
  });

  it('takes a page number typed into either field as the range, printed up to the last page', async () => {
    await withPage(PRINT_WINDOW, async (session) => {
      const { page, fake } = session;
      await openPrintWindow(session);
      // [the choice before, the field typed into, what is typed, the pager, the range sent]; 3 pages, on page 1
      const cases = [['all', '#printTo', '9', '1/3(1/3)', [1, 9]], ['current', '#printFrom', '2', '1/2(2/3)', [2, 9]]];
      for (const [before, field, typed, pager, range] of cases) {
        await fake.run(pageCall('velnoSetPrinterDevMode', { printer: 'Office', devmodeB64: OFFICE_BLOB }));
        await page.check(`input[name="pagesMode"][value="${before}"]`);
        await page.fill(field, typed);
        assert.equal(await page.evaluate(() => document.querySelector('input[name="pagesMode"]:checked').value), 'range', field);
        await page.press(field, 'Tab');
        await settle(page);
        assert.equal(await page.evaluate(() => printPreviewPagerLabel.textContent), pager, field);
        await page.click('#btnPrintOk');
        const sent = fake.messagesOf('print').at(-1).payload;
        assert.deepEqual([sent.pagesMode, sent.from, sent.to], ['range', ...range], field);
      }
    });
  });

  it('offers no more copies than the printer prints, and says so when more are typed', async () => {
    await withPage({ ...PRINT_WINDOW, locale: 'en-US' }, async (session) => {
      const { page, fake } = session;
      const printing = await openPrintWindow(session, {
        printers: {
          Office: { devmode: OFFICE_BLOB, paperCaps: A4_600, duplexModes: ['off'], maxCopies: 10 },
          Plotter: { devmode: devmodeBlob({ color: 1 }), paperCaps: A4_600, duplexModes: ['off'] }
        }
      });
      const copies = () => page.evaluate(() => ({
        max: printCopies.max, notice: printCopiesNotice.style.display === 'none' ? '' : printCopiesNotice.textContent
      }));
      const choose = (name) => page.evaluate((name) => {
        selPrinter.value = name;
        selPrinter.dispatchEvent(new Event('change'));
      }, name);
      const limit = 'This printer prints at most 10 copies';
      assert.deepEqual(await copies(), { max: '10', notice: '' });
      await page.fill('#printCopies', '20');
      assert.deepEqual(await copies(), { max: '10', notice: limit });
      // OK prints nothing: it says why, and the dialog stays.
      await page.click('#btnPrintOk');
      assert.equal(await messageShown(page), limit);
      await closeMessage(page);
      assert.deepEqual(fake.messagesOf('print'), []);
      // A printer that names no limit takes up to the field's 999; more is said too.
      await choose('Plotter');
      await page.waitForFunction(() => !btnPrintOk.disabled);
      assert.deepEqual(await copies(), { max: '999', notice: '' });
      await page.fill('#printCopies', '1500');
      assert.deepEqual(await copies(), { max: '999', notice: 'This printer prints at most 999 copies' });
      await page.fill('#printCopies', '20');
      await page.click('#btnPrintOk');
      await messagesArrive(fake, 'print', 1);
      assert.equal(printing.jobs.at(-1).copies, 20);
      // Back on the first printer, what is in the field is said again.
      await choose('Office');
      assert.deepEqual(await copies(), { max: '10', notice: limit });
      await page.fill('#printCopies', '5');
      assert.deepEqual(await copies(), { max: '10', notice: '' });
    });
  });

  it('checks the file, then the printer, then its settings', async () => {
    await withPage({}, async ({ page, fake }) => {
      // The main window's own print form, before any file.
      await page.evaluate(() => dlgPrint.showModal());
      const pressOk = () => page.evaluate(() => frmPrint.requestSubmit(btnPrintOk));
      await pressOk();
      assert.equal(await messageShown(page), '印刷するファイルがありません');
      await closeMessage(page);

      fake.setDocument({ pages: [A5_PORTRAIT] });
      await fake.openFile('doc.pdf');
      await settle(page);
      await pressOk();
      assert.equal(await messageShown(page), 'プリンターを選択してください');
      await closeMessage(page);

      await fake.run(pageCall('velnoSetPrinters', { printers: ['Office'], selected: 'Office', devmodeB64: '' }));
      await pressOk();
      assert.equal(await messageShown(page), 'プリンター設定を準備中です。少し待ってください。');
      assert.deepEqual(fake.messagesOf('print'), []);
      assert.equal(await page.evaluate(() => dlgPrint.open), true);
    });
  });

  it('warns in black-and-white mode when the settings say colour', async () => {
    const warning = '現在のプリンター設定はカラーになっています。\n\n' +
      'カラー課金を避けるには「プロパティ...」で白黒に変更してから印刷してください。\n\nこのまま印刷しますか？';
    // [blob, colour state, warned in black-and-white mode]
    const cases = [
      [devmodeBlob({ fields: DM_COLOR, color: 2 }), 'color', true],
      [devmodeBlob({ fields: DM_COLOR | 0x1, color: 1 }), 'mono', false],
      [devmodeBlob({ fields: 0x1, color: 2 }), 'unknown', false],
      [devmodeBlob({ fields: DM_COLOR, color: 3 }), 'unknown', false],
      [devmodeBlob({ fields: DM_COLOR, color: 2, size: 94 }), 'color', true],
      [devmodeBlob({ fields: DM_COLOR, color: 2, size: 93 }), 'unknown', false],
      [' ' + devmodeBlob({ color: 2 }) + '\n', 'color', true],
      [devmodeBlob({ color: 2 }).replace(/=+$/, ''), 'unknown', false],
      ['not base64!', 'unknown', false]
    ];
    await withPage(PRINT_WINDOW, async (session) => {
      const { page, fake } = session;
      await openPrintWindow(session);
      for (const [blob, state, warned] of cases) {
        assert.equal(await page.evaluate((b) => getDevmodeColorState(b), blob), state, blob);
        await fake.run(pageCall('velnoSetPrinterDevMode', { printer: 'Office', devmodeB64: blob, paperCaps: A4_600 }));
        await answerConfirms(page, false);
        const sentBefore = fake.messagesOf('print').length;
        await page.click('#btnPrintOk');
        assert.deepEqual(await confirmsAsked(page), warned ? [warning] : [], blob);
        assert.equal(fake.messagesOf('print').length, sentBefore + (warned ? 0 : 1), `declined warning stops: ${blob}`);
        if (warned) {
          assert.deepEqual(await page.evaluate(() => [dlgPrint.open, btnPrintOk.disabled]), [true, false]);
          await answerConfirms(page, true);
          await page.click('#btnPrintOk');
          assert.equal(fake.messagesOf('print').length, sentBefore + 1, `accepted warning prints: ${blob}`);
        }
      }
    });
  });

  it('acts on OK on Enter in a field, and does nothing while OK waits for the settings', async () => {
    await withPage({}, async ({ page, fake }) => {
      fake.setDocument({ pages: [A5_PORTRAIT] });
      await fake.openFile('doc.pdf');
      await settle(page);
      await page.evaluate(() => dlgPrint.showModal());
      await fake.run(pageCall('velnoSetPrinters', { printers: ['Office'], selected: 'Office', devmodeB64: '' }));
      await page.press('#printCopies', 'Enter');
      assert.deepEqual(await page.evaluate(() => [dlgPrint.open, btnPrintOk.disabled]), [true, true]);
      await fake.run(pageCall('velnoSetPrinterDevMode', { printer: 'Office', devmodeB64: OFFICE_BLOB, paperCaps: A4_600 }));
      await page.press('#printFrom', 'Enter');
      assert.equal(await page.evaluate(() => dlgPrint.open), false);
      assert.equal(fake.messagesOf('print').length, 1);
    });
  });

  it('closes the dialog at once in the main window', async () => {
    await withPage({}, async ({ page, fake }) => {
      fake.setDocument({ pages: [A5_PORTRAIT] });
      await fake.openFile('doc.pdf');
      await settle(page);
      await page.evaluate(() => dlgPrint.showModal());
      await fake.run(pageCall('velnoSetPrinters', { printers: ['Office'], selected: 'Office', devmodeB64: OFFICE_BLOB, paperCaps: A4_600 }));
      await page.click('#btnPrintOk');
      assert.equal(await page.evaluate(() => dlgPrint.open), false);
      assert.equal(fake.messagesOf('print')[0].payload.fromPrintWindow, false);
      await page.waitForTimeout(100);
      assert.deepEqual(fake.messagesOf('print-window-close'), []);
    });
  });
});

describe('closing the print window', () => {
  it('Escape tells the native side twice, Cancel three times', async () => {
    await withPage(PRINT_WINDOW, async (session) => {
      const { page, fake } = session;
      const printing = await openPrintWindow(session);
      const reopen = async () => {
        await fake.run('try { window.velnoStartPrintWindow({"mode":"bw","currentPage":1}); } catch(_) {}');
        await page.waitForFunction(() => dlgPrint.open && !btnPrintOk.disabled);
      };
      await page.focus('#printCopies');
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => !dlgPrint.open);
      await messagesArrive(fake, 'print-window-close', 2);

      await reopen();
      await page.click('#btnPrintCancel');
      assert.equal(await page.evaluate(() => dlgPrint.open), false);
      await messagesArrive(fake, 'print-window-close', 5);

      await page.waitForTimeout(100);
      assert.equal(fake.messagesOf('print-window-close').length, 5, 'no more than three for one Cancel');
      assert.deepEqual(printing.jobs, []);
      assert.equal(fake.messagesOf('print-window-close')[0].text, '{"kind":"print-window-close","payload":{}}');
    });
  });
});

describe('toolbar print buttons', () => {
  it('need a file, ask before colour, and open the print window from the main window', async () => {
    await withPage({}, async ({ page, fake }) => {
      await page.click('#btnPrintBw');
      assert.equal(await messageShown(page), '印刷するファイルがありません');
      await closeMessage(page);
      assert.deepEqual(fake.messagesOf('print-window-open'), []);

      fake.setDocument({ pages: [A5_PORTRAIT, A5_PORTRAIT, A5_PORTRAIT] });
      await fake.openFile('doc.pdf');
      await settle(page);
      await page.click('#btnNext');
      await settle(page);
      await page.evaluate(() => { searchMode = true; searchPanel.style.display = 'block'; });

      await answerConfirms(page, false);
      await page.click('#btnPrintColor');
      assert.deepEqual(await confirmsAsked(page), ['カラーで印刷しますか？']);
      assert.deepEqual(fake.messagesOf('print-window-open'), [], 'declined');

      await page.click('#btnPrintBw');
      const launching = await page.evaluate(() => ({
        overlay: loading.style.display, title: loadingTitle.textContent, search: searchPanel.style.display
      }));
      assert.deepEqual(launching, { overlay: 'flex', title: '印刷ウィンドウを開いています...', search: 'none' });
      await fake.run(pageCall('velnoSetPrintWindowLaunching', false));

      await answerConfirms(page, true);
      await page.click('#btnPrintColor');
      assert.deepEqual(fake.messagesOf('print-window-open').map((m) => m.text), [
        '{"kind":"print-window-open","payload":{"mode":"bw","currentPage":2}}',
        '{"kind":"print-window-open","payload":{"mode":"color","currentPage":2}}'
      ]);
      assert.deepEqual(fake.messagesOf('printers-request'), []);
    });
  });

  it('open the dialog directly in the print window', async () => {
    await withPage(PRINT_WINDOW, async ({ page, fake }) => {
      fake.setDocument({ pages: [A5_PORTRAIT] });
      new FakePrinting(fake, { printers: officeOnly() });
      await fake.run('try { window.setPdfFile("doc.pdf"); } catch(_){}');
      await settle(page);
      await answerConfirms(page, true);
      await page.click('#btnPrintColor');
      await page.waitForFunction(() => dlgPrint.open && !btnPrintOk.disabled);
      assert.equal(await page.evaluate(() => printModeLabel.textContent), 'カラー印刷');
      assert.deepEqual(fake.messagesOf('printers-request').map((m) => m.payload), [{ mode: 'color' }]);
      assert.deepEqual(fake.messagesOf('print-window-open'), []);
    });
  });

  it('do nothing without native printing', async () => {
    await withPage({ platformCaps: false }, async ({ page, fake }) => {
      fake.setDocument({ pages: [A5_PORTRAIT] });
      await fake.openFile('doc.pdf');
      await settle(page);
      await page.evaluate(() => { btnPrintBw.click(); btnPrintColor.click(); });
      assert.equal(await messageShown(page), null);
      assert.deepEqual(fake.messagesOf('print-window-open'), []);
    });
  });

  it('say a job is being sent without keeping the viewer from turning pages', async () => {
    await withPage({ locale: 'en-US' }, async ({ page, fake }) => {
      fake.setDocument({ pages: [A5_PORTRAIT, A5_PORTRAIT, A5_PORTRAIT] });
      await fake.openFile('doc.pdf');
      await settle(page);
      const shown = () => page.evaluate(() => [printingNotice.style.display, printingNotice.textContent,
        loading.style.display]);
      await fake.run(pageCall('velnoSetPrinting', true));
      assert.deepEqual(await shown(), ['', 'Printing...', 'none']);
      // A real click at the button: nothing lies over it.
      await page.click('#btnNext');
      await page.waitForFunction(() => currentPage === 2 && !rendering);
      assert.deepEqual(await shown(), ['', 'Printing...', 'none'], 'still shown after the page turned');
      assert.deepEqual(fake.messagesOf('page-changed').map((m) => m.payload.currentPage).at(-1), 2);
      await fake.run(pageCall('velnoSetPrinting', false));
      assert.deepEqual((await shown())[0], 'none');
      await fake.run(pageCall('velnoSetPrintWindowLaunching', true));
      assert.deepEqual(await page.evaluate(() => [loading.style.display, loadingTitle.textContent]),
        ['flex', 'Opening print window...']);
    });
  });
});

describe('preview pager', () => {
  it('moves within the print range and reports each page', async () => {
    await withPage(PRINT_WINDOW, async (session) => {
      const { page, fake } = session;
      const five = Array.from({ length: 5 }, () => A5_PORTRAIT);
      await openPrintWindow(session, { pages: five, currentPage: 2 });
      const pager = () => page.evaluate(() => ({
        label: printPreviewPagerLabel.textContent, prev: !btnPrintPreviewPrev.disabled,
        next: !btnPrintPreviewNext.disabled, currentPage
      }));
      assert.deepEqual(await pager(), { label: '2/5(2/5)', prev: true, next: true, currentPage: 2 });

      // The overlay is read in the same turn as the click: a preview copy the
      // opening scheduled (its last trigger comes after 1 s, later on a busy
      // machine) may draw the old page and hide the overlay soon after.
      const release = fake.hold('/pdfium/page.fit.png');
      assert.equal(await page.evaluate(() => { btnPrintPreviewNext.click(); return printPreviewLoading.style.display; }),
        'flex');
      release();
      await settle(page);
      await page.waitForFunction(() => printPreviewLoading.style.display === 'none');
      assert.deepEqual(await pager(), { label: '3/5(3/5)', prev: true, next: true, currentPage: 3 });
      assert.equal(fake.requestsTo('/pdfium/page.fit.png').at(-1).query.page, '3');

      // A range that leaves the page out moves it to the range's first page
      // (typing chooses the range; leaving the field takes the number).
      await page.fill('#printFrom', '4');
      await page.fill('#printTo', '5');
      await page.press('#printTo', 'Tab');
      await settle(page);
      assert.deepEqual(await pager(), { label: '1/2(4/5)', prev: false, next: true, currentPage: 4 });
      await page.click('#btnPrintPreviewNext');
      await settle(page);
      assert.deepEqual(await pager(), { label: '2/2(5/5)', prev: true, next: false, currentPage: 5 });
      await page.check('input[name="pagesMode"][value="current"]');
      assert.deepEqual(await pager(), { label: '1/1(5/5)', prev: false, next: false, currentPage: 5 });
      const reported = fake.messagesOf('page-changed').map((m) => m.payload.currentPage);
      assert.deepEqual(reported.slice(-3), [3, 4, 5]);

      // Without a page count the pager shows question marks and does not move.
      await page.evaluate(() => { totalPages = 0; updatePrintPreviewPager(); btnPrintPreviewPrev.click(); });
      assert.deepEqual(await pager(), { label: '1/?(5/?)', prev: false, next: false, currentPage: 5 });
    });
  });
});

describe('preview drawing', () => {
  // A fixed preview box: 320 CSS px wide and 448 high for the paper (the
  // box's padding and the 28 px pager with its gap taken off).
  const fixBox = (page) => page.evaluate(() =>
    Object.assign(printPreviewBox.style, { flex: 'none', width: '338px', height: '502px' }));

  // Reads the preview back: the box of the paper outline, the box of the
  // page image's own pixels (colour or grey), a corner and a paper pixel.
  const readPreview = (page, grey) => page.evaluate((grey) => {
    const c = printPreviewCanvas;
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const at = (x, y) => Array.from(d.slice((y * c.width + x) * 4, (y * c.width + x) * 4 + 4));
    const boxOf = (test) => {
      let box = null;
      for (let y = 0; y < c.height; y++) {
        for (let x = 0; x < c.width; x++) {
          const i = (y * c.width + x) * 4;
          if (!test(d[i], d[i + 1], d[i + 2], d[i + 3])) continue;
          box = box ? [Math.min(box[0], x), Math.min(box[1], y), Math.max(box[2], x), Math.max(box[3], y)] : [x, y, x, y];
        }
      }
      return box;
    };
    const near = (v, w) => Math.abs(v - w) <= 2;
    return {
      css: [c.style.width, c.style.height], backing: [c.width, c.height], viewer: [pdfCanvas.width, pdfCanvas.height],
      paper: boxOf((r, g, b, a) => a > 200 && r > 200 && g < 140 && b > 120 && b < 210),
      image: grey
        ? boxOf((r, g, b, a) => a === 255 && r === g && g === b && near(r, 78))
        : boxOf((r, g, b, a) => a === 255 && near(r, 220) && near(g, 40) && near(b, 40)),
      coloured: boxOf((r, g, b, a) => a === 255 && (r !== g || g !== b) && !(r > 200 && g < 140 && b > 120)),
      corner: at(0, 0), label: printPaperSizeLabel.textContent
    };
  }, grey);

  // The paper rectangle and the printable area (A4 at 600 dpi, margins left
  // 100, top 200, right 300, bottom 400 device pixels) in canvas pixels.
  const LAYOUT = {
    1: {
      portrait: { backing: [316, 448], paper: [10, 10, 296, 428], area: [16, 22, 272, 392], actual: [209, 302] },
      landscape: { backing: [320, 226], paper: [10, 10, 300, 206], area: [19, 22, 274, 190], actual: [212, 145] }
    },
    2: {
      portrait: { backing: [632, 896], paper: [20, 20, 592, 856], area: [32, 44, 544, 783], actual: [418, 605] },
      landscape: { backing: [640, 452], paper: [20, 20, 600, 412], area: [37, 45, 549, 379], actual: [424, 291] }
    }
  };
  const CSS = { portrait: ['316px', '448px'], landscape: ['320px', '226px'] };

  // Where the image goes: its size (actual, or the viewer's image fitted to
  // the area) and its place in the area.
  function imageRect(layout, viewer, scale, placement) {
    const [ax, ay, aw, ah] = layout.area;
    let [w, h] = layout.actual;
    if (scale === 'fit') {
      const k = Math.min(aw / viewer[0], ah / viewer[1]);
      [w, h] = [Math.max(1, Math.round(viewer[0] * k)), Math.max(1, Math.round(viewer[1] * k))];
    }
    let x = ax + Math.floor((aw - w) / 2);
    let y = ay + Math.floor((ah - h) / 2);
    if (placement === 'left') x = ax;
    if (placement === 'top') y = ay;
    return [x, y, w, h];
  }
  const inner = ([x, y, w, h], line) => [x + line, y + line, x + w - line - 1, y + h - line - 1];
  const outer = ([x, y, w, h]) => [x, y, x + w - 1, y + h - 1];

  // The same sheet whether the printer's settings held portrait or landscape
  // when the native side measured the paper.
  const SETTINGS = [
    ['upright paper facts', OFFICE_BLOB, A4_600],
    ['paper facts turned by landscape settings', LANDSCAPE_BLOB, A4_600_TURNED]
  ];
  for (const [dpr, [settings, devmode, paperCaps]] of [[1, SETTINGS[0]], [2, SETTINGS[0]], [1, SETTINGS[1]]]) {
    it(`puts the paper and the page where the settings say, at device pixel ratio ${dpr}, ${settings}`, async () => {
      await withPage({ ...PRINT_WINDOW, deviceScaleFactor: dpr }, async (session) => {
        const { page, fake } = session;
        await openPrintWindow(session, { mode: 'color', currentPage: 1, printers: { Office: { devmode, paperCaps } } });
        await fixBox(page);
        const thin = dpr;
        // [page shown, orientation, scale, placement, resolved orientation]
        const cases = [
          [1, 'auto', 'fit', 'center', 'portrait'],
          [1, 'portrait', 'actual', 'center', 'portrait'],
          [1, 'portrait', 'fit', 'left', 'portrait'],
          [2, 'auto', 'fit', 'center', 'landscape'],
          [2, 'landscape', 'actual', 'top', 'landscape'],
          [2, 'landscape', 'fit', 'top', 'landscape']
        ];
        for (const [shown, orientation, scale, placement, resolved] of cases) {
          if (await page.evaluate(() => currentPage) !== shown) {
            await page.click('#btnPrintPreviewNext');
            await settle(page);
          }
          await page.check(`input[name="orientation"][value="${orientation}"]`);
          await page.check(`input[name="scaleMode"][value="${scale}"]`);
          await page.check(`input[name="placement"][value="${placement}"]`);
          assert.equal(await page.evaluate(() => copyCanvasToPreview()), true);
          const seen = await readPreview(page, false);
          const layout = LAYOUT[dpr][resolved];
          const what = `${shown} ${orientation} ${scale} ${placement}`;
          assert.deepEqual(seen.css, CSS[resolved], what);
          assert.deepEqual(seen.backing, layout.backing, what);
          assert.deepEqual(seen.paper, outer(layout.paper), `paper outline: ${what}`);
          assert.deepEqual(seen.image, inner(imageRect(layout, seen.viewer, scale, placement), thin), `image: ${what}`);
          assert.deepEqual(seen.corner, [90, 90, 90, 158], `shade outside the paper: ${what}`);
          assert.equal(seen.label, resolved === 'portrait' ? 'A4(210mm×297mm)' : 'A4(297mm×210mm)');
        }
        // Landscape viewer images fit a landscape page, portrait ones a portrait one.
        assert.ok(fake.requests.some((r) => /^\/pdfium\/page(\.fit)?\.png$/.test(r.path) && r.query.page === '2'));
      });
    });
  }

  it('draws the page grey in black-and-white mode, with or without a canvas filter', async () => {
    await withPage(PRINT_WINDOW, async (session) => {
      const { page } = session;
      await openPrintWindow(session, { mode: 'bw' });
      await fixBox(page);
      const expected = inner(imageRect(LAYOUT[1].portrait, await page.evaluate(() => [pdfCanvas.width, pdfCanvas.height]),
        'fit', 'center'), 1);
      // The engine's own filter; none; one that takes the value and ignores it (WebKitGTK).
      for (const filter of ['works', 'missing', 'ignored']) {
        if (filter === 'missing') {
          await page.evaluate(() => Object.defineProperty(CanvasRenderingContext2D.prototype, 'filter',
            { configurable: true, get() { return 'none'; }, set(_) {} }));
        } else if (filter === 'ignored') {
          await page.evaluate(() => Object.defineProperty(CanvasRenderingContext2D.prototype, 'filter',
            { configurable: true, get() { return this.__filter || 'none'; }, set(v) { this.__filter = String(v); } }));
        }
        assert.equal(await page.evaluate(() => copyCanvasToPreview()), true);
        const seen = await readPreview(page, true);
        assert.deepEqual(seen.image, expected, `grey image, filter ${filter}`);
        assert.equal(seen.coloured, null, `no coloured pixel, filter ${filter}`);
      }
    });
  });

  it('fits a small page image up to the printable area without paper facts', async () => {
    await withPage(PRINT_WINDOW, async (session) => {
      const { page } = session;
      await openPrintWindow(session, { mode: 'color', printers: { Office: { devmode: OFFICE_BLOB } } });
      await fixBox(page);
      // Without paper facts: A4's shape, and the area inset by 6 % of the
      // shorter side (17.76 -> 18 px, within 8..24).
      await page.evaluate(() => { pdfCanvas.width = 50; pdfCanvas.height = 70;
        const ctx = pdfCanvas.getContext('2d'); ctx.fillStyle = 'rgb(220,40,40)'; ctx.fillRect(0, 0, 50, 70); });
      assert.equal(await page.evaluate(() => copyCanvasToPreview()), true);
      const seen = await readPreview(page, false);
      const paper = [10, 10, 296, 428];
      const area = [28, 28, 260, 392];
      // 50 x 70 scaled by min(260/50, 392/70) = 5.2 gives 260 x 364.
      assert.deepEqual(seen.backing, [316, 448]);
      assert.deepEqual(seen.paper, outer(paper));
      assert.deepEqual(seen.image, inner([area[0], area[1] + 14, 260, 364], 1));
      assert.equal(seen.label, '');
    });
  });
});

describe('orientation and paper names', () => {
  it('resolves automatic orientation from the page and paper shapes', async () => {
    await withPage(PRINT_WINDOW, async (session) => {
      const { page, fake } = session;
      await openPrintWindow(session);
      const square = { ...A4_600, paperW: 5000, paperH: 5000 };
      const wide = { ...A4_600, paperW: 7016, paperH: 4961 };
      // [selected value, viewer image size, paper facts, expected]
      const cases = [
        ['auto', [842, 595], A4_600, 'landscape'],
        ['auto', [595, 842], A4_600, 'portrait'],
        ['auto', [500, 500], A4_600, 'landscape'],
        ['auto', [500, 500], square, 'portrait'],
        ['auto', [842, 595], wide, 'portrait'],
        ['auto', [595, 842], wide, 'landscape'],
        ['auto', [842, 595], null, 'landscape'],
        ['auto', [0, 0], null, 'landscape'],
        // Facts turned by settings that say landscape are the upright A4.
        ['auto', [595, 842], A4_600_TURNED, 'portrait', LANDSCAPE_BLOB],
        ['auto', [842, 595], A4_600_TURNED, 'landscape', LANDSCAPE_BLOB],
        ['PORTRAIT', [842, 595], A4_600, 'portrait'],
        ['Landscape', [595, 842], A4_600, 'landscape'],
        ['sideways', [842, 595], A4_600, 'portrait'],
        [undefined, [842, 595], A4_600, 'portrait']
      ];
      for (const [value, [w, h], caps, expected, devmodeB64 = OFFICE_BLOB] of cases) {
        await fake.run(pageCall('velnoSetPrinterDevMode', { printer: 'Office', devmodeB64, paperCaps: caps || {} }));
        const got = await page.evaluate(({ value, w, h, caps }) => {
          if (!caps) printPaperCapsByPrinter.delete('Office');
          pdfCanvas.width = w;
          pdfCanvas.height = h;
          return resolveEffectiveOrientation(value);
        }, { value, w, h, caps });
        assert.equal(got, expected, `${value} ${w}x${h} ${caps ? caps.paperW + 'x' + caps.paperH : 'A4 by default'}`);
      }
    });
  });

  it('names paper sizes within 3 mm and labels them in both languages', async () => {
    await withPage(PRINT_WINDOW, async (session) => {
      const { page, fake } = session;
      await openPrintWindow(session);
      // [width, height] -> [name, ja label, en label]
      const cases = [
        [[210, 297], ['A4', 'A4(210mm×297mm)', 'A4(210mm×297mm)']],
        [[297, 210], ['A4', 'A4(297mm×210mm)', 'A4(297mm×210mm)']],
        [[216, 279], ['Letter', 'Letter(216mm×279mm)', 'Letter(8.5in×11.0in)']],
        [[216, 356], ['Legal', 'Legal(216mm×356mm)', 'Legal(8.5in×14.0in)']],
        [[100, 148], [null, 'はがき(100mm×148mm)', 'Postcard(100mm×148mm)']],
        [[102, 148], ['A6', 'A6(102mm×148mm)', 'A6(102mm×148mm)']],
        [[300, 423], ['A3', 'A3(300mm×423mm)', 'A3(300mm×423mm)']],
        [[182, 257], ['B5', 'B5(182mm×257mm)', 'B5(182mm×257mm)']],
        [[200, 200], ['', '200mm×200mm', '200mm×200mm']],
        [[213, 301], ['', '213mm×301mm', '213mm×301mm']]
      ];
      for (const locale of ['ja', 'en']) {
        await fake.run(`window.velnoSetLocale(${JSON.stringify(locale)})`);
        for (const [[w, h], [name, ja, en]] of cases) {
          const got = await page.evaluate(([w, h]) => [guessPaperName(w, h), formatPaperSize(w, h)], [w, h]);
          const shown = name ?? (locale === 'ja' ? 'はがき' : 'Postcard');
          assert.deepEqual(got, [shown, locale === 'ja' ? ja : en], `${w}x${h} ${locale}`);
        }
      }

      // The label: the printer's paper, or with automatic paper the page's.
      const label = async (caps, locale, orientation = 'auto', auto = false, devmodeB64 = OFFICE_BLOB) => {
        await fake.run(`window.velnoSetLocale(${JSON.stringify(locale)})`);
        await fake.run(pageCall('velnoSetPrinterDevMode', { printer: 'Office', devmodeB64, paperCaps: caps }));
        return page.evaluate(({ orientation, auto }) => {
          document.querySelector(`input[name="orientation"][value="${orientation}"]`).checked = true;
          chkAutoSelectPaper.checked = auto;
          copyCanvasToPreview();
          return printPaperSizeLabel.textContent;
        }, { orientation, auto });
      };
      assert.equal(await label(A4_600, 'ja'), 'A4(210mm×297mm)');
      assert.equal(await label(A4_600, 'ja', 'landscape'), 'A4(297mm×210mm)');
      assert.equal(await label(A4_600_TURNED, 'ja', 'auto', false, LANDSCAPE_BLOB), 'A4(210mm×297mm)');
      assert.equal(await label(A4_600_TURNED, 'ja', 'portrait', false, LANDSCAPE_BLOB), 'A4(210mm×297mm)');
      assert.equal(await label(A4_600_TURNED, 'ja', 'landscape', false, LANDSCAPE_BLOB), 'A4(297mm×210mm)');
      assert.equal(await label(LETTER_600, 'en'), 'Letter(8.5in×11.0in)');
      assert.equal(await label(LETTER_600, 'ja'), 'Letter(216mm×279mm)');
      assert.equal(await label(LETTER_600, 'ja', 'landscape', true), 'A5(148mm×210mm)');
      assert.equal(await label({ ...LETTER_600, dpiX: 0 }, 'ja'), '');
      assert.equal(await label({ dpiX: 600, dpiY: 600 }, 'ja'), '', 'no paper size, no label');
    });
  });
});
