'use strict';
// The document dialogs: rotate (and the toolbar's one-click rotation), extract,
// saving with a password, about and settings.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launchBrowser, withPage: withBrowserPage, settle } = require('./fake_native.js');
const { openDocument, isOpen, messageShown, closeMessage, overlay } = require('./dialog_reads.js');

let browser;
before(async () => { browser = await launchBrowser(); });
const withPage = (options, body) => withBrowserPage(browser, options, body);
after(async () => { await browser.close(); });

const OPEN_FIRST = { ja: 'PDFを開いてください', en: 'Please open a PDF first' };

// The native side's calls into the page, as the menu commands run them.
const SCRIPTS = {
  rotate: "if (window.velnoShowRotateDialog) { window.velnoShowRotateDialog(); } else { alert(\"x\"); }",
  extract: "if (window.velnoShowExtractDialog) { window.velnoShowExtractDialog(); } else { alert(\"x\"); }",
  saveNew: "try { if (window.velnoPromptSaveEncrypted) window.velnoPromptSaveEncrypted('new'); else alert(\"x\"); } catch(_) {}",
  saveSame: "try { if (window.velnoPromptSaveEncrypted) window.velnoPromptSaveEncrypted('same-path'); else alert(\"x\"); } catch(_) {}",
  settings: 'if (window.velnoShowSettingsDialog) { window.velnoShowSettingsDialog(); }',
  about: (info) => `if (window.velnoShowAboutDialog) { window.velnoShowAboutDialog(${JSON.stringify(info)}); } else { alert("x"); }`
};
const reloadScript = (name) => 'try { if (window.velnoReloadPdf) window.velnoReloadPdf(); else if (window.setPdfFile) ' +
  `window.setPdfFile(${JSON.stringify(name)}); } catch(_){}`;

// The rotation handler: a reload after success; after a failure the alert and
// then the page's way out of its busy overlay.
function answerRotate(fake, failure) {
  fake.respond('rotate', (_message, fake) => {
    const script = failure
      ? `alert(${JSON.stringify(failure)}); try { if (window.velnoSetDocumentBusy) window.velnoSetDocumentBusy(false); } catch(_){}`
      : reloadScript('doc.pdf');
    fake.run(script).catch(() => {});
  });
}

const sentTexts = (fake, kind) => fake.messagesOf(kind).map((m) => m.text);
const goToPage = (page, n) => page.evaluate((n) => { velnoSetCurrentPage(n); velnoReloadPdf(); }, n);

describe('shared', () => {
  it('reads the leading integer of a value', async () => {
    await withPage({}, async ({ page }) => {
      const cases = [['5', 5], [' 12 ', 12], ['3a', 3], ['+4', 4], ['-2', -2], ['0', 0], ['', null], ['   ', null],
        ['a3', null], ['-', null], [null, null], [undefined, null], [7, 7], ['1.9', 1], ['\u30003', 3]];
      for (const [value, expected] of cases) {
        assert.equal(await page.evaluate((v) => asIntOrNull(v), value), expected, `value ${JSON.stringify(value)}`);
      }
    });
  });

  it('asks for a file first in every document dialog and sends nothing', async () => {
    for (const locale of ['ja', 'en']) {
      await withPage({ locale }, async ({ page, fake }) => {
        const openers = [
          ['rotate dialog', () => fake.run(SCRIPTS.rotate), 'dlgRotate'],
          ['extract dialog', () => fake.run(SCRIPTS.extract), 'dlgExtract'],
          ['new password', () => fake.run(SCRIPTS.saveNew), 'dlgSaveEncrypted'],
          ['same password', () => fake.run(SCRIPTS.saveSame), 'dlgSaveEncrypted'],
          ['toolbar rotation', () => page.click('#btnRotateRight'), null]
        ];
        for (const [what, open, dialog] of openers) {
          await open();
          assert.equal(await messageShown(page), OPEN_FIRST[locale], `${what} (${locale})`);
          if (dialog) assert.equal(await isOpen(page, dialog), false, what);
          await closeMessage(page);
        }
        assert.equal((await overlay(page)).shown, false);
        assert.deepEqual(fake.messages.filter((m) => m.kind !== 'set-native-theme' && m.kind !== 'first-page-shown'), []);
      });
    }
  });
});

