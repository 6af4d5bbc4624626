'use strict';
// The page shell: window modes, language, themes, overlay, messages, diagnostics.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launchBrowser, withPage: withBrowserPage, settle } = require('./fake_native.js');

let browser;
before(async () => { browser = await launchBrowser(); });
const withPage = (options, body) => withBrowserPage(browser, options, body);
after(async () => { await browser.close(); });


// The native side's language script, as it runs it.
const localeScript = (code) => `(function(){\n    const locale = ${JSON.stringify(code)};\n    let tries = 0;\n    function apply(){\n        tries++;\n        try {\n            if (window.velnoSetLocale) { window.velnoSetLocale(locale); return; }\n        } catch (_) {}\n        if (tries < 240) setTimeout(apply, 25);\n    }\n    setTimeout(apply, 0);\n})();`;

const texts = (page) => page.evaluate(() => {
  const el = (id) => document.getElementById(id);
  return {
    status: el('status').textContent,
    empty: el('empty').textContent,
    messageTitle: el('messageTitle').textContent,
    zoomIn: el('btnZoomIn').title,
    zoomInLabel: el('btnZoomIn').getAttribute('aria-label'),
    textSelect: el('btnTextSelect').textContent,
    pagebox: document.querySelector('.pagebox').title,
    pageInput: el('pageInput').getAttribute('aria-label'),
    search: el('searchInput').placeholder,
    loading: el('loadingTitle').textContent
  };
});

const JA = {
  status: 'PDF未選択（メニュー: ファイル → ファイルを開く）', empty: 'PDFを開いてください', messageTitle: '確認メッセージ',
  zoomIn: '拡大', zoomInLabel: '拡大', textSelect: 'テキスト選択', pagebox: 'ページ', pageInput: 'ページ番号',
  search: 'ページ内検索', loading: '読み込み中...'
};
const EN = {
  status: 'No PDF selected (Menu: File → Open File...)', empty: 'Please open a PDF first', messageTitle: 'Confirmation Message',
  zoomIn: 'Zoom in', zoomInLabel: 'Zoom in', textSelect: 'Text Select', pagebox: 'Page', pageInput: 'Page number',
  search: 'Find in Page', loading: 'Loading...'
};

describe('language', () => {
  it('normalises language tags', async () => {
    await withPage({}, async ({ page }) => {
      const cases = [['en-US', 'en'], ['EN', 'en'], ['ja-JP', 'ja'], ['JA_jp', 'ja'], ['fr', 'ja'], ['', 'ja'],
        [undefined, 'ja'], [null, 'ja'], ['english', 'en']];
      for (const [tag, expected] of cases) {
        assert.equal(await page.evaluate((tag) => normalizeLocale(tag), tag), expected, `tag ${tag}`);
      }
    });
  });

  it('starts in the browser language', async () => {
    for (const [locale, expected] of [['ja-JP', JA], ['en-US', EN], ['de-DE', JA]]) {
      await withPage({ locale }, async ({ page }) => {
        assert.deepEqual(await texts(page), expected, locale);
      });
    }
  });

  it('switches language from the native script and leaves a running title alone', async () => {
    await withPage({}, async ({ page, fake }) => {
      await fake.run(localeScript('en'));
      await page.waitForFunction(() => currentLocale === 'en');
      assert.deepEqual(await texts(page), EN);
      await page.evaluate(() => setLoading(true, '回転処理中...'));
      await fake.run(localeScript('ja'));
      await page.waitForFunction(() => currentLocale === 'ja');
      assert.equal(await page.evaluate(() => loadingTitle.textContent), '回転処理中...');
      await page.evaluate(() => setLoading(false));
      assert.deepEqual(await texts(page), JA);
    });
  });

  it('rewords the status line of an open file but keeps the name', async () => {
    await withPage({}, async ({ page, fake }) => {
      fake.hold('/pdfium/page.fit.png');
      await page.evaluate(() => setPdfFile('a.pdf'));
      await page.evaluate(() => velnoSetLocale('en'));
      assert.deepEqual(await page.evaluate(() => [statusEl.textContent, statusEl.title]),
        ['a.pdf — Loading...', 'Click to open the folder']);
    });
  });

  it('falls back to the Japanese table, then to the key', async () => {
    await withPage({ locale: 'en-US' }, async ({ page }) => {
      const result = await page.evaluate(() => {
        delete UI_TEXTS.en.copy;
        return [t('copy'), t('close'), t('no.such.key')];
      });
      assert.deepEqual(result, ['コピー', 'Close', 'no.such.key']);
    });
  });

  it('renews a default merge file name on a language switch and keeps a typed one', async () => {
    for (const [name, renewed] of [['結合_202401020304.pdf', true], ['report_202401020304.PDF', true], ['report.pdf', false], ['_202401020304.pdf', false]]) {
      await withPage({ query: '?mergeWindow=1' }, async ({ page }) => {
        const value = await page.evaluate((name) => {
          const field = document.getElementById('mergeSaveFileName');
          field.value = name;
          velnoSetLocale('en');
          return field.value;
        }, name);
        if (renewed) assert.match(value, /^merged_\d{12}\.pdf$/, name);
        else assert.equal(value, name);
      });
    }
  });
});

