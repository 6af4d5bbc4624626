'use strict';
// Both interface languages over every dialog and panel of the three windows:
// in English no Japanese character is left in any visible text, and in
// Japanese no English text of the page's tables shows and no message says
// anything in Latin words but names; in neither do the words of a library or
// of the browser show. Each dialog is opened in the other language and
// relabelled by the switch while it is open; texts made at the moment they are
// shown (messages, progress) are made in the language.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launchBrowser, withPage: withBrowserPage, settle } = require('./fake_native.js');
const { pdfJsSetup } = require('./fake_pdfjs.js');
const { devmodeBlob, A4_600, FakePrinting, startPrintWindow, pageCall } = require('./fake_print.js');

let browser;
before(async () => { browser = await launchBrowser(); });
const withPage = (options, body) => withBrowserPage(browser, { browserDialogs: true, ...options }, body);
after(async () => { await browser.close(); });

// Kana, ideographs, CJK punctuation and the full-width forms.
const JAPANESE = /[\u3000-\u30ff\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff\uff00-\uffef]/;
const LETTER = [612, 792];
const DOCUMENT = [
  { size: LETTER, lines: [{ text: 'The quick brown fox', size: 24, x: 40, y: 700 }] },
  { size: LETTER, lines: [{ text: 'Second page', size: 24, x: 40, y: 700 }] },
  { size: LETTER, lines: [{ text: 'Third page', size: 24, x: 40, y: 700 }] }
];

// What the native side sends in each language (its own texts, localised there).
const NATIVE = {
  en: {
    exportFailed: 'Failed to read PDF: The file is not a PDF or is damaged.',
    ocrDone: 'OCR complete',
    printError: 'Could not start the print job: An unexpected error occurred (the details were written to the error output).',
    mergeFailed: 'Failed to save: /out/a.pdf could not be created (access denied).'
  },
  ja: {
    exportFailed: 'PDF読み込みに失敗しました: PDFではないか、ファイルが壊れています。',
    ocrDone: 'OCR完了',
    printError: '印刷ジョブを開始できませんでした: 予期しないエラーが発生しました（詳細はエラー出力に記録しました）。',
    mergeFailed: '保存に失敗しました: /out/a.pdf を作成できませんでした（アクセスが拒否されました）。'
  }
};

// The words of libraries, of the system and of the browser, which no one is shown.
const LIBRARY_WORDS = /PDFium error|PDFium call|document:|FPDF|qpdf|Permission denied|No such file|cannot (open|create|write|read)|Password entry|trailer|Failed to fetch|Load failed|NetworkError|TypeError|undefined|null\b/;

// Latin words left in a Japanese message once its paths, file names and the
// names of formats and programs are taken out.
function latinWords(text) {
  return String(text)
    .replace(/\/[^\s（）]*/g, ' ')
    .replace(/\S+\.pdf\b/gi, ' ')
    .replace(/\b(PDFium|PDF|OCR|PNG|JPEG|DPI|UI|OK|HTTP|velnoPDF)\b/g, ' ')
    .match(/[A-Za-z]{2,}/g) || [];
}

// The messages the page shows now: the message box, the overlay, the print
// error box, the recognition result.
function shownMessages() {
  const shown = (el) => el && el.checkVisibility({ visibilityProperty: true, checkVisibilityCSS: true });
  const texts = [];
  for (const id of ['messageBody', 'loadingTitle', 'loadingDetail', 'ocrDoneMessage']) {
    const el = document.getElementById(id);
    if (shown(el) && el.textContent.trim() !== '') texts.push(el.textContent.trim());
  }
  const printError = document.getElementById('printErrorText');
  if (shown(printError) && printError.value.trim() !== '') texts.push(printError.value.trim());
  return texts;
}