describe('closing', () => {
  it('says that the window finishes its files, above everything, until the end', async () => {
    await withPage({}, async ({ page, fake }) => {
      await openDocument(page, fake);
      await fake.run(SCRIPTS.rotate);
      assert.equal(await isOpen(page, 'dlgRotate'), true);
      const text = 'Finishing the files still being written; velnoPDF closes when they are complete.';
      await fake.run(`try { if (window.velnoShowFinishing) window.velnoShowFinishing(${JSON.stringify(text)}); } catch(_){}`);
      assert.equal(await isOpen(page, 'dlgRotate'), false);
      assert.deepEqual(await overlay(page), { shown: true, title: text, detail: '' });
      // What the page shows meanwhile (a job's end, a reload) leaves it there.
      await page.evaluate(() => { velnoSetDocumentBusy(false); setLoading(false); velnoReloadPdf(); });
      assert.deepEqual(await overlay(page), { shown: true, title: text, detail: '' });
    });
  });
});

describe('rotation', () => {
  it('rotates the current page at once from the toolbar and reloads after success', async () => {
    await withPage({}, async ({ page, fake }) => {
      await openDocument(page, fake);
      await goToPage(page, 3);
      await settle(page);
      await page.evaluate(() => { searchMode = true; searchPanel.style.display = 'block'; });
      answerRotate(fake, null);
      const release = fake.hold('/pdfium/page.fit.png');
      await page.click('#btnRotateRight');
      assert.deepEqual(sentTexts(fake, 'rotate'),
        ['{"kind":"rotate","payload":{"scope":"current","currentPage":3,"direction":"right","degrees":90}}']);
      assert.equal(await page.evaluate(() => [searchMode, searchPanel.style.display].join()), 'false,none');
      // The reload that follows the rotation takes over the overlay and ends it.
      await page.waitForFunction(() => loadingTitle.textContent === '読み込み中...');
      release();
      await settle(page);
      assert.equal(await page.evaluate(() => currentPage), 3);
    });
  });

  it('shows the rotating overlay until the native side reports a failure', async () => {
    await withPage({ browserDialogs: true }, async (session) => {
      const { page, fake } = session;
      await openDocument(page, fake);
      await page.click('#btnRotateRight');
      assert.deepEqual(await overlay(page), { shown: true, title: '回転処理中...', detail: '' });
      // The job's start keeps the rotation's overlay; a reload's own overlay
      // is not the job's, and the job's end leaves it.
      await page.evaluate(() => velnoSetDocumentBusy(true));
      assert.deepEqual(await overlay(page), { shown: true, title: '回転処理中...', detail: '' });
      await page.evaluate(() => { setLoading(true, t('loading')); velnoSetDocumentBusy(false); });
      assert.equal((await overlay(page)).shown, true);
      await page.evaluate(() => setLoading(false));
      // A job from the menu brings its own overlay, and takes it down at its end.
      await page.evaluate(() => velnoSetDocumentBusy(true));
      assert.deepEqual(await overlay(page), { shown: true, title: '処理中...', detail: '' });
      await page.evaluate(() => velnoSetDocumentBusy(false));
      assert.equal((await overlay(page)).shown, false);

      answerRotate(fake, 'ページ範囲が不正です（1〜5の範囲で指定してください）');
      await page.click('#btnRotateRight');
      await page.waitForFunction(() => loading.style.display === 'none');
      assert.deepEqual(session.browserDialogs.map((d) => d.message), ['ページ範囲が不正です（1〜5の範囲で指定してください）']);
      // The page takes clicks again.
      await page.click('#btnRotateRight');
      assert.equal(fake.messagesOf('rotate').length, 3);
    });
  });

  it('turns pages while a document job runs, its edit commands covered', async () => {
    // Drawn with the overlay still up.
    const drawn = async (page) => {
      await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 4)));
      await page.waitForFunction(() => !rendering && !pendingEmbedUpdate);
    };
    await withPage({}, async ({ page, fake }) => {
      await openDocument(page, fake);
      // The rotation's job (held: no answer yet), then a job from the menu.
      const starts = [() => page.click('#btnRotateRight'), () => page.evaluate(() => velnoSetDocumentBusy(true))];
      for (const [i, start] of starts.entries()) {
        await start();
        assert.equal((await overlay(page)).shown, true, `job ${i}`);
        const before = await page.evaluate(() => currentPage);
        // Real clicks where the controls are, as the user makes them.
        const clickAt = async (selector) => {
          const box = await page.locator(selector).boundingBox();
          await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
        };
        await clickAt('#btnNext');
        await clickAt('#btnNext');
        await clickAt('#btnPrev');
        await drawn(page);
        assert.equal(await page.evaluate(() => currentPage), before + 1, `job ${i}`);
        assert.equal(fake.messagesOf('page-changed').at(-1).payload.currentPage, before + 1, `job ${i}`);
        // The page field too.
        await clickAt('#pageInput');
        await page.keyboard.press('Control+A');
        await page.keyboard.type('4');
        await page.keyboard.press('Enter');
        await drawn(page);
        assert.equal(await page.evaluate(() => currentPage), 4, `job ${i}`);
        // The edit commands stay under the overlay, which stays.
        await clickAt('#btnRotateRight');
        assert.equal(fake.messagesOf('rotate').length, 1, `job ${i}`);
        assert.equal((await overlay(page)).shown, true, `job ${i}`);
        await page.evaluate(() => velnoSetDocumentBusy(false));
        assert.equal((await overlay(page)).shown, false, `job ${i}`);
        await goToPage(page, 1);
        await settle(page);
      }
      // Any other overlay covers the whole page again.
      await page.evaluate(() => setLoading(true, t('loading')));
      const box = await page.locator('#btnNext').boundingBox();
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
      await drawn(page);
      assert.equal(await page.evaluate(() => currentPage), 1);
    });
  });

  it('sends the dialog choices in order and opens again with them', async () => {
    for (const locale of ['ja', 'en']) {
      await withPage({ locale }, async ({ page, fake }) => {
        await openDocument(page, fake);
        await goToPage(page, 2);
        await settle(page);
        await fake.run(SCRIPTS.rotate);
        assert.equal(await isOpen(page, 'dlgRotate'), true);
        const texts = await page.evaluate(() => document.getElementById('frmRotate').innerText.replace(/\s+/g, ' ').trim());
        assert.equal(texts, locale === 'ja' ? '回転 対象 このページのみ 全ページ 方向 右回転 左回転 角度 90° 180° キャンセル OK'
          : 'Rotate Pages This page only All pages Direction Right Left Angle 90° 180° Cancel OK', locale);
        await page.check('input[name="rotateScope"][value="all"]');
        await page.check('input[name="rotateDir"][value="left"]');
        await page.check('input[name="rotateDeg"][value="180"]');
        await page.click('#btnRotateOk');
        assert.equal(await isOpen(page, 'dlgRotate'), false);
        assert.deepEqual(sentTexts(fake, 'rotate'),
          ['{"kind":"rotate","payload":{"scope":"all","currentPage":2,"direction":"left","degrees":180}}']);
        assert.equal((await overlay(page)).title, locale === 'ja' ? '回転処理中...' : 'Rotating...');
        await page.evaluate(() => velnoSetDocumentBusy(false));

        await fake.run(SCRIPTS.rotate);
        const choices = await page.evaluate(() => ['rotateScope', 'rotateDir', 'rotateDeg']
          .map((n) => document.querySelector(`input[name="${n}"]:checked`).value));
        assert.deepEqual(choices, ['all', 'left', '180']);
        await page.click('#dlgRotate button[value="cancel"]');
        assert.equal(await isOpen(page, 'dlgRotate'), false);
        await fake.run(SCRIPTS.rotate);
        await page.keyboard.press('Escape');
        assert.equal(await isOpen(page, 'dlgRotate'), false);
        assert.equal(fake.messagesOf('rotate').length, 1, 'cancel and Escape send nothing');
      });
    }
  });
});