describe('themes', () => {
  // [stored theme, system scheme, data-theme, messages at start, toolbar background]
  const cases = [
    [null, 'dark', null, [], 'rgb(52, 52, 52)'],
    ['bogus', 'light', null, [], 'rgb(255, 255, 255)'],
    ['dark', 'light', 'dark', [true], 'rgb(52, 52, 52)'],
    ['light', 'dark', 'light', [false], 'rgb(255, 255, 255)'],
    ['auto', 'dark', null, [true], 'rgb(52, 52, 52)'],
    ['auto', 'light', null, [false], 'rgb(255, 255, 255)']
  ];

  it('starts from the stored choice', async () => {
    for (const [theme, colorScheme, attr, sent, toolbar] of cases) {
      await withPage({ theme, colorScheme }, async ({ page, fake }) => {
        const name = `${theme} on ${colorScheme}`;
        const state = await page.evaluate(() => ({
          attr: document.documentElement.getAttribute('data-theme'),
          toolbar: getComputedStyle(document.querySelector('.toolbar')).backgroundColor,
          stored: localStorage.getItem('velno-theme')
        }));
        assert.equal(state.attr, attr, name);
        assert.equal(state.toolbar, toolbar, name);
        assert.equal(state.stored, theme, name);
        assert.deepEqual(fake.messagesOf('set-native-theme').map((m) => m.payload.dark), sent, name);
      });
    }
  });

  it('follows system scheme changes only while the theme is auto', async () => {
    for (const [theme, expected] of [['auto', [true, false]], ['light', [false]], ['dark', [true]]]) {
      await withPage({ theme, colorScheme: 'light' }, async ({ page, fake }) => {
        // auto: stored value at start (false), then the two changes.
        const want = theme === 'auto' ? [false, ...expected] : expected;
        const sent = () => fake.messagesOf('set-native-theme').map((m) => m.payload.dark);
        const themes = () => new Set(fake.messagesOf('set-native-theme').map((m) => m.payload.theme));
        // Each change is waited for where one is expected to be sent; a busy
        // machine may take longer than a fixed pause to deliver it.
        const arrive = async (count) => {
          for (let waited = 0; sent().length < count && waited < 3000; waited += 20) await page.waitForTimeout(20);
          await page.waitForTimeout(100);
        };
        await arrive(want.length - (theme === 'auto' ? 2 : 0));
        await page.emulateMedia({ colorScheme: 'dark' });
        await arrive(want.length - (theme === 'auto' ? 1 : 0));
        await page.emulateMedia({ colorScheme: 'light' });
        await arrive(want.length);
        assert.deepEqual(sent(), want, theme);
        assert.deepEqual([...themes()], [theme], theme);
      });
    }
  });

  it('applies, stores and reports a chosen theme', async () => {
    await withPage({ colorScheme: 'dark' }, async ({ page, fake }) => {
      const results = [];
      for (const theme of ['light', 'dark', 'auto']) {
        results.push(await page.evaluate((theme) => {
          applyTheme(theme);
          return [currentTheme, document.documentElement.getAttribute('data-theme'), localStorage.getItem('velno-theme')];
        }, theme));
      }
      assert.deepEqual(results, [['light', 'light', 'light'], ['dark', 'dark', 'dark'], ['auto', null, 'auto']]);
      assert.deepEqual(fake.messagesOf('set-native-theme').map((m) => m.payload),
        [{ dark: false, theme: 'light' }, { dark: true, theme: 'dark' }, { dark: true, theme: 'auto' }]);
    });
  });
});

