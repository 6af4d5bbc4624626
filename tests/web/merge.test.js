'use strict';
// The merge window's page: its view, the files dropped on it sent in slices,
// the list the native side fills, the destination folder and the merge request.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launchBrowser, withPage: withBrowserPage } = require('./fake_native.js');
const { messageShown, closeMessage, overlay } = require('./dialog_reads.js');

let browser;
before(async () => { browser = await launchBrowser(); });
const MERGE_WINDOW = { query: '?mergeWindow=1' };
const withPage = (options, body) => withBrowserPage(browser, { ...MERGE_WINDOW, ...options }, body);
after(async () => { await browser.close(); });

// The native side's scripts, as the merge handlers run them.
const addFile = (entry) => `try { if (window.velnoMergeAddFile) window.velnoMergeAddFile(${JSON.stringify(entry)}); } catch(_){}`;
const setBaseDir = (dir) => `try { if (window.velnoMergeSetBaseDir) window.velnoMergeSetBaseDir(${JSON.stringify(dir)}); } catch(_){}`;
const baseDirRetry = (dir) => '(function(){\n  const dir = ' + JSON.stringify(dir) + ';\n  if (!dir) return;\n' +
  '  let tries = 0;\n  function apply(){\n    tries++;\n    try {\n' +
  '      if (window.velnoMergeSetBaseDir) { window.velnoMergeSetBaseDir(dir); return; }\n' +
  '    } catch (_) {}\n    if (tries < 200) setTimeout(apply, 25);\n  }\n  setTimeout(apply, 0);\n})();';
const started = 'try { if (window.velnoMergeStarted) window.velnoMergeStarted(); } catch(_){}';
const done = (payload) => `try { if (window.velnoMergeDone) window.velnoMergeDone(${JSON.stringify(payload)}); else alert(${JSON.stringify(payload)}); } catch(_){}`;
const locale = (tag) => `window.velnoSetLocale(${JSON.stringify(tag)});`;

const view = (page) => page.evaluate(() => ({
  toolbar: getComputedStyle(document.querySelector('.toolbar')).display,
  merge: getComputedStyle(byId('mergeRoot')).display,
  empty: getComputedStyle(byId('empty')).display,
  canvas: getComputedStyle(byId('canvasWrapper')).display,
  items: Array.from(document.querySelectorAll('#mergeList .mergeItem')).map((e) => [e.textContent, e.title]),
  dir: byId('mergeBaseDirLabel').textContent,
  name: byId('mergeSaveFileName').value,
  labels: ['mergeHint', 'mergeSaveFileNameLabel', 'mergeSaveDirLabel', 'btnMergePickDir', 'btnMergeSave']
    .map((id) => byId(id).textContent)
}));

// Drops files on the merge view as the browser delivers them: [name, size] or
// [name, size, byte] (every byte that value; else byte i is i % 251).
async function drop(page, files, target = '#mergeRoot') {
  await page.evaluate(({ files, target }) => {
    const transfer = new DataTransfer();
    for (const [name, size, fill] of files) {
      const bytes = new Uint8Array(size);
      for (let i = 0; i < size; i++) bytes[i] = fill == null ? i % 251 : fill;
      transfer.items.add(new File([bytes], name, { type: 'application/pdf' }));
    }
    const event = new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true });
    document.querySelector(target).dispatchEvent(event);
    window.lastDropPrevented = event.defaultPrevented;
  }, { files, target });
}

// Waits until the uploads of a drop are sent and the overlay is gone.
async function dropped(page, fake, files, beginCount) {
  await drop(page, files);
  await page.waitForFunction(() => byId('loading').style.display === 'none');
  assert.equal(fake.messagesOf('merge-add-begin').length, beginCount);
}