describe('extraction', () => {
  it('opens on the current page and sends the range as typed, reversed ranges included', async () => {
    await withPage({}, async ({ page, fake }) => {
      await openDocument(page, fake);
      await goToPage(page, 4);
      await settle(page);
      await fake.run(SCRIPTS.extract);
      assert.deepEqual(await page.evaluate(() => [extractFrom.value, extractTo.value]), ['4', '4']);
      await page.check('input[name="extractMode"][value="range"]');
      const cases = [['5', '2', 5, 2], ['2', '5', 2, 5], ['3a', '4', 3, 4], [' 1 ', '1', 1, 1]];
      for (const [from, to, sentFrom, sentTo] of cases) {
        fake.clearRecords();
        await fake.run(SCRIPTS.extract);
        await page.fill('#extractFrom', from);
        await page.fill('#extractTo', to);
        await page.click('#btnExtractOk');
        assert.deepEqual(sentTexts(fake, 'extract'),
          [`{"kind":"extract","payload":{"mode":"range","currentPage":4,"from":${sentFrom},"to":${sentTo}}}`], `${from}..${to}`);
        assert.equal(await isOpen(page, 'dlgExtract'), false);
      }
    });
  });

  it('takes a page number typed into either field as the range, without the range being chosen first', async () => {
    await withPage({}, async ({ page, fake }) => {
      await openDocument(page, fake);
      // [the field typed into, what is typed, the range sent]
      const cases = [['#extractTo', '3', 1, 3], ['#extractFrom', '4', 4, 1]];
      for (const [field, typed, from, to] of cases) {
        fake.clearRecords();
        await fake.run(SCRIPTS.extract);
        await page.check('input[name="extractMode"][value="current"]');
        await page.fill(field, typed);
        await page.click('#btnExtractOk');
        assert.deepEqual(fake.messagesOf('extract').map((m) => m.payload),
          [{ mode: 'range', currentPage: 1, from, to }], field);
      }
    });
  });

  it('refuses a range with an empty, zero or negative end, or past the last page, and keeps the dialog open', async () => {
    const NUMBERS = { ja: 'ページ番号を正しく入力してください', en: 'Please enter valid page numbers' };
    const OUTSIDE = { ja: 'ページ範囲が不正です（1〜5の範囲で指定してください）', en: 'Invalid page range (enter pages from 1 to 5)' };
    const cases = [['0', '3', NUMBERS], ['', '3', NUMBERS], ['3', '', NUMBERS], ['2', '-1', NUMBERS], ['x', '2', NUMBERS],
      ['3', '6', OUTSIDE], ['30', '50', OUTSIDE], ['6', '2', OUTSIDE]];
    for (const locale of ['ja', 'en']) {
      await withPage({ locale }, async ({ page, fake }) => {
        await openDocument(page, fake);
        await fake.run(SCRIPTS.extract);
        await page.check('input[name="extractMode"][value="range"]');
        for (const [from, to, text] of cases) {
          await page.fill('#extractFrom', from);
          await page.fill('#extractTo', to);
          await page.press('#extractTo', 'Enter');
          assert.equal(await messageShown(page), text[locale], `${locale} ${from}..${to}`);
          await closeMessage(page);
          assert.equal(await isOpen(page, 'dlgExtract'), true);
        }
        assert.deepEqual(fake.messagesOf('extract'), []);
        // The last page itself is in range.
        await page.fill('#extractFrom', '5');
        await page.fill('#extractTo', '4');
        await page.click('#btnExtractOk');
        assert.equal(await messageShown(page), null);
        assert.equal(fake.messagesOf('extract').length, 1);
      });
    }
  });

  it('sends null ends for the current page whatever the fields hold', async () => {
    await withPage({ locale: 'en' }, async ({ page, fake }) => {
      await openDocument(page, fake);
      await goToPage(page, 3);
      await settle(page);
      await fake.run(SCRIPTS.extract);
      // Typing chooses the range; "current" chosen after it holds.
      await page.fill('#extractFrom', '0');
      await page.fill('#extractTo', '');
      await page.check('input[name="extractMode"][value="current"]');
      await page.click('#btnExtractOk');
      assert.equal(await messageShown(page), null);
      assert.deepEqual(sentTexts(fake, 'extract'),
        ['{"kind":"extract","payload":{"mode":"current","currentPage":3,"from":null,"to":null}}']);
      assert.deepEqual(await page.evaluate(() => [extractFrom.getAttribute('aria-label'), extractTo.getAttribute('aria-label')]),
        ['Start page', 'End page']);
    });
  });

  it('keeps the mode for the next opening', async () => {
    await withPage({}, async ({ page, fake }) => {
      await openDocument(page, fake);
      await fake.run(SCRIPTS.extract);
      await page.check('input[name="extractMode"][value="range"]');
      await page.click('#dlgExtract button[value="cancel"]');
      await fake.run(SCRIPTS.extract);
      assert.equal(await page.evaluate(() => document.querySelector('input[name="extractMode"]:checked').value), 'range');
    });
  });
});