describe('shell', () => {
  it('sets the window-mode classes from the query and the platform', async () => {
    // [query, platform caps, print-window-mode, no-native-print, print buttons shown]
    const cases = [
      ['', true, false, false, true],
      ['', false, false, true, false],
      ['?printWindow=1', true, true, false, true],
      ['?printWindow=0&mergeWindow=1', true, false, false, true]
    ];
    for (const [query, platformCaps, printMode, noPrint, shown] of cases) {
      await withPage({ query, platformCaps }, async ({ page }) => {
        const state = await page.evaluate(() => ({
          printMode: document.documentElement.classList.contains('print-window-mode'),
          noPrint: document.documentElement.classList.contains('no-native-print'),
          shown: getComputedStyle(document.getElementById('btnPrintBw')).display !== 'none' &&
            getComputedStyle(document.getElementById('btnPrintColor')).display !== 'none'
        }));
        assert.deepEqual(state, { printMode, noPrint, shown }, `${query} caps ${platformCaps}`);
      });
    }
  });

  it('posts {kind, payload} texts and does nothing without the host channel', async () => {
    await withPage({}, async ({ page, fake }) => {
      await page.evaluate(() => velnoIpcSend('page-changed', { currentPage: 2 }));
      assert.equal(fake.messages.at(-1).text, '{"kind":"page-changed","payload":{"currentPage":2}}');
    });
    await withPage({ ipc: false }, async ({ page }) => {
      assert.equal(await page.evaluate(() => velnoIpcSend('x', {})), undefined);
      await page.evaluate(() => { window.ipc = { postMessage() { throw new Error('host gone'); } }; velnoIpcSend('x', {}); });
    });
  });

  it('forwards diagnostics only in debug mode', async () => {
    await withPage({ query: '?debugFonts=1' }, async ({ page, fake }) => {
      await page.evaluate(() => { console.warn('careful', 3); console.error(new Error('bad')); });
      const ready = fake.messagesOf('debug-ready')[0];
      assert.ok(ready.payload.href.endsWith('/index.html?debugFonts=1'));
      assert.match(ready.payload.ua, /Chrome/);
      assert.deepEqual(fake.messagesOf('console.warn').map((m) => m.payload), [['careful', '3']]);
      const error = fake.messagesOf('console.error').at(-1).payload;
      assert.equal(error.length, 1);
      assert.match(error[0], /^Error: bad/);
    });
    await withPage({}, async ({ page, fake }) => {
      await page.evaluate(() => console.warn('quiet'));
      // The page's own word that its first page is on screen is no diagnostic.
      assert.deepEqual(fake.messages.map((m) => m.kind).filter((kind) => kind !== 'first-page-shown'), []);
    });
  });

  it('shows and hides the overlay, leaving the default title behind', async () => {
    await withPage({ locale: 'en-US' }, async ({ page }) => {
      const overlay = () => page.evaluate(() => [loading.style.display, loadingTitle.textContent, loadingDetail.textContent]);
      await page.evaluate(() => setLoading(true, 'Rotating...', 'page 3'));
      assert.deepEqual(await overlay(), ['flex', 'Rotating...', 'page 3']);
      await page.evaluate(() => setLoading(false));
      assert.deepEqual(await overlay(), ['none', 'Loading...', '']);
      await page.evaluate(() => setLoading(true, ''));
      assert.deepEqual(await overlay(), ['flex', 'Loading...', '']);
      const covers = await page.evaluate(() => document.elementFromPoint(20, 20) === loading);
      assert.equal(covers, true, 'the overlay covers the toolbar too');
    });
  });

  it('shows messages as text in the message dialog', async () => {
    await withPage({}, async ({ page }) => {
      for (const [value, expected] of [['<i>x</i>\nline 2', '<i>x</i>\nline 2'], [undefined, ''], [42, '42']]) {
        const shown = await page.evaluate((v) => {
          showMessage(v);
          const body = document.getElementById('messageBody');
          return [document.getElementById('dlgMessage').open, body.textContent, body.children.length,
            getComputedStyle(body).whiteSpace];
        }, value);
        assert.deepEqual(shown, [true, expected, 0, 'pre-wrap']);
        await page.keyboard.press('Escape');
        await page.waitForFunction(() => !document.getElementById('dlgMessage').open);
      }
    });
  });
});

describe('toolbar', () => {
  // Where each control of the toolbar stands, its own size and the toolbar's height.
  const layout = (page) => page.evaluate(() => {
    const bar = document.querySelector('.toolbar');
    const box = (el) => { const r = el.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; };
    return {
      height: bar.getBoundingClientRect().height,
      controls: Array.from(bar.querySelectorAll('button, .pagebox'), (el) => [el.id || el.className, ...box(el)]),
      status: box(document.getElementById('status')),
      clipped: bar.scrollWidth > bar.clientWidth
    };
  });

  it('keeps one line and every button in place down to 560 px, the file name giving way', async () => {
    for (const locale of ['ja', 'en']) {
      await withPage({ locale, viewport: { width: 1200, height: 700 } }, async ({ page, fake }) => {
        fake.setDocument({ pages: [[612, 792]] });
        await fake.openFile('a quarterly report of the regional offices with every appendix.pdf');
        await settle(page);
        const wide = await layout(page);
        await page.setViewportSize({ width: 560, height: 700 });
        await page.waitForFunction(() => window.innerWidth === 560);
        const narrow = await layout(page);
        assert.equal(narrow.height, wide.height, locale);
        assert.deepEqual(narrow.controls, wide.controls, `${locale}: the buttons stay where they were, at their size`);
        const [last] = narrow.controls.slice(-1);
        assert.ok(last[1] + last[3] <= 560, `${locale}: ${last[0]} ends at ${last[1] + last[3]}, within the window`);
        assert.equal(narrow.clipped, false, locale);
        assert.ok(narrow.status[2] < wide.status[2], `${locale}: the file name is shortened`);
      });
    }
  });
});
