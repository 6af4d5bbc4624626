'use strict';
// The export dialog with its progress in the overlay, and the recognition
// dialog with its own progress and result.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launchBrowser, withPage: withBrowserPage, settle } = require('./fake_native.js');
const { openDocument, isOpen, messageShown, closeMessage, overlay } = require('./dialog_reads.js');

let browser;
before(async () => { browser = await launchBrowser(); });
const withPage = (options, body) => withBrowserPage(browser, options, body);
after(async () => { await browser.close(); });

// The documents of these tests: Report.PDF, 12 pages unless a test says otherwise.
const openReport = (page, fake, pages = 12) => openDocument(page, fake, { pages, name: 'Report.PDF' });

// The native side's scripts, as the menu commands and the job handlers run them.
const showExport = (format) => `if (window.velnoShowExportImagesDialog) { window.velnoShowExportImagesDialog('${format}'); } else { alert("x"); }`;
const setBaseDir = (dir) => `try { if (window.velnoSetExportImagesBaseDir) window.velnoSetExportImagesBaseDir(${JSON.stringify(dir)}); } catch(_){}`;
const exportProgress = (p) => `try { if (window.velnoExportImagesProgress) window.velnoExportImagesProgress(${JSON.stringify(p)}); } catch(_){}`;
const exportDone = (p) => `try { if (window.velnoExportImagesDone) window.velnoExportImagesDone(${JSON.stringify(p)}); else alert(${JSON.stringify(p)}); } catch(_){}`;
const showOcr = (hint) => 'try { if (!window.velnoShowOcrDialog) { alert(\'OCR UI init failed\'); } else { window.velnoShowOcrDialog(' +
  `typeof totalPages !== 'undefined' ? totalPages : 0, ${JSON.stringify(hint)}); } } catch(_) {}`;
const ocrProgress = (p) => `try { if (window.velnoOcrProgress) window.velnoOcrProgress(${JSON.stringify(p)}); } catch(_){}`;
const ocrDone = (p) => `try { if (window.velnoOcrDone) window.velnoOcrDone(${p === undefined ? '' : JSON.stringify(p)}); } catch(_){}`;
const refusedStart = (text, fn) => `alert(${JSON.stringify(text)}); try { if (window.${fn}) window.${fn}(); } catch(_){}`;