describe('keys in the document dialogs', () => {
  it('acts on OK on Enter in a field: a refused value keeps the dialog with its message', async () => {
    await withPage({}, async ({ page, fake }) => {
      await openDocument(page, fake);
      await goToPage(page, 2);
      await settle(page);
      answerRotate(fake);

      await fake.run(SCRIPTS.rotate);
      await page.check('input[name="rotateDir"][value="left"]');
      await page.press('input[name="rotateDir"][value="left"]', 'Enter');
      assert.equal(await isOpen(page, 'dlgRotate'), false);
      assert.deepEqual(sentTexts(fake, 'rotate'),
        ['{"kind":"rotate","payload":{"scope":"current","currentPage":2,"direction":"left","degrees":90}}']);
      await settle(page);

      await fake.run(SCRIPTS.extract);
      await page.check('input[name="extractMode"][value="range"]');
      await page.fill('#extractTo', '0');
      await page.press('#extractTo', 'Enter');
      assert.equal(await messageShown(page), 'ページ番号を正しく入力してください');
      await page.keyboard.press('Enter');
      assert.equal(await messageShown(page), null, 'Enter closes the message');
      assert.equal(await isOpen(page, 'dlgExtract'), true, 'the dialog stays for a corrected value');
      await page.fill('#extractTo', '4');
      await page.press('#extractFrom', 'Enter');
      assert.equal(await isOpen(page, 'dlgExtract'), false);
      assert.deepEqual(sentTexts(fake, 'extract'),
        ['{"kind":"extract","payload":{"mode":"range","currentPage":2,"from":2,"to":4}}']);

      await fake.run(SCRIPTS.saveNew);
      await page.press('#saveEncryptedInput', 'Enter');
      assert.equal(await isOpen(page, 'dlgSaveEncrypted'), true, 'an empty password is not sent');
      await page.fill('#saveEncryptedInput', 'パス');
      // The Enter that ends an input method's composition only ends it.
      await page.evaluate(() => saveEncryptedInput.dispatchEvent(
        new KeyboardEvent('keydown', { key: 'Enter', isComposing: true, bubbles: true, cancelable: true })));
      assert.equal(await isOpen(page, 'dlgSaveEncrypted'), true);
      await page.press('#saveEncryptedInput', 'Enter');
      assert.equal(await isOpen(page, 'dlgSaveEncrypted'), false);
      assert.deepEqual(sentTexts(fake, 'save-encrypted'),
        ['{"kind":"save-encrypted","payload":{"mode":"new","password":"パス"}}']);
    });
  });

  it('sends nothing on Escape in a field', async () => {
    await withPage({}, async ({ page, fake }) => {
      await openDocument(page, fake);
      for (const [script, dialog, field] of [[SCRIPTS.extract, 'dlgExtract', '#extractFrom'],
        [SCRIPTS.saveSame, 'dlgSaveEncrypted', '#saveEncryptedInput']]) {
        await fake.run(script);
        await page.fill(field, '3');
        await page.press(field, 'Escape');
        assert.equal(await isOpen(page, dialog), false, dialog);
      }
      assert.deepEqual(fake.messages.filter((m) => m.kind === 'extract' || m.kind === 'save-encrypted'), []);
    });
  });
});

