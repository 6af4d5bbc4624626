'use strict';
// The viewer's password loop against a protected document.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launchBrowser, withPage: withBrowserPage, settle } = require('./fake_native.js');

const LETTER = [612, 792];
const PROTECTED = { pages: [LETTER, LETTER], password: 'secret' };
const REQUIRED = 'パスワードを入力してください。';
const WRONG = 'パスワードが違います。再入力してください。';

let browser;
before(async () => { browser = await launchBrowser(); });
const withPage = (body) => withBrowserPage(browser, {}, body);
after(async () => { await browser.close(); });

// Waits for the password prompt and answers it: a text to enter, or
// 'cancel' / 'escape'. Returns the prompt's message.
async function answerPrompt(page, answer) {
  await page.waitForSelector('#dlgPdfPassword[open]');
  const prompt = await page.evaluate(() => ({
    message: document.getElementById('pdfPasswordMessage').textContent,
    type: document.getElementById('pdfPasswordInput').type,
    value: document.getElementById('pdfPasswordInput').value
  }));
  assert.equal(prompt.type, 'password', 'the entry is masked');
  assert.equal(prompt.value, '', 'the entry starts empty');
  // Counts closings: the next prompt may open again before a wait for the
  // closed dialog would look.
  const closes = await page.evaluate(() => {
    if (window.__promptCloses == null) {
      window.__promptCloses = 0;
      document.getElementById('dlgPdfPassword').addEventListener('close', () => { window.__promptCloses++; });
    }
    return window.__promptCloses;
  });
  if (answer === 'cancel') await page.click('#pdfPasswordCancelBtn');
  else if (answer === 'escape') await page.keyboard.press('Escape');
  else {
    await page.fill('#pdfPasswordInput', answer);
    await page.press('#pdfPasswordInput', 'Enter');
  }
  await page.waitForFunction((n) => window.__promptCloses > n, closes);
  return prompt.message;
}

const passwordsSent = (fake) => fake.messagesOf('pdf-password').map((m) => m.payload.password);
const messageShown = (page) => page.evaluate(() =>
  document.getElementById('dlgMessage').open ? document.getElementById('messageBody').textContent : null);
const drawn = (page) => page.evaluate(() => !!pdfDoc && canvasWrapper.style.display === 'block');