describe('export dialog', () => {
  const dialogState = (page) => page.evaluate(() => ({
    format: exportFormatLabel.textContent,
    name: exportFolderName.value,
    from: exportFrom.value,
    to: exportTo.value,
    pages: document.querySelector('input[name="exportPagesMode"]:checked').value,
    dir: exportBaseDirLabel.textContent
  }));

  it('opens with the whole document and a folder name from the file name', async () => {
    await withPage({}, async ({ page, fake }) => {
      await openReport(page, fake);
      await fake.run(showExport('png'));
      assert.deepEqual(await dialogState(page),
        { format: 'PNG', name: 'Report', from: '1', to: '12', pages: 'all', dir: '未選択' });
      await page.keyboard.press('Escape');
      const names = [['Report.PDF', 'png', 'Report'], ['a.pdf.pdf', 'png', 'a.pdf'], ['.pdf', 'png', 'images_png'],
        ['.Pdf', 'jpeg', 'images_jpeg'], ['notes.txt', 'jpeg', 'notes.txt'], ['<b>x</b>.pdf', 'png', '<b>x</b>']];
      for (const [file, format, expected] of names) {
        await page.evaluate((file) => { currentFileName = file; exportFolderName.value = ' '; }, file);
        await fake.run(showExport(format));
        const state = await dialogState(page);
        assert.deepEqual([state.format, state.name], [format.toUpperCase(), expected], file);
        await page.keyboard.press('Escape');
      }
      // While the page count is not known, "all" ends at the current page.
      await page.evaluate(() => { totalPages = 0; currentPage = 4; });
      await fake.run(showExport('png'));
      assert.equal((await dialogState(page)).to, '4');
    });
  });

  it('keeps the folder name for the next opening of the same document, the settings for any, and starts again from all pages', async () => {
    await withPage({}, async ({ page, fake }) => {
      await openReport(page, fake);
      await fake.run(showExport('jpeg'));
      await page.fill('#exportFolderName', 'scans');
      await page.check('input[name="exportPagesMode"][value="range"]');
      await page.fill('#exportFrom', '3');
      await page.check('input[name="exportColor"][value="grayscale"]');
      await page.selectOption('#exportDpi', '96');
      await page.selectOption('#exportQuality', '1');
      await page.click('#dlgExportImages button[value="cancel"]');
      assert.equal(await isOpen(page, 'dlgExportImages'), false);
      await fake.run(showExport('png'));
      assert.deepEqual(await dialogState(page),
        { format: 'PNG', name: 'scans', from: '1', to: '12', pages: 'all', dir: '未選択' });
      await page.click('#dlgExportImages button[value="cancel"]');
      // Another document is offered its own name, not the one typed for the document before.
      await fake.openFile('other.pdf');
      await settle(page);
      await fake.run(showExport('png'));
      assert.deepEqual(await dialogState(page),
        { format: 'PNG', name: 'other', from: '1', to: '12', pages: 'all', dir: '未選択' });
      assert.deepEqual(await page.evaluate(() => [document.querySelector('input[name="exportColor"]:checked').value,
        exportDpi.value, exportQuality.value]), ['grayscale', '96', '1']);
      assert.deepEqual(fake.messagesOf('export-images'), []);
    });
  });

  it('takes the folder chosen through the native folder dialog and keeps it when none is chosen', async () => {
    await withPage({}, async ({ page, fake }) => {
      await openReport(page, fake);
      let answer = ' /home/user/<b>Pictures</b> ';
      fake.respond('export-images-pick-dir', (_m, fake) => { fake.run(setBaseDir(answer)).catch(() => {}); });
      await fake.run(showExport('png'));
      await page.click('#btnExportPickDir');
      await page.waitForFunction(() => exportImagesBaseDir !== null);
      assert.deepEqual(fake.messagesOf('export-images-pick-dir').map((m) => m.text),
        ['{"kind":"export-images-pick-dir","payload":{}}']);
      const shown = () => page.evaluate(() => [exportImagesBaseDir, exportBaseDirLabel.textContent,
        exportBaseDirLabel.children.length]);
      assert.deepEqual(await shown(), ['/home/user/<b>Pictures</b>', '/home/user/<b>Pictures</b>', 0]);
      for (const cancelled of [null, '  \u3000']) {
        answer = cancelled;
        await page.click('#btnExportPickDir');
        await page.waitForTimeout(50);
        assert.deepEqual(await shown(), ['/home/user/<b>Pictures</b>', '/home/user/<b>Pictures</b>', 0]);
      }
      await fake.run('try { if (window.velnoSetExportImagesBaseDir) window.velnoSetExportImagesBaseDir(); } catch(_){}');
      assert.equal((await shown())[0], '/home/user/<b>Pictures</b>');
      // Once a folder is shown, the chooser is asked to open on it.
      assert.deepEqual(fake.messagesOf('export-images-pick-dir').slice(1).map((m) => m.payload),
        [{ baseDir: '/home/user/<b>Pictures</b>' }, { baseDir: '/home/user/<b>Pictures</b>' }]);
      // The menu command sets the open file's folder before opening the dialog.
      await page.keyboard.press('Escape');
      await fake.run(setBaseDir('/srv/docs'));
      await fake.run(showExport('png'));
      assert.equal((await dialogState(page)).dir, '/srv/docs');
    });
  });

  it('refuses settings the job cannot start with and keeps the dialog open', async () => {
    for (const locale of ['ja', 'en']) {
      await withPage({ locale }, async ({ page, fake }) => {
        await openReport(page, fake);
        await fake.run(showExport('png'));
        const NUMBERS = { ja: 'ページ番号を正しく入力してください', en: 'Please enter valid page numbers' };
        const OUTSIDE = { ja: 'ページ範囲が不正です（1〜12の範囲で指定してください）', en: 'Invalid page range (enter pages from 1 to 12)' };
        const cases = [
          ['no folder chosen', {}, { ja: '保存先フォルダを選択してください', en: 'Please select a destination folder' }],
          ['blank folder name', { dir: '/tmp/out', name: ' \u3000 ' },
            { ja: 'フォルダ名を入力してください', en: 'Please enter a folder name' }],
          ['range from 0', { dir: '/tmp/out', range: ['0', '3'] }, NUMBERS],
          ['empty range end', { dir: '/tmp/out', range: ['2', ''] }, NUMBERS],
          ['letters', { dir: '/tmp/out', range: ['a', '2'] }, NUMBERS],
          ['reversed range', { dir: '/tmp/out', range: ['5', '3'] },
            { ja: 'ページ範囲が不正です', en: 'Invalid page range: the first page comes after the last' }],
          ['past the last page', { dir: '/tmp/out', range: ['3', '13'] }, OUTSIDE],
          ['wholly past the last page', { dir: '/tmp/out', range: ['20', '30'] }, OUTSIDE]
        ];
        for (const [what, setup, messages] of cases) {
          const message = messages[locale];
          if (setup.dir) await fake.run(setBaseDir(setup.dir));
          await page.fill('#exportFolderName', setup.name ?? 'Report');
          if (setup.range) {
            await page.check('input[name="exportPagesMode"][value="range"]');
            await page.fill('#exportFrom', setup.range[0]);
            await page.fill('#exportTo', setup.range[1]);
          }
          await page.click('#btnExportImagesOk');
          assert.equal(await messageShown(page), message, `${what} (${locale})`);
          await closeMessage(page);
          assert.equal(await isOpen(page, 'dlgExportImages'), true, what);
        }
        assert.deepEqual(fake.messagesOf('export-images'), []);
        assert.deepEqual(await page.evaluate(() => [exportImagesBusy, btnExportImagesOk.disabled]), [false, false]);
      });
    }
  });

  it('takes a page number typed into either field as the range, without the range being chosen first', async () => {
    await withPage({}, async ({ page, fake }) => {
      await openReport(page, fake);
      await fake.run(setBaseDir('/tmp/out'));
      // [the field typed into, what is typed, the range sent]; the dialog opens on all pages, 1 to 12
      const cases = [['#exportTo', '5', 1, 5], ['#exportFrom', '12', 12, 12]];
      for (const [field, typed, from, to] of cases) {
        fake.clearRecords();
        await fake.run(showExport('png'));
        await page.fill(field, typed);
        assert.equal((await dialogState(page)).pages, 'range', field);
        await page.click('#btnExportImagesOk');
        assert.deepEqual(fake.messagesOf('export-images').map((m) => [m.payload.from, m.payload.to]), [[from, to]], field);
        await fake.run(exportDone({ message: 'done', ok: true }));
        await closeMessage(page);
      }
    });
  });

  it('comes back as it was left when the job refuses its folder name, and closes after other failures', async () => {
    const TAKEN = 'A folder with the same name already exists. Please choose a different name.';
    await withPage({ locale: 'en' }, async ({ page, fake }) => {
      await openReport(page, fake);
      await fake.run(setBaseDir('/tmp/out'));
      await fake.run(showExport('jpeg'));
      await page.fill('#exportFolderName', 'scans');
      await page.fill('#exportFrom', '3');
      await page.fill('#exportTo', '5');
      await page.check('input[name="exportColor"][value="grayscale"]');
      await page.selectOption('#exportDpi', '96');
      await page.selectOption('#exportQuality', '1');
      await page.click('#btnExportImagesOk');
      const settings = () => page.evaluate(() => [document.querySelector('input[name="exportColor"]:checked').value,
        exportDpi.value, exportQuality.value]);
      await fake.run(exportDone({ folderNameRefused: true, message: TAKEN, ok: false }));
      assert.equal(await messageShown(page), TAKEN);
      assert.equal((await overlay(page)).shown, false);
      await closeMessage(page);
      assert.equal(await isOpen(page, 'dlgExportImages'), true);
      assert.deepEqual(await dialogState(page),
        { format: 'JPEG', name: 'scans', from: '3', to: '5', pages: 'range', dir: '/tmp/out' });
      assert.deepEqual(await settings(), ['grayscale', '96', '1']);
      // The name is ready to be typed over.
      assert.deepEqual(await page.evaluate(() => [document.activeElement.id, exportFolderName.selectionStart,
        exportFolderName.selectionEnd]), ['exportFolderName', 0, 5]);
      await page.keyboard.type('scans 2');
      await page.click('#btnExportImagesOk');
      const sent = fake.messagesOf('export-images').map((m) => m.payload);
      assert.deepEqual(sent.map((p) => p.folderName), ['scans', 'scans 2']);
      assert.deepEqual(sent[1], { format: 'jpeg', baseDir: '/tmp/out', folderName: 'scans 2', from: 3, to: 5, dpi: 96,
        color: 'grayscale', quality: 1 });
      // Any other failure is told with the dialog closed.
      await fake.run(exportDone({ message: 'Failed to read PDF: damaged', ok: false }));
      assert.equal(await messageShown(page), 'Failed to read PDF: damaged');
      await closeMessage(page);
      assert.equal(await isOpen(page, 'dlgExportImages'), false);
    });
  });

  it('acts on save on Enter in a field: a refused name keeps the dialog with its message', async () => {
    await withPage({}, async ({ page, fake }) => {
      await openReport(page, fake);
      await fake.run(setBaseDir('/tmp/out'));
      await fake.run(showExport('png'));
      await page.fill('#exportFolderName', ' ');
      await page.press('#exportFolderName', 'Enter');
      assert.equal(await messageShown(page), 'フォルダ名を入力してください');
      await closeMessage(page);
      assert.equal(await isOpen(page, 'dlgExportImages'), true);
      await page.fill('#exportFolderName', 'pages');
      await page.press('#exportDpi', 'Enter');
      assert.equal(await isOpen(page, 'dlgExportImages'), false);
      assert.deepEqual(fake.messagesOf('export-images').map((m) => JSON.parse(m.text).payload.folderName), ['pages']);
    });
  });

  it('sends the settings in order for each page choice and stays busy until the result', async () => {
    await withPage({}, async ({ page, fake }) => {
      await openReport(page, fake);
      await page.evaluate(() => { velnoSetCurrentPage(7); velnoReloadPdf(); });
      await settle(page);
      await fake.run(setBaseDir('/tmp/out'));
      const choices = [
        ['jpeg', 'range', ['2', '5'], 'grayscale', '600', '5', 2, 5],
        ['png', 'current', null, 'color', '72', '1', 7, 7],
        ['png', 'all', null, 'color', '300', '3', 1, 12],
        ['png', 'range', ['4', ' 4x'], 'color', '150', '2', 4, 4]
      ];
      for (const [format, mode, range, color, dpi, quality, from, to] of choices) {
        fake.clearRecords();
        await fake.run(showExport(format));
        await page.check(`input[name="exportPagesMode"][value="${mode}"]`);
        if (range) {
          await page.fill('#exportFrom', range[0]);
          await page.fill('#exportTo', range[1]);
        }
        await page.check(`input[name="exportColor"][value="${color}"]`);
        await page.selectOption('#exportDpi', dpi);
        await page.selectOption('#exportQuality', quality);
        await page.click('#btnExportImagesOk');
        assert.deepEqual(fake.messagesOf('export-images').map((m) => m.text), [
          `{"kind":"export-images","payload":{"format":"${format}","baseDir":"/tmp/out","folderName":"Report",` +
          `"from":${from},"to":${to},"dpi":${dpi},"color":"${color}","quality":${quality}}}`], mode);
        assert.equal(await isOpen(page, 'dlgExportImages'), false);
        assert.deepEqual(await overlay(page), { shown: true, title: '画像を書き出しています...', detail: '準備中...' });
        assert.deepEqual(await page.evaluate(() => [exportImagesBusy, btnExportImagesOk.disabled]), [true, true]);
        // While busy the dialog does not open again.
        await fake.run(showExport('png'));
        assert.equal(await isOpen(page, 'dlgExportImages'), false);
        await fake.run(exportDone({ message: '画像を保存しました', ok: true }));
        await closeMessage(page);
      }
    });
  });

  it('shows progress and each form of result, then is idle again', async () => {
    await withPage({ locale: 'en' }, async ({ page, fake }) => {
      await openReport(page, fake);
      await fake.run(setBaseDir('/tmp/out'));
      const progress = [[{ current: 3, total: 10 }, 'Exporting page 3 of 10'], [{ current: 0, total: 0 }, 'Exporting page 1 of 1'],
        [{ current: 2.7, total: 'x' }, 'Exporting page 2 of 1'], [null, 'Exporting page 1 of 1']];
      // A failure's own text says what failed: no prefix before it.
      const results = [
        [{ message: 'Images saved.', ok: true }, 'Images saved.'],
        [{ message: 'Failed to read PDF: damaged', ok: false }, 'Failed to read PDF: damaged'],
        ['a bare text', 'a bare text'],
        [{ message: '', ok: true }, 'Done'],
        [{ message: '', ok: false }, 'Saving failed'],
        [{ ok: false }, 'Saving failed'],
        [{ message: 'no ok member' }, 'no ok member'],
        [null, 'Done']
      ];
      for (const [result, text] of results) {
        await fake.run(showExport('png'));
        await page.click('#btnExportImagesOk');
        for (const [payload, detail] of progress) {
          await fake.run(exportProgress(payload));
          assert.deepEqual(await overlay(page), { shown: true, title: 'Exporting images...', detail }, JSON.stringify(payload));
        }
        await fake.run(exportDone(result));
        assert.equal(await messageShown(page), text, JSON.stringify(result));
        assert.equal((await overlay(page)).shown, false);
        assert.deepEqual(await page.evaluate(() => [exportImagesBusy, btnExportImagesOk.disabled]), [false, false]);
        await closeMessage(page);
      }
    });
  });

  it('follows a whole job as the native side reports it', async () => {
    await withPage({}, async ({ page, fake }) => {
      await openReport(page, fake, 2);
      await fake.run(setBaseDir('/tmp/out'));
      fake.respond('export-images', (message, fake) => {
        const { from, to } = message.payload;
        const scripts = [];
        for (let p = from; p <= to; p++) scripts.push(exportProgress({ current: p - from + 1, total: to - from + 1 }));
        scripts.push(exportDone({ message: '画像を保存しました', ok: true }));
        (async () => { for (const s of scripts) await fake.run(s); })().catch(() => {});
      });
      await fake.run(showExport('png'));
      await page.click('#btnExportImagesOk');
      await page.waitForFunction(() => !exportImagesBusy);
      assert.equal(await messageShown(page), '画像を保存しました');
      await closeMessage(page);
    });
  });

  it('asks for a file first', async () => {
    await withPage({ locale: 'en' }, async ({ page, fake }) => {
      await fake.run(showExport('png'));
      assert.equal(await messageShown(page), 'Please open a PDF first');
      assert.equal(await isOpen(page, 'dlgExportImages'), false);
    });
  });
});