describe('saving with a password', () => {
  const TEXTS = {
    ja: {
      new: ['新規パスワードを設定して保存', '新しいパスワードを入力してください。'],
      same: ['同一パスで保存', '現在のパスワードを入力してください。'],
      cancel: 'キャンセル'
    },
    en: {
      new: ['Set New Password and Save', 'Enter a new password.'],
      same: ['Save with Same Password', 'Enter the current password.'],
      cancel: 'Cancel'
    }
  };
  const dialogTexts = (page) => page.evaluate(() => [saveEncryptedDialogTitle.textContent, saveEncryptedPrompt.textContent]);

  it('shows the texts of each mode, empties the field and sends the mode lower-cased', async () => {
    for (const locale of ['ja', 'en']) {
      await withPage({ locale }, async ({ page, fake }) => {
        await openDocument(page, fake);
        const cases = [["'new'", 'new', 'new'], ["'same-path'", 'same', 'same-path'], ["'SAME'", 'same', 'same'],
          ['', 'new', 'new'], ["'Other'", 'new', 'other']];
        for (const [arg, texts, sentMode] of cases) {
          fake.clearRecords();
          await page.evaluate(() => { saveEncryptedInput.value = 'left over'; });
          await fake.run(`window.velnoPromptSaveEncrypted(${arg})`);
          assert.equal(await isOpen(page, 'dlgSaveEncrypted'), true);
          assert.deepEqual(await dialogTexts(page), TEXTS[locale][texts], `${arg} ${locale}`);
          assert.equal(await page.evaluate(() => saveEncryptedInput.value), '', 'emptied on opening');
          await page.waitForFunction(() => document.activeElement === saveEncryptedInput);
          await page.keyboard.type(' pass ');
          await page.click('#saveEncryptedOkBtn');
          assert.equal(await isOpen(page, 'dlgSaveEncrypted'), false);
          assert.deepEqual(sentTexts(fake, 'save-encrypted'),
            [`{"kind":"save-encrypted","payload":{"mode":"${sentMode}","password":" pass "}}`], arg);
          assert.equal(await page.evaluate(() => saveEncryptedInput.value), '', 'emptied once read');
        }
        assert.equal(await page.evaluate(() => saveEncryptedCancelBtn.textContent), TEXTS[locale].cancel);
      });
    }
  });

  it('keeps the dialog open on an empty password and closes without sending on cancel', async () => {
    await withPage({}, async ({ page, fake }) => {
      await openDocument(page, fake);
      await fake.run(SCRIPTS.saveNew);
      assert.deepEqual(await page.evaluate(() => [saveEncryptedInput.type, saveEncryptedInput.autocomplete]),
        ['password', 'new-password']);
      await page.click('#saveEncryptedOkBtn');
      assert.equal(await isOpen(page, 'dlgSaveEncrypted'), true);
      await page.fill('#saveEncryptedInput', 'secret');
      await page.click('#saveEncryptedCancelBtn');
      assert.equal(await isOpen(page, 'dlgSaveEncrypted'), false);
      // The dialog's close event, which follows the closing, empties the field.
      await page.waitForFunction(() => saveEncryptedInput.value === '');
      assert.deepEqual(fake.messagesOf('save-encrypted'), []);
    });
  });

  it('sends a blank password as typed and takes the saved file back from the native side', async () => {
    await withPage({}, async ({ page, fake }) => {
      await openDocument(page, fake);
      fake.respond('save-encrypted', (message, fake) => {
        // The dispatcher drops a blank password; any other is saved under a new name.
        if (message.payload.password.trim() === '') return;
        fake.run('try { if (window.setPdfFile) window.setPdfFile("locked.pdf"); if (window.velnoSetCachedPdfPassword) ' +
          `window.velnoSetCachedPdfPassword(${JSON.stringify(message.payload.password)}); } catch(_){}`).catch(() => {});
      });
      await fake.run(SCRIPTS.saveNew);
      await page.fill('#saveEncryptedInput', '  ');
      await page.click('#saveEncryptedOkBtn');
      assert.deepEqual(fake.messagesOf('save-encrypted').map((m) => m.payload.password), ['  ']);
      await fake.run(SCRIPTS.saveNew);
      await page.fill('#saveEncryptedInput', 'new pw');
      await page.click('#saveEncryptedOkBtn');
      await page.waitForFunction(() => currentFileName === 'locked.pdf');
      await settle(page);
      assert.equal(await page.evaluate(() => cachedPdfPassword), 'new pw');
    });
  });
});