// Every text the user can see: visible text nodes, the titles, accessible
// names and placeholders of visible elements, the values of visible fields and
// the choices of visible lists.
function visibleTexts() {
  const shown = (el) => el.checkVisibility({ visibilityProperty: true, checkVisibilityCSS: true });
  const texts = [];
  const add = (value) => { if (value != null && String(value).trim() !== '') texts.push(String(value).trim()); };
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const parent = node.parentElement;
    if (parent && !parent.closest('script, style, template, select') && shown(parent)) add(node.nodeValue);
  }
  for (const el of document.body.querySelectorAll('*')) {
    if (!shown(el)) continue;
    for (const name of ['title', 'aria-label', 'placeholder']) add(el.getAttribute(name));
    if (el.matches('input:not([type=password]):not([type=radio]):not([type=checkbox]), textarea')) add(el.value);
    if (el.matches('select')) for (const option of el.options) add(option.textContent);
  }
  return texts;
}

// Visible elements that carry a text key but show no text, or the key itself
// (their texts never came, or the key has none).
function unlabelled() {
  return Array.from(document.querySelectorAll('[data-i18n]'))
    .filter((el) => el.checkVisibility({ visibilityProperty: true, checkVisibilityCSS: true }) &&
      (el.textContent.trim() === '' || el.textContent === el.dataset.i18n))
    .map((el) => el.dataset.i18n);
}

// Checks the texts shown now (and the browser boxes since the last check) in
// language `lang`.
async function check(session, lang, scene, tables) {
  const texts = await session.page.evaluate(visibleTexts);
  const boxes = session.browserDialogs.splice(0).map((d) => d.message);
  texts.push(...boxes);
  assert.ok(texts.length > 0, scene);
  assert.deepEqual(await session.page.evaluate(unlabelled), [], `${scene}: labels without their text`);
  assert.deepEqual(texts.filter((text) => LIBRARY_WORDS.test(text)), [], `${scene}: a library's words`);
  if (lang === 'en') {
    assert.deepEqual(texts.filter((text) => JAPANESE.test(text)), [], `${scene}: Japanese in the English interface`);
  } else {
    const leaked = texts.filter((text) => tables.englishOnly.some((english) => text.includes(english)));
    assert.deepEqual(leaked, [], `${scene}: English in the Japanese interface`);
    const messages = [...await session.page.evaluate(shownMessages), ...boxes];
    assert.deepEqual(messages.filter((text) => latinWords(text).length > 0), [],
      `${scene}: a message in Latin words in the Japanese interface`);
  }
}

// The page's two tables: the same keys, the same placeholders in each text,
// and the English texts that are not also part of a Japanese one.
async function readTables(page) {
  const { ja, en } = await page.evaluate(() => UI_TEXTS);
  assert.deepEqual(Object.keys(en).sort(), Object.keys(ja).sort(), 'the same keys in both tables');
  const placeholders = (text) => (text.match(/\{[a-z_]+\}/g) || []).sort();
  for (const key of Object.keys(ja)) assert.deepEqual(placeholders(en[key]), placeholders(ja[key]), key);
  const jaTexts = Object.values(ja);
  const englishOnly = Object.keys(en)
    .filter((key) => en[key] !== ja[key] && en[key].trim().length >= 4)
    .map((key) => en[key].trim())
    .filter((text) => !jaTexts.some((jaText) => jaText.includes(text)));
  return { englishOnly };
}

const other = (lang) => (lang === 'en' ? 'ja' : 'en');
const browserLocale = (lang) => (lang === 'en' ? 'en-US' : 'ja-JP');
const setLocale = (fake, lang) => fake.run(`window.velnoSetLocale(${JSON.stringify(lang)})`);
const messageOpen = (page) => page.waitForFunction(() => byId('dlgMessage').open);
const closeMessage = (page) => page.evaluate(() => byId('dlgMessage').close());
const run = (fake, fn, ...args) => fake.run(`window.${fn}(${args.map((a) => JSON.stringify(a)).join(', ')})`);

// Runs the scenes in order. A scene with `shown` opens something in the other
// language, switches to `lang` and checks; one with `made` switches first.
async function playScenes(session, lang, scenes) {
  const tables = await readTables(session.page);
  for (const scene of scenes) {
    if (scene.shown) {
      await setLocale(session.fake, other(lang));
      await scene.shown(session);
      await setLocale(session.fake, lang);
    } else {
      await setLocale(session.fake, lang);
      await scene.made(session);
    }
    await check(session, lang, scene.name, tables);
    if (scene.after) await scene.after(session);
  }
}