describe('recognition dialog', () => {
  const TEXTS = {
    ja: ['PDF全体をOCR（テキスト認識）', '主な言語', '日本語', '英語', '傾き補正', 'ノイズ除去', 'コントラスト調整',
      '既存のテキストがあるページはスキップされます。\nOCR処理中はアプリを操作しないでください。', '開始', 'キャンセル', '閉じる'],
    en: ['OCR Entire PDF (Text Recognition)', 'Primary Language', 'Japanese', 'English', 'Deskew', 'Denoise',
      'Contrast Enhancement', 'Pages with existing text will be skipped.\nDo not use the app while OCR is running.',
      'Start', 'Cancel', 'Close']
  };
  // The running label of each phase: recognition, then the text layer.
  const TEXTS_RUNNING = {
    ja: ['OCR処理中...', 'テキストレイヤーを追加中...'],
    en: ['Running OCR...', 'Embedding text layer...']
  };
  const dialogTexts = (page) => page.evaluate(() => ['ocrDialogTitle', 'ocrLangLegend', 'ocrLangJaLabel', 'ocrLangEnLabel',
    'ocrDeskewLabel', 'ocrDenoiseLabel', 'ocrContrastLabel', 'ocrNoticeText', 'btnOcrStart', 'btnOcrCancel', 'btnOcrClose']
    .map((id) => document.getElementById(id).textContent));
  const ocrState = (page) => page.evaluate(() => ({
    area: ['ocrSetupArea', 'ocrProgressArea', 'ocrDoneArea'].filter((id) => document.getElementById(id).style.display !== 'none'),
    label: ocrRunningLabel.textContent,
    bar: ocrProgressBar.style.width,
    text: ocrProgressText.textContent,
    busy: ocrBusy,
    open: dlgOcr.open
  }));

  it('opens on its setup area with the page count, the language hint and its texts', async () => {
    for (const locale of ['ja', 'en']) {
      await withPage({ locale }, async ({ page, fake }) => {
        await openReport(page, fake);
        const cases = [['ja', 'ja'], ['en', 'en'], ['en-US', 'ja'], ['EN', 'ja'], [null, locale]];
        for (const [hint, lang] of cases) {
          await fake.run(showOcr(hint));
          assert.equal(await isOpen(page, 'dlgOcr'), true);
          assert.equal(await page.evaluate(() => document.querySelector('input[name="ocrLang"]:checked').value), lang,
            `hint ${hint} (${locale})`);
          await page.keyboard.press('Escape');
        }
        await fake.run(showOcr(locale));
        assert.deepEqual(await dialogTexts(page), TEXTS[locale]);
        assert.equal(await page.evaluate(() => ocrPageCountLabel.textContent), locale === 'ja' ? '全12ページ' : '12 pages total');
        await page.keyboard.press('Escape');
        await fake.run('velnoShowOcrDialog(1, "ja")');
        assert.equal(await page.evaluate(() => ocrPageCountLabel.textContent), locale === 'ja' ? '全1ページ' : '1 page total');
        await page.keyboard.press('Escape');
        await fake.run(showOcr(locale));
        assert.deepEqual(await ocrState(page), {
          area: ['ocrSetupArea'], label: locale === 'ja' ? 'OCR処理中...' : 'Running OCR...', bar: '0%', text: '0 / 0',
          busy: false, open: true
        });
      });
    }
  });

  it('starts with the chosen options and shows the progress of both phases', async () => {
    for (const locale of ['ja', 'en']) {
      await withPage({ locale }, async ({ page, fake }) => {
        await openReport(page, fake, 10);
        await fake.run(showOcr('ja'));
        await page.check('#ocrLangEn');
        await page.check('#ocrDeskew');
        await page.check('#ocrContrast');
        await page.click('#btnOcrStart');
        assert.deepEqual(fake.messagesOf('ocr-start').map((m) => m.text),
          ['{"kind":"ocr-start","payload":{"lang":"en","deskew":true,"denoise":false,"contrast":true}}']);
        assert.deepEqual(await ocrState(page), {
          area: ['ocrProgressArea'], label: TEXTS_RUNNING[locale][0], bar: '0%', text: '0 / 10', busy: true, open: true
        });
        const skipped = locale === 'ja' ? 'ページスキップ' : ' pages skipped';
        const skippedOne = locale === 'ja' ? 'ページスキップ' : ' page skipped';
        const steps = [
          [{ current: 3, skipped: 2, total: 10 }, 0, '30%', `3 / 10  (2${skipped})`],
          [{ current: 4, skipped: 1, total: 10 }, 0, '40%', `4 / 10  (1${skippedOne})`],
          [{ current: 5, skipped: 0, total: 10 }, 0, '50%', '5 / 10'],
          [{ current: 1, skipped: 0, total: 3 }, 0, '33%', '1 / 3'],
          [{ current: 1, skipped: 0, total: 8 }, 0, '13%', '1 / 8'],
          [{ current: 14, skipped: 2, total: 10 }, 1, '38%', '3 / 8'],
          [{ current: 11, skipped: 10, total: 10 }, 1, '0%', '0 / 1'],
          [{ current: 5, total: 0 }, 1, '100%', '3 / 1']
        ];
        for (const [payload, phase, bar, text] of steps) {
          await fake.run(ocrProgress(payload));
          const state = await ocrState(page);
          assert.deepEqual([state.bar, state.text, state.label], [bar, text, TEXTS_RUNNING[locale][phase]],
            `${JSON.stringify(payload)} (${locale})`);
        }
      });
    }
  });

  it('shows each form of result, red for a failure', async () => {
    await withPage({}, async ({ page, fake }) => {
      await openReport(page, fake);
      const RED = 'rgba(200, 40, 40, 0.9)';
      const results = [
        [{ allHaveText: false, message: 'OCRが完了しました。', ok: true }, 'OCRが完了しました。', ''],
        [{ allHaveText: true, message: 'すべてのページにテキストがあります。', ok: true }, 'すべてのページにテキストがあります。', ''],
        [{ allHaveText: false, message: '', ok: true }, 'OCRが完了しました。', ''],
        [{ message: 'no ok member' }, 'no ok member', ''],
        [{ allHaveText: false, message: 'ページ3の認識に失敗しました', ok: false }, 'ページ3の認識に失敗しました', RED],
        [{ ok: false }, '', RED],
        [undefined, '', RED],
        [null, '', RED]
      ];
      for (const [payload, message, colour] of results) {
        await fake.run(showOcr('ja'));
        await page.click('#btnOcrStart');
        await fake.run(ocrDone(payload));
        const state = await ocrState(page);
        assert.deepEqual([state.area, state.busy], [['ocrDoneArea'], false], JSON.stringify(payload));
        assert.deepEqual(await page.evaluate(() => [ocrDoneMessage.textContent, ocrDoneMessage.style.color]), [message, colour],
          JSON.stringify(payload));
        await page.click('#btnOcrClose');
        assert.deepEqual(await ocrState(page), {
          area: ['ocrSetupArea'], label: 'OCR処理中...', bar: '0%', text: '0 / 0', busy: false, open: false
        });
      }
    });
  });

  it('starts on Enter in an option and closes on Escape without starting', async () => {
    await withPage({}, async ({ page, fake }) => {
      await openReport(page, fake, 4);
      await fake.run(showOcr('ja'));
      await page.press('#ocrDeskew', 'Escape');
      assert.equal(await isOpen(page, 'dlgOcr'), false);
      await fake.run(showOcr('ja'));
      await page.press('#ocrLangEn', 'Enter');
      assert.deepEqual(fake.messagesOf('ocr-start').map((m) => m.text),
        ['{"kind":"ocr-start","payload":{"lang":"ja","deskew":false,"denoise":false,"contrast":false}}']);
      assert.deepEqual((await ocrState(page)).area, ['ocrProgressArea']);
    });
  });

  it('keeps a running recognition: no second opening or cancel, Escape hides it, the result lands in it', async () => {
    await withPage({}, async ({ page, fake }) => {
      await openReport(page, fake, 4);
      await fake.run(showOcr('ja'));
      await page.click('#btnOcrStart');
      await fake.run(showOcr('ja'));
      await page.evaluate(() => btnOcrCancel.click());
      assert.deepEqual((await ocrState(page)).area, ['ocrProgressArea']);
      assert.equal(await isOpen(page, 'dlgOcr'), true);
      await page.keyboard.press('Escape');
      assert.deepEqual(await page.evaluate(() => [dlgOcr.open, ocrBusy]), [false, true]);
      await fake.run(ocrProgress({ current: 2, skipped: 0, total: 4 }));
      await fake.run(showOcr('ja'));
      assert.equal(await isOpen(page, 'dlgOcr'), false, 'no opening while it runs');
      await fake.run(ocrDone({ allHaveText: false, message: 'OCRが完了しました。', ok: true }));
      assert.deepEqual(await page.evaluate(() => [dlgOcr.open, ocrBusy, ocrDoneMessage.textContent]),
        [false, false, 'OCRが完了しました。'], 'the result does not reopen the dialog');
      await fake.run(showOcr('ja'));
      assert.deepEqual((await ocrState(page)).area, ['ocrSetupArea']);
      assert.equal(fake.messagesOf('ocr-start').length, 1);
      // Cancel in the setup area just closes.
      await page.click('#btnOcrCancel');
      assert.equal(await isOpen(page, 'dlgOcr'), false);
    });
  });

  it('rewords an open dialog on a language switch and keeps the phase it shows', async () => {
    await withPage({}, async ({ page, fake }) => {
      await openReport(page, fake, 10);
      await fake.run(showOcr('ja'));
      await page.click('#btnOcrStart');
      await fake.run(ocrProgress({ current: 12, skipped: 0, total: 10 }));
      await page.evaluate(() => velnoSetLocale('en'));
      assert.deepEqual(await dialogTexts(page), TEXTS.en);
      assert.deepEqual(await page.evaluate(() => [ocrRunningLabel.textContent, ocrPageCountLabel.textContent]),
        ['Embedding text layer...', '10 pages total']);
    });
  });

  it('leaves the busy state when the native side refuses the start with an alert', async () => {
    await withPage({ browserDialogs: true }, async (session) => {
      const { page, fake } = session;
      await openReport(page, fake);
      fake.respond('ocr-start', (_m, fake) => {
        fake.run(refusedStart('PDFの復号に失敗しました: wrong password', 'velnoOcrStartFailed')).catch(() => {});
      });
      await fake.run(showOcr('ja'));
      await page.click('#btnOcrStart');
      await page.waitForFunction(() => !ocrBusy);
      assert.deepEqual(session.browserDialogs.map((d) => d.message), ['PDFの復号に失敗しました: wrong password']);
      assert.deepEqual(await ocrState(page), {
        area: ['ocrSetupArea'], label: 'OCR処理中...', bar: '0%', text: '0 / 0', busy: false, open: false
      });
      // A late call of the same function does nothing to a dialog that is not running.
      await fake.run(showOcr('ja'));
      await page.evaluate(() => velnoOcrStartFailed());
      assert.equal(await isOpen(page, 'dlgOcr'), true);
    });
  });

  it('asks for a file first', async () => {
    await withPage({}, async ({ page, fake }) => {
      await fake.run(showOcr('ja'));
      assert.equal(await messageShown(page), 'PDFを開いてください');
      assert.equal(await isOpen(page, 'dlgOcr'), false);
    });
  });
});