describe('about', () => {
  const aboutState = (page) => page.evaluate(() => ({
    version: aboutVersion.textContent, licence: pdfiumLicenseText.value,
    markup: document.querySelectorAll('#dlgAbout b, #dlgAbout img').length, open: dlgAbout.open
  }));

  it('shows the version and licence as text, "?" without a version, and each call replaces both', async () => {
    await withPage({}, async ({ page, fake }) => {
      const licence = 'Copyright <b>bold</b> & <img src=x onerror="window.__bad=1">\n\tline two';
      await fake.run(SCRIPTS.about({ version: '0.6.6', pdfiumLicense: licence }));
      assert.deepEqual(await aboutState(page), { version: '0.6.6', licence, markup: 0, open: true });
      await page.click('#aboutCloseBtn');
      assert.equal((await aboutState(page)).open, false);
      const cases = [[{ pdfiumLicense: 'L' }, '?', 'L'], [{ version: '', pdfiumLicense: null }, '?', ''],
        [{ version: 7 }, '7', ''], [null, '?', '']];
      for (const [info, version, text] of cases) {
        await fake.run(SCRIPTS.about(info));
        assert.deepEqual(await aboutState(page), { version, licence: text, markup: 0, open: true }, JSON.stringify(info));
        await page.keyboard.press('Escape');
      }
      assert.equal(await page.evaluate(() => window.__bad), undefined);
    });
  });

  it('copies the whole licence text and shows its texts in both languages', async () => {
    for (const [locale, texts] of [['ja', ['バージョン情報', '閉じる', 'PDFium / 関連ライセンス', 'コピー']],
      ['en', ['Version Information', 'Close', 'PDFium / Related Licenses', 'Copy']]]) {
      await withPage({ locale }, async ({ page, fake, context }) => {
        await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: fake.origin });
        await fake.run(SCRIPTS.about({ version: '0.6.6', pdfiumLicense: 'BSD-3-Clause\nline 2' }));
        assert.deepEqual(await page.evaluate(() => [aboutTitle.textContent, aboutCloseBtn.textContent,
          aboutLicensesTitle.textContent, btnCopyPdfiumLicense.textContent]), texts);
        assert.equal(await page.evaluate(() => aboutCloseBtn.getAttribute('aria-label')), texts[1]);
        await page.click('#btnCopyPdfiumLicense');
        await page.waitForFunction(async () => (await navigator.clipboard.readText()) === 'BSD-3-Clause\nline 2');
        assert.equal(await isOpen(page, 'dlgAbout'), true, 'copying leaves the dialog open');
      });
    }
  });
});