const escape = ({ page }) => page.keyboard.press('Escape');

// Runs the action and waits until the browser box it raises (a yes/no
// question) has been answered.
async function answeredBox(session, action) {
  const before = session.browserDialogs.length;
  await action();
  await session.page.waitForFunction(() => true);
  for (let waited = 0; session.browserDialogs.length === before; waited += 20) {
    assert.ok(waited < 5000, 'the question was asked');
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

function mainWindowScenes(lang) {
  const native = NATIVE[lang];
  return [
    { name: 'no file', shown: async () => {} },
    {
      name: 'password prompt',
      shown: async ({ page, fake }) => {
        fake.setDocument({ pages: [LETTER], password: 'secret' });
        await fake.openFile('locked.pdf');
        await page.waitForSelector('#dlgPdfPassword[open]');
      }
    },
    {
      name: 'password prompt after a wrong password',
      shown: async ({ page }) => {
        await page.fill('#pdfPasswordInput', 'wrong');
        await page.press('#pdfPasswordInput', 'Enter');
        await page.waitForFunction(() => byId('dlgPdfPassword').open &&
          byId('pdfPasswordMessage').dataset.i18n === 'pdf_password_retry');
      }
    },
    {
      name: 'password prompt cancelled',
      made: async ({ page }) => {
        await page.click('#pdfPasswordCancelBtn');
        await messageOpen(page);
      },
      after: ({ page }) => closeMessage(page)
    },
    {
      name: 'document without pages',
      made: async ({ page, fake }) => {
        fake.setDocument({ pages: [] });
        await fake.openFile('empty.pdf');
        await messageOpen(page);
      },
      after: ({ page }) => closeMessage(page)
    },
    {
      name: 'open document',
      shown: async ({ page, fake }) => {
        fake.setDocument({ pages: [LETTER, LETTER, LETTER] });
        await fake.openFile('doc.pdf');
        await settle(page);
      }
    },
    {
      name: 'a page image answered by its status alone',
      made: async ({ page, fake }) => {
        fake.failNext('/pdfium/page.png', 500, '');
        await page.click('#btnZoomIn');
        await messageOpen(page);
      },
      after: ({ page }) => closeMessage(page)
    },
    {
      name: 'rotation overlay',
      made: async ({ page }) => {
        await page.click('#btnRotateRight');
        await page.waitForFunction(() => byId('loading').style.display !== 'none');
      },
      after: ({ page }) => page.evaluate(() => velnoSetDocumentBusy(false))
    },
    {
      name: 'document job overlay',
      made: ({ fake }) => run(fake, 'velnoSetDocumentBusy', true),
      after: ({ fake }) => run(fake, 'velnoSetDocumentBusy', false)
    },
    { name: 'rotate dialog', shown: ({ fake }) => run(fake, 'velnoShowRotateDialog'), after: escape },
    { name: 'extract dialog', shown: ({ fake }) => run(fake, 'velnoShowExtractDialog') },
    {
      name: 'extract dialog, bad page numbers',
      made: async ({ page }) => {
        await page.check('input[name="extractMode"][value="range"]');
        await page.fill('#extractFrom', '0');
        await page.click('#btnExtractOk');
        await messageOpen(page);
      },
      after: async (session) => { await closeMessage(session.page); await escape(session); }
    },
    { name: 'new password dialog', shown: ({ fake }) => run(fake, 'velnoPromptSaveEncrypted', 'new'), after: escape },
    { name: 'same password dialog', shown: ({ fake }) => run(fake, 'velnoPromptSaveEncrypted', 'same-path'), after: escape },
    { name: 'export dialog', shown: ({ fake }) => run(fake, 'velnoShowExportImagesDialog', 'jpeg') },
    {
      name: 'export dialog, no folder',
      made: async ({ page }) => { await page.click('#btnExportImagesOk'); await messageOpen(page); },
      after: ({ page }) => closeMessage(page)
    },
    {
      name: 'export dialog, reversed range',
      made: async ({ page, fake }) => {
        await run(fake, 'velnoSetExportImagesBaseDir', '/tmp/out');
        await page.check('input[name="exportPagesMode"][value="range"]');
        await page.fill('#exportFrom', '3');
        await page.fill('#exportTo', '2');
        await page.click('#btnExportImagesOk');
        await messageOpen(page);
      },
      after: async ({ page }) => {
        await closeMessage(page);
        await page.check('input[name="exportPagesMode"][value="all"]');
      }
    },
    {
      name: 'export starting',
      made: async ({ page }) => {
        await page.click('#btnExportImagesOk');
        await page.waitForFunction(() => exportImagesBusy);
      }
    },
    { name: 'export progress', made: ({ fake }) => run(fake, 'velnoExportImagesProgress', { current: 1, total: 3 }) },
    {
      name: 'export failed',
      made: async ({ page, fake }) => {
        await run(fake, 'velnoExportImagesDone', { message: native.exportFailed, ok: false });
        await messageOpen(page);
      },
      after: ({ page }) => closeMessage(page)
    },
    { name: 'recognition dialog', shown: ({ fake }) => run(fake, 'velnoShowOcrDialog', 3, 'ja') },
    {
      name: 'recognition progress',
      made: async ({ page, fake }) => {
        await page.click('#btnOcrStart');
        await run(fake, 'velnoOcrProgress', { current: 2, skipped: 1, total: 3 });
      }
    },
    { name: 'text layer progress', shown: ({ fake }) => run(fake, 'velnoOcrProgress', { current: 5, skipped: 1, total: 3 }) },
    {
      name: 'recognition result',
      made: ({ fake }) => run(fake, 'velnoOcrDone', { allHaveText: false, message: native.ocrDone, ok: true }),
      after: ({ page }) => page.click('#btnOcrClose')
    },
    {
      name: 'search panel',
      made: async ({ page }) => {
        await page.click('#btnPageSearch');
        await page.fill('#searchInput', 'fox');
        await page.waitForFunction(() => searchCount.textContent !== '');
      },
      after: ({ page }) => page.press('#searchInput', 'Escape')
    },
    { name: 'colour print question', made: (session) => answeredBox(session, () => session.page.click('#btnPrintColor')) },
    {
      name: 'printing',
      made: ({ fake }) => run(fake, 'velnoSetPrinting', true),
      after: ({ fake }) => run(fake, 'velnoSetPrinting', false)
    },
    { name: 'print error', made: ({ fake }) => run(fake, 'velnoShowPrintError', native.printError), after: escape },
    {
      name: 'about dialog',
      shown: ({ fake }) => run(fake, 'velnoShowAboutDialog', { version: '1.2.3', pdfiumLicense: 'BSD-3-Clause' }),
      after: escape
    },
    { name: 'settings dialog', shown: ({ fake }) => run(fake, 'velnoShowSettingsDialog'), after: escape }
  ];
}

function printWindowScenes(lang) {
  return [
    {
      name: 'print window',
      shown: async ({ page, fake }) => {
        fake.setDocument({ pages: [LETTER, LETTER] });
        // Colour settings in black-and-white mode: printing asks first.
        new FakePrinting(fake, { printers: { Office: { devmode: devmodeBlob({ color: 2 }), paperCaps: A4_600 } } });
        await startPrintWindow(fake, { mode: 'bw' });
        await page.waitForFunction(() => dlgPrint.open && !btnPrintOk.disabled);
        await settle(page);
      }
    },
    { name: 'colour settings question', made: (session) => answeredBox(session, () => session.page.click('#btnPrintOk')) },
    {
      name: 'printer without paper, one-sided',
      shown: ({ fake }) => run(fake, 'velnoSetPrinters',
        { printers: ['Office', 'Raw'], selected: 'Raw', devmodeB64: devmodeBlob({ color: 1 }), duplexModes: ['off'] })
    },
    { name: 'print error', made: ({ fake }) => fake.run(pageCall('velnoShowPrintError', NATIVE[lang].printError)) }
  ];
}

function mergeWindowScenes(lang) {
  return [
    { name: 'merge window', shown: async () => {} },
    {
      name: 'merge without files',
      made: async ({ page }) => { await page.click('#btnMergeSave'); await messageOpen(page); },
      after: ({ page }) => closeMessage(page)
    },
    {
      name: 'merge list',
      shown: ({ fake }) => fake.run(pageCall('velnoMergeAddFile', { name: 'a.pdf', path: '/d/a.pdf' }))
    },
    {
      name: 'merge running',
      made: async ({ page, fake }) => {
        await fake.run(pageCall('velnoMergeSetBaseDir', '/out'));
        await page.click('#btnMergeSave');
        await fake.run(pageCall('velnoMergeStarted'));
      }
    },
    {
      name: 'merge failed',
      made: async ({ page, fake }) => {
        await fake.run(pageCall('velnoMergeDone', { message: NATIVE[lang].mergeFailed, ok: false }));
        await messageOpen(page);
      }
    }
  ];
}

describe('interface languages', () => {
  for (const lang of ['en', 'ja']) {
    it(`shows the main window's dialogs and panels in ${lang}`, async () => {
      await withPage({ locale: browserLocale(other(lang)), setup: pdfJsSetup(DOCUMENT) },
        (session) => playScenes(session, lang, mainWindowScenes(lang)));
    });

    it(`shows the print window in ${lang}`, async () => {
      await withPage({ locale: browserLocale(other(lang)), query: '?printWindow=1', viewport: { width: 1100, height: 600 } },
        (session) => playScenes(session, lang, printWindowScenes(lang)));
    });

    it(`gives fragments that come after a switch to ${lang} the texts of ${lang}`, async () => {
      let release;
      const setup = (fake) => { release = fake.hold('/fragments/dialogs.html'); };
      await withPage({ locale: browserLocale(other(lang)), laterFragments: false, setup }, async (session) => {
        const { page, fake } = session;
        await setLocale(fake, lang);
        await run(fake, 'velnoShowSettingsDialog');
        release();
        await page.waitForFunction(() => document.getElementById('dlgSettings') && dlgSettings.open);
        await check(session, lang, 'settings dialog from a later fragment', await readTables(page));
        const shown = await page.evaluate(() => dlgSettings.innerText.replace(/\s+/g, ' ').trim());
        assert.equal(shown, lang === 'en' ? 'Settings Close Theme System / Auto Light Mode Dark Mode'
          : '設定 閉じる テーマ 自動（システム設定に従う） ライトモード ダークモード');
      });
    });

    it(`shows the merge window in ${lang}`, async () => {
      await withPage({ locale: browserLocale(other(lang)), query: '?mergeWindow=1' },
        (session) => playScenes(session, lang, mergeWindowScenes(lang)));
    });

    // Shown or not: every tooltip, accessible name, placeholder and marked
    // text of the page (the toolbar's rotate button's among them) is in the
    // language after a switch to it, with a document open and after one.
    it(`relabels every tooltip and label on a switch to ${lang}`, async () => {
      await withPage({ locale: browserLocale(other(lang)), setup: pdfJsSetup(DOCUMENT) }, async ({ page, fake }) => {
        const tables = await readTables(page);
        fake.setDocument({ pages: [LETTER, LETTER, LETTER] });
        await fake.openFile('doc.pdf');
        await settle(page);
        await setLocale(fake, other(lang));
        await setLocale(fake, lang);
        const labels = await page.evaluate(() => {
          const found = [];
          for (const el of document.querySelectorAll('[title], [aria-label], [placeholder], [data-i18n]')) {
            for (const name of ['title', 'aria-label', 'placeholder']) {
              if (el.hasAttribute(name)) found.push([el.id || el.dataset.i18n || el.tagName, el.getAttribute(name)]);
            }
            if (el.dataset.i18n) found.push([el.dataset.i18n, el.textContent]);
          }
          return found;
        });
        assert.ok(labels.some(([id]) => id === 'btnRotateRight'), 'the rotate button has its tooltip');
        const wrong = labels.filter(([, text]) => (lang === 'en' ? JAPANESE.test(text)
          : tables.englishOnly.some((english) => text.includes(english))));
        assert.deepEqual(wrong, [], `labels not in ${lang}`);
        assert.equal(await page.evaluate(() => btnRotateRight.title),
          lang === 'en' ? 'Rotate 90° right (current page)' : '右90°回転（このページ）');
      });
    });
  }

});