describe('merge window', () => {
  it('shows the merge view with an empty list, no folder and a time-stamped default name', async () => {
    await withPage({}, async ({ page }) => {
      const shown = await view(page);
      assert.deepEqual([shown.toolbar, shown.merge, shown.empty, shown.canvas], ['none', 'block', 'none', 'none']);
      assert.deepEqual(shown.items, [['（まだファイルがありません）', '']]);
      assert.equal(shown.dir, '未選択');
      assert.match(shown.name, /^結合_\d{12}\.pdf$/);
      assert.deepEqual(shown.labels, ['PDFファイルをこのウィンドウへドラッグ＆ドロップしてください（ドロップした順に結合されます）。',
        '保存ファイル名:', '保存先:', '保存先...', '結合して保存']);
      const now = new Date();
      const stamp = String(now.getFullYear()) + String(now.getMonth() + 1).padStart(2, '0');
      assert.ok(shown.name.startsWith('結合_' + stamp), shown.name);
    });
  });

  it('renews a default name on a language switch and keeps a typed one', async () => {
    await withPage({ locale: 'en-US' }, async ({ page, fake }) => {
      assert.match((await view(page)).name, /^merged_\d{12}\.pdf$/);
      await fake.run(locale('ja'));
      let shown = await view(page);
      assert.match(shown.name, /^結合_\d{12}\.pdf$/);
      assert.equal(shown.dir, '未選択');
      assert.equal(shown.labels[4], '結合して保存');
      await page.fill('#mergeSaveFileName', 'report.pdf');
      await fake.run(locale('en'));
      shown = await view(page);
      assert.equal(shown.name, 'report.pdf');
      assert.deepEqual(shown.items, [['(No files yet)', '']]);
      assert.equal(shown.dir, 'Not selected');
    });
  });

  it('lists the files the native side adds, names as text and paths as tooltips', async () => {
    await withPage({}, async ({ page, fake }) => {
      await fake.run(addFile({ name: 'a.pdf', path: '/home/u/a.pdf' }));
      await fake.run(addFile({ name: '<b>x</b>.pdf', path: '' }));
      await fake.run(addFile({ name: '', path: null }));
      await fake.run('window.velnoMergeAddFile({})');
      assert.deepEqual((await view(page)).items, [
        ['1. a.pdf', '/home/u/a.pdf'], ['2. <b>x</b>.pdf', ''], ['3. (unknown)', ''], ['4. (unknown)', '']]);
      assert.equal(await page.evaluate(() => document.querySelectorAll('#mergeList b').length), 0);
    });
  });

  it('takes the destination folder from the native side, also before its function exists', async () => {
    await withPage({}, async ({ page, fake }) => {
      await fake.run(setBaseDir('   '));
      assert.equal((await view(page)).dir, '未選択');
      await fake.run(setBaseDir(' /home/u/デスクトップ '));
      assert.equal((await view(page)).dir, '/home/u/デスクトップ');
      // The start-up script retries until the page has defined the function.
      await page.evaluate(() => { window.savedSetBaseDir = window.velnoMergeSetBaseDir; window.velnoMergeSetBaseDir = undefined; });
      await fake.run(baseDirRetry('/tmp/later'));
      await page.waitForTimeout(80);
      await page.evaluate(() => { window.velnoMergeSetBaseDir = window.savedSetBaseDir; });
      await page.waitForFunction(() => byId('mergeBaseDirLabel').textContent === '/tmp/later');
      await page.click('#btnMergePickDir');
      assert.deepEqual(fake.messagesOf('merge-pick-dir').map((m) => m.text),
        ['{"kind":"merge-pick-dir","payload":{}}']);
    });
  });
});

describe('merge uploads', () => {
  // The slices of every upload, decoded: id -> [{bytes, isLast}].
  const slices = (fake) => {
    const byId = new Map(fake.messagesOf('merge-add-begin').map((m) => [m.payload.id, []]));
    for (const m of fake.messagesOf('merge-add-chunk')) {
      byId.get(m.payload.id).push({ bytes: Buffer.from(m.payload.dataB64, 'base64'), isLast: m.payload.isLast });
    }
    return byId;
  };
  const pattern = (size) => Buffer.from(Array.from({ length: size }, (_, i) => i % 251));

  it('sends each dropped PDF whole in slices of 262,144 bytes, the last one marked', async () => {
    await withPage({}, async ({ page, fake }) => {
      await dropped(page, fake, [['big.pdf', 600000], ['notes.txt', 10], [' exact.PDF ', 262144], ['empty.pdf', 0]], 3);
      const begins = fake.messagesOf('merge-add-begin').map((m) => m.payload);
      assert.deepEqual(begins.map(({ name, totalBytes }) => [name, totalBytes]),
        [['big.pdf', 600000], ['exact.PDF', 262144], ['empty.pdf', 0]]);
      for (const begin of begins) assert.match(begin.id, /^drop-\d+-[0-9a-f]+$/);
      assert.equal(new Set(begins.map((b) => b.id)).size, 3);
      assert.deepEqual(Object.keys(begins[0]), ['id', 'name', 'totalBytes']);
      assert.deepEqual(Object.keys(fake.messagesOf('merge-add-chunk')[0].payload), ['id', 'dataB64', 'isLast']);

      const sent = slices(fake);
      const [big, exact, empty] = begins.map((b) => sent.get(b.id));
      assert.deepEqual(big.map((s) => [s.bytes.length, s.isLast]), [[262144, false], [262144, false], [75712, true]]);
      assert.ok(Buffer.concat(big.map((s) => s.bytes)).equals(pattern(600000)));
      assert.deepEqual(exact.map((s) => [s.bytes.length, s.isLast]), [[262144, true]]);
      assert.ok(exact[0].bytes.equals(pattern(262144)));
      assert.deepEqual(empty, []);
      // Slices of one file follow its begin message, before the next file's.
      const order = fake.messages.filter((m) => m.kind.startsWith('merge-add')).map((m) => m.payload.id);
      assert.deepEqual(order, [begins[0].id, ...big.map(() => begins[0].id), begins[1].id, begins[1].id, begins[2].id]);
      assert.equal(await page.evaluate(() => window.lastDropPrevented), true);
      // The list waits for the native side.
      assert.deepEqual((await view(page)).items, [['（まだファイルがありません）', '']]);
    });
  });

  it('shows the file being added and leaves no overlay once the drop is sent', async () => {
    await withPage({}, async ({ page, fake }) => {
      await page.evaluate(() => {
        window.overlaySeen = [];
        const original = window.setLoading;
        window.setLoading = (...args) => { window.overlaySeen.push(args.map(String)); return original(...args); };
      });
      await dropped(page, fake, [['one.pdf', 5], ['two.pdf', 5]], 2);
      assert.deepEqual(await page.evaluate(() => window.overlaySeen),
        [['true', '追加中...', 'one.pdf'], ['true', '追加中...', 'two.pdf'], ['false']]);
      assert.equal((await overlay(page)).shown, false);
    });
  });

  it('swallows drops outside the merge view and sends nothing for a drop without PDF files', async () => {
    await withPage({}, async ({ page, fake }) => {
      await drop(page, [['a.pdf', 10]], 'body');
      assert.equal(await page.evaluate(() => window.lastDropPrevented), true);
      await drop(page, [['a.txt', 10], ['.pdf ', 0]]);
      await drop(page, [['   ', 3]]);
      await page.waitForTimeout(50);
      assert.deepEqual(fake.messages.filter((m) => m.kind.startsWith('merge-')).map((m) => m.payload.name),
        ['.pdf']);
    });
  });
});