describe('settings', () => {
  const checkedTheme = (page) => page.evaluate(() => {
    const radio = document.querySelector('input[name="themeSelect"]:checked');
    return radio ? radio.value : null;
  });

  it('shows the restored theme and applies a choice at once', async () => {
    await withPage({ theme: 'dark', colorScheme: 'dark' }, async ({ page, fake }) => {
      await fake.run(SCRIPTS.settings);
      assert.equal(await isOpen(page, 'dlgSettings'), true);
      assert.equal(await checkedTheme(page), 'dark');
      fake.clearRecords();
      for (const [theme, dark, attr] of [['light', false, 'light'], ['auto', true, null], ['dark', true, 'dark']]) {
        await page.check(`input[name="themeSelect"][value="${theme}"]`);
        assert.deepEqual(await page.evaluate(() => [currentTheme, document.documentElement.getAttribute('data-theme'),
          localStorage.getItem('velno-theme')]), [theme, attr, theme]);
        assert.equal(fake.messages.at(-1).text, `{"kind":"set-native-theme","payload":{"dark":${dark},"theme":"${theme}"}}`, theme);
      }
      await page.click('#settingsCloseBtn');
      assert.equal(await isOpen(page, 'dlgSettings'), false);
      assert.equal(fake.messages.length, 3, 'closing sends nothing');
    });
  });

  it('marks "auto" when nothing was stored, in both languages', async () => {
    for (const [locale, texts] of [
      ['ja', ['設定', 'テーマ', '自動（システム設定に従う）', 'ライトモード', 'ダークモード', '閉じる']],
      ['en', ['Settings', 'Theme', 'System / Auto', 'Light Mode', 'Dark Mode', 'Close']]]) {
      await withPage({ locale }, async ({ page, fake }) => {
        await fake.run(SCRIPTS.settings);
        assert.equal(await checkedTheme(page), 'auto', 'the theme in force is "auto"');
        assert.deepEqual(await page.evaluate(() => ['settingsTitle', 'settingsThemeLabel', 'settingsThemeAuto',
          'settingsThemeLight', 'settingsThemeDark', 'settingsCloseBtn'].map((id) => document.getElementById(id).textContent)), texts);
        assert.equal(await page.evaluate(() => settingsCloseBtn.getAttribute('aria-label')), texts[5]);
        assert.deepEqual(fake.messagesOf('set-native-theme'), [], 'nothing sent before a choice');
      });
    }
  });
});