describe('password loop', () => {
  it('asks for the password of a protected document and draws it', async () => {
    await withPage(async ({ page, fake }) => {
      fake.setDocument(PROTECTED);
      await fake.openFile('locked.pdf');
      assert.equal(await answerPrompt(page, 'secret'), REQUIRED);
      await settle(page);
      assert.equal(await drawn(page), true);
      assert.deepEqual(passwordsSent(fake), ['secret']);
      assert.equal(await page.evaluate(() => cachedPdfPassword), 'secret');
      assert.equal(await messageShown(page), null);
      assert.equal(await page.evaluate(() => pageTotal.textContent), '2');
    });
  });

  // Keys typed go to the prompt's field without a click first, also for the
  // file named at start, whose prompt comes up while the page still loads.
  it('takes the password typed without a click, for the file named at start', async () => {
    const options = { setup: (fake) => fake.setDocument(PROTECTED), applyFile: 'locked.pdf' };
    await withBrowserPage(browser, options, async ({ page, fake }) => {
      await page.waitForSelector('#dlgPdfPassword[open]');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'pdfPasswordInput');
      await page.keyboard.type('secret');
      await page.keyboard.press('Enter');
      await settle(page);
      assert.equal(await drawn(page), true);
      assert.deepEqual(passwordsSent(fake), ['secret']);
    });
  });

  it('forgets a wrong cached password and says so in the prompt', async () => {
    await withPage(async ({ page, fake }) => {
      fake.setDocument({ pages: [LETTER] });
      await fake.openFile('locked.pdf');
      await settle(page);
      // The document becomes protected; both sides hold a stale password.
      fake.doc.password = 'secret';
      fake.state = { password: 'stale', passwordRequired: true };
      await fake.run('try { if (window.velnoSetCachedPdfPassword) window.velnoSetCachedPdfPassword("stale"); } catch(_) {}');
      await fake.run('try { if (window.velnoReloadPdf) window.velnoReloadPdf(); } catch(_) {}');
      await page.waitForSelector('#dlgPdfPassword[open]');
      assert.equal(await page.evaluate(() => cachedPdfPassword), null, 'the cache is forgotten before the prompt');
      assert.equal(await answerPrompt(page, 'secret'), WRONG);
      await settle(page);
      assert.equal(await drawn(page), true);
      assert.deepEqual(passwordsSent(fake), ['secret']);
    });
  });

  it('asks for the password when a turn to a page not drawn yet is refused for it, then draws that page', async () => {
    await withPage(async ({ page, fake }) => {
      fake.setDocument({ pages: [LETTER, [842, 595], LETTER] });
      await fake.openFile('locked.pdf');
      await settle(page);
      // The document needs a password from now on (the native side forgot it).
      fake.doc.password = 'secret';
      fake.state = { password: null, passwordRequired: true };
      fake.clearRecords();
      await page.click('#btnNext');
      assert.equal(await answerPrompt(page, 'secret'), REQUIRED);
      await settle(page);
      assert.deepEqual(await page.evaluate(() => [currentPage, pdfCanvas.width > pdfCanvas.height]), [2, true]);
      assert.equal(await drawn(page), true);
      assert.deepEqual(passwordsSent(fake), ['secret']);
      assert.deepEqual(fake.requests.filter((r) => r.path.startsWith('/pdfium/')).map((r) => [r.path, r.query.page]),
        [['/pdfium/page.fit.png', '2'], ['/pdfium/page.json', '2'], ['/pdfium/page.json', '2'], ['/pdfium/page.png', '2']]);
    });
  });

  it('resends a cached password without prompting when the native side needs one', async () => {
    await withPage(async ({ page, fake }) => {
      fake.setDocument({ pages: [LETTER] });
      await fake.openFile('locked.pdf');
      await settle(page);
      fake.doc.password = 'secret';
      fake.state = { password: null, passwordRequired: true };
      await page.evaluate(() => velnoSetCachedPdfPassword('secret'));
      await fake.run('try { if (window.velnoReloadPdf) window.velnoReloadPdf(); } catch(_) {}');
      await settle(page);
      assert.equal(await drawn(page), true);
      assert.deepEqual(passwordsSent(fake), ['secret']);
      assert.equal(await page.evaluate(() => document.getElementById('dlgPdfPassword').open), false);
    });
  });

  it('gives up after four wrong entries, having sent the fourth', async () => {
    await withPage(async ({ page, fake }) => {
      fake.setDocument(PROTECTED);
      await fake.openFile('locked.pdf');
      const prompts = [];
      for (const entry of ['a', 'b', 'c', 'd']) prompts.push(await answerPrompt(page, entry));
      await settle(page);
      assert.deepEqual(prompts, [REQUIRED, WRONG, WRONG, WRONG]);
      assert.deepEqual(passwordsSent(fake), ['a', 'b', 'c', 'd']);
      assert.equal(await messageShown(page), 'PDFの読み込みに失敗しました', 'said once');
      assert.deepEqual(await page.evaluate(() => [pdfDoc, totalPages, loading.style.display]), [null, 0, 'none']);
    });
  });

  it('ends the load when the prompt is cancelled or left empty', async () => {
    for (const answer of ['cancel', 'escape', '']) {
      await withPage(async ({ page, fake }) => {
        fake.setDocument(PROTECTED);
        await fake.openFile('locked.pdf');
        await answerPrompt(page, answer);
        await settle(page);
        assert.equal(await messageShown(page), 'PDFの読み込みに失敗しました: パスワード入力がキャンセルされました',
          `answer ${JSON.stringify(answer)}`);
        assert.deepEqual(passwordsSent(fake), [], `answer ${JSON.stringify(answer)}`);
        assert.equal(await drawn(page), false);
        // The native side learns that this open failed.
        assert.deepEqual(fake.messagesOf('pdf-open-failed').map((m) => m.payload), [{ generation: 1 }]);
      });
    }
  });

  it('keeps a password exactly as typed, blanks included; spaces alone are a password', async () => {
    for (const password of [' pass word ', '   ']) {
      await withPage(async ({ page, fake }) => {
        fake.setDocument({ pages: [LETTER], password });
        await fake.openFile('locked.pdf');
        await answerPrompt(page, password);
        await settle(page);
        assert.equal(await drawn(page), true, JSON.stringify(password));
        assert.deepEqual(passwordsSent(fake), [password]);
      });
    }
  });

  it('caches every password but the empty one', async () => {
    await withPage(async ({ page }) => {
      const cases = [[null, null], ['', null], [' \u3000', ' \u3000'], [' pw ', ' pw '], [42, null], ['x', 'x']];
      for (const [value, expected] of cases) {
        const cached = await page.evaluate((v) => { velnoSetCachedPdfPassword(v); return cachedPdfPassword; }, value);
        assert.equal(cached, expected, `value ${JSON.stringify(value)}`);
      }
    });
  });

  it('closes the prompt of a file no longer shown and sends nothing of it', async () => {
    await withPage(async ({ page, fake }) => {
      fake.setDocument(PROTECTED);
      await fake.openFile('locked.pdf');
      await page.waitForSelector('#dlgPdfPassword[open]');
      await page.fill('#pdfPasswordInput', 'typed for locked.pdf');
      fake.setDocument({ pages: [LETTER] });
      await fake.openFile('plain.pdf');
      await settle(page);
      const state = await page.evaluate(() => ({
        prompt: document.getElementById('dlgPdfPassword').open,
        entry: document.getElementById('pdfPasswordInput').value,
        status: statusEl.textContent, cached: cachedPdfPassword
      }));
      assert.deepEqual(state, { prompt: false, entry: '', status: 'plain.pdf', cached: null });
      assert.deepEqual(passwordsSent(fake), []);
      assert.equal(fake.state.passwordRequired, false, 'the new file is not taken for a protected one');
      assert.equal(await drawn(page), true);
      assert.equal(await messageShown(page), null, 'nothing said of the earlier file');
      assert.deepEqual(fake.messagesOf('pdf-open-failed'), []);
    });
  });

  it('forgets the cached password when another file opens', async () => {
    await withPage(async ({ page, fake }) => {
      await page.evaluate(() => velnoSetCachedPdfPassword('secret'));
      await fake.openFile('next.pdf');
      await settle(page);
      assert.equal(await page.evaluate(() => cachedPdfPassword), null);
    });
  });
});