describe('merge request', () => {
  it('checks the list, then the folder, then the name, and sends the request (button or Enter in the name)', async () => {
    await withPage({}, async ({ page, fake }) => {
      await page.click('#btnMergeSave');
      assert.equal(await messageShown(page), '結合するPDFをドラッグ＆ドロップで追加してください');
      await closeMessage(page);
      await fake.run(addFile({ name: 'a.pdf', path: '/d/a.pdf' }));
      await page.click('#btnMergeSave');
      assert.equal(await messageShown(page), '保存先フォルダを選択してください');
      await closeMessage(page);
      await fake.run(setBaseDir('/home/u/out'));
      await page.fill('#mergeSaveFileName', ' \u3000 ');
      await page.press('#mergeSaveFileName', 'Enter');
      assert.equal(await messageShown(page), '保存ファイル名を入力してください');
      await closeMessage(page);
      assert.equal(fake.messagesOf('merge-save').length, 0);

      await page.fill('#mergeSaveFileName', '  月報.pdf ');
      await page.press('#mergeSaveFileName', 'Enter');
      assert.deepEqual(fake.messagesOf('merge-save').map((m) => m.text),
        ['{"kind":"merge-save","payload":{"baseDir":"/home/u/out","fileName":"月報.pdf"}}']);
      assert.deepEqual(await overlay(page), { shown: true, title: '結合しています...', detail: '' });
      await fake.run(started);
      assert.equal((await overlay(page)).shown, true);
      await fake.run(done({ message: '保存しました: /home/u/out/月報.pdf', ok: true }));
      assert.equal((await overlay(page)).shown, false);
      assert.equal(await messageShown(page), '保存しました: /home/u/out/月報.pdf');
      await closeMessage(page);
      // The list stays for another merge.
      assert.deepEqual((await view(page)).items, [['1. a.pdf', '/d/a.pdf']]);
    });
  });

  it('shows a failure by its own text and reads odd results leniently', async () => {
    await withPage({ locale: 'en-US' }, async ({ page, fake }) => {
      const cases = [
        [{ message: 'Failed to parse PDF: x (b.pdf)', ok: false }, 'Failed to parse PDF: x (b.pdf)'],
        [{ ok: true, message: '' }, 'Done'],
        ['plain text', 'plain text'],
        [{ ok: false }, 'Saving failed']
      ];
      for (const [payload, text] of cases) {
        await fake.run(started);
        await fake.run(done(payload));
        assert.equal((await overlay(page)).shown, false);
        assert.equal(await messageShown(page), text, JSON.stringify(payload));
        await closeMessage(page);
      }
    });
  });

  it('leaves the busy state when the native side refuses the merge with an alert', async () => {
    await withPage({ browserDialogs: true }, async (session) => {
      const { page, fake } = session;
      await fake.run(addFile({ name: 'a.pdf', path: '' }));
      await fake.run(setBaseDir('/out'));
      await page.click('#btnMergeSave');
      assert.equal((await overlay(page)).shown, true);
      await fake.run('alert("同名のファイルが既に存在します。別名を指定してください。"); ' +
        'try { if (window.velnoMergeStartFailed) window.velnoMergeStartFailed(); } catch(_){}');
      assert.equal((await overlay(page)).shown, false);
      assert.deepEqual(session.browserDialogs,
        [{ type: 'alert', message: '同名のファイルが既に存在します。別名を指定してください。' }]);
    });
  });
});
