// ---- Viewer state --------------------------------------------------------
const FIT_MARGIN_TOTAL = 2 * VIEW_LAYOUT.fitMargin;
const CSS_PX_PER_PT = 96 / 72;
const MIN_SCALE = 0.25;
const MAX_SCALE = 6.0;
const MIN_ZOOM = 1.0;
const MAX_ZOOM = 6.0;
const ZOOM_STEP = 1.15;
const FIT_ZOOM_LIMIT = 1.0001;
const ZOOM_EQUAL_EPS = 0.0001;
const WHEEL_THRESHOLD_PX = 80;
const WHEEL_INTERVAL_MS = 90;
const WHEEL_LINE_PX = 16;
const WHEEL_MIN_PAGE_PX = 200;
const PASSWORD_ATTEMPTS = 4;
const PASSWORD_WAIT_MS = 60;
// The most pixels the page server draws for one page image.
const PAGE_PIXEL_BUDGET = 40000000;
// The highest page number the page server shows: a longer document's later
// pages cannot be shown, and a number past it is refused.
const MAX_SHOWN_PAGE = 65535;
const PDFIUM_DOC = Object.freeze({ kind: 'pdfium' });

let currentFileName = null;
let currentPage = 1;
let totalPages = 0;
let pdfDoc = null;
let rendering = false;
let pendingEmbedUpdate = false;
let zoom = 1.0;
let pendingScrollTarget = null;
let cachedPdfPassword = null;
let hostPdfReady = true;
// Whether a page has been shown since the page started. Until then the view
// has nothing to scroll: reading or setting its scroll would only lay the page
// out early.
let pageShown = false;
// The native side's number for the open of the current file: a failed first
// load is reported with it. Every new file counts in fileLoads.
let hostOpenId = 0;
let fileLoads = 0;
// The first load of the file shown failed: nothing is loading any more.
let fileLoadFailed = false;
const pageInfoCache = new Map();
const lastNotified = { page: 0 };
let wheelPageDeltaAcc = 0;
let lastWheelPageAt = 0;
// The file (its fileLoads number) the page limit was told for.
let pageLimitToldFor = 0;
// The text layer's modes, which the viewer reads; the text layer's fragment,
// which comes later, switches them.
let textSelectMode = false;
let textSelectActivePage = 0;
let searchMode = false;
let searchQuery = '';

// ---- Page server requests ------------------------------------------------
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const isBlank = (s) => String(s).trim() === '';

function fetchPageServer(path, params, signal) {
  const query = new URLSearchParams();
  for (const [key, value] of Object.entries(params)) query.set(key, String(value));
  query.set('_', String(Date.now()));
  return fetch(path + '?' + query.toString(), { cache: 'no-store', signal });
}

// ---- The file shown ------------------------------------------------------
// Every answer the viewer draws or acts on belongs to the file shown when it
// was asked for. Each file the native side gives the page, and each change
// of the document it makes (an edit, a save under a new name), starts a new
// generation of the file shown (startFileGeneration); the one before ends:
// its requests are cancelled, its password prompt closes without a word, and
// each step of its loads and drawings that comes back afterwards fails as a
// stale answer, which ends that load or drawing without a trace.
//
// A load or a drawing takes the generation shown as it starts (shownFile)
// and awaits every step through it: file.fetch(path, params) for the page
// server's answers, file.answer(promise) for anything else (a body, an image
// decoded, a wait, the prompt). Both give the step's value only while the
// file is still the one shown; isStaleAnswer tells the failure of a step that
// came too late.
function newFileGeneration(number) {
  const ended = new AbortController();
  const file = {
    number,
    signal: ended.signal,
    get shown() { return !ended.signal.aborted; },
    end() { ended.abort(); },
    async answer(step) {
      let value;
      try {
        value = await step;
      } catch (e) {
        if (!file.shown) throw staleAnswer();
        throw e;
      }
      if (!file.shown) {
        if (typeof ImageBitmap !== 'undefined' && value instanceof ImageBitmap) releaseBitmap(value);
        throw staleAnswer();
      }
      return value;
    },
    fetch(path, params) {
      if (!file.shown) return Promise.reject(staleAnswer());
      return file.answer(fetchPageServer(path, params, ended.signal));
    }
  };
  return file;
}

let shownFile = newFileGeneration(0);

function startFileGeneration() {
  shownFile.end();
  callPageFunction('dropKeptPages');
  shownFile = newFileGeneration(shownFile.number + 1);
}

function staleAnswer() {
  const failure = new Error('an answer for a file no longer shown');
  failure.stale = true;
  return failure;
}

const isStaleAnswer = (failure) => !!failure && failure.stale === true;

// The failure of a request (its status in `status`): the page server's own
// text says what failed, in the interface's language, so it is shown as it
// is; an empty answer is told by its status ("HTTP 500"), after the prefix. A
// document without pages (the JSON routes' code) is said in words, after the
// prefix. The body is read for `file` when one is given.
async function requestFailure(resp, file) {
  let text = '';
  try {
    text = await (file ? file.answer(resp.text()) : resp.text());
  } catch (e) {
    if (isStaleAnswer(e)) throw e;
  }
  let failure;
  if (resp.status === 409 || resp.status === 410) {
    // The file at the document's path is no longer the one shown: the native
    // side reopens it, or tells that it is gone.
    failure = new Error(text);
    failure.fileOnDisk = true;
  } else if (resp.status === 404 && text === '{"error":"no_pages"}') {
    failure = pageTextFailure(t('pdf_no_pages'));
  } else if (text !== '') {
    failure = completeFailure(text);
  } else {
    failure = pageTextFailure(answerStatusText(resp));
  }
  failure.status = resp.status;
  return failure;
}

// What an answer without a text of its own says: its status.
const answerStatusText = (resp) => 'HTTP ' + resp.status;

// A failure of a page-side step that already says everything (no prefix).
function completeFailure(text) {
  const failure = new Error(text);
  failure.complete = true;
  return failure;
}

// A failure whose text is one of the page's own, shown after the prefix.
function pageTextFailure(text) {
  const failure = new Error(text);
  failure.pageText = true;
  return failure;
}

// The message for a failed load or render: a complete text alone, else the
// prefix text of `key` with the page's own text for the failure. The words
// of the browser or of a status (a failed fetch, an image that does not
// decode) go to the console, not to the user.
function failureMessage(key, failure) {
  if (failure && failure.complete) return failure.message;
  if (failure && failure.pageText) return tWith(key, { detail: failure.message });
  console.warn('[detail]', failure instanceof Error ? failure.message : String(failure));
  return tWith(key, { detail: t('detail_unknown') });
}

async function passwordErrorCode(file, resp, fallback) {
  try {
    const body = await file.answer(resp.json());
    if (body && typeof body.error === 'string' && body.error) return body.error;
  } catch (e) {
    if (isStaleAnswer(e)) throw e;
  }
  return fallback;
}

function headerNumber(resp, name) {
  const raw = resp.headers.get(name);
  return raw == null ? NaN : Number(raw);
}

function headerCount(resp, name, min) {
  const n = Math.floor(headerNumber(resp, name));
  return Number.isFinite(n) ? Math.max(min, n) : min;
}

// A document with more pages than can be shown says so in its answers: the
// main window tells the user once for the file.
function tellPageLimit(resp) {
  const inFile = headerCount(resp, 'X-Velno-File-Pages', 0);
  if (inFile <= MAX_SHOWN_PAGE || isPrintWindow || isMergeWindow || pageLimitToldFor === fileLoads) return;
  pageLimitToldFor = fileLoads;
  showMessage(tWith('pages_beyond_limit', { count: inFile }));
}

async function decodePageImage(file, resp) {
  const blob = await file.answer(resp.blob());
  try {
    return await file.answer(createImageBitmap(blob, { colorSpaceConversion: 'none' }));
  } catch (e) {
    if (isStaleAnswer(e)) throw e;
    return await file.answer(createImageBitmap(blob));
  }
}

function releaseBitmap(bitmap) {
  try { if (bitmap && typeof bitmap.close === 'function') bitmap.close(); } catch (_) {}
}

// Paints the bitmap on the canvas; it is released unless `kept` (the pages
// drawn ahead may keep it: see keepShownImage).
function drawPageBitmap(bitmap, kept = false) {
  const w = Math.max(1, bitmap.width || 1);
  const h = Math.max(1, bitmap.height || 1);
  // A canvas of the same size is painted over: setting its size would
  // allocate its backing store anew on every page turn.
  if (pdfCanvas.width !== w) pdfCanvas.width = w;
  if (pdfCanvas.height !== h) pdfCanvas.height = h;
  if (pdfCtx) {
    pdfCtx.fillStyle = '#ffffff';
    pdfCtx.fillRect(0, 0, w, h);
    pdfCtx.drawImage(bitmap, 0, 0, w, h);
  }
  if (!kept) releaseBitmap(bitmap);
}

function setCanvasCssSize(cssW, cssH) {
  pdfCanvas.style.width = cssW + 'px';
  pdfCanvas.style.height = cssH + 'px';
}

function showCanvasWrapper() {
  pageShown = true;
  canvasWrapper.style.width = pdfCanvas.style.width;
  canvasWrapper.style.height = pdfCanvas.style.height;
  canvasWrapper.style.display = 'block';
}

// ---- Geometry ------------------------------------------------------------
// The toolbar's height in CSS pixels: its style has it too (--toolbar-height),
// so that the main window's view is known before the page's first layout.
const TOOLBAR_HEIGHT = VIEW_LAYOUT.toolbarHeight;

function availableViewSize() {
  let w = contentEl ? contentEl.clientWidth : 0;
  let h = contentEl ? contentEl.clientHeight : 0;
  if (!w) w = document.body.clientWidth;
  if (!h) h = document.body.clientHeight;
  return { w: Math.max(1, w - FIT_MARGIN_TOTAL), h: Math.max(1, h - FIT_MARGIN_TOTAL) };
}

function devicePixelRatioOrOne() {
  return window.devicePixelRatio || 1;
}

// The view the page on screen was drawn for: its free size and pixel ratio.
// A resize event that leaves both as they were (WebKitGTK sends one as the
// window first shows) keeps the image on screen.
let drawnView = null;

function viewNow() {
  return { ...availableViewSize(), dpr: devicePixelRatioOrOne() };
}

// The main window's view worked out from the window alone, without a
// layout: the content takes the whole window below the toolbar. The first
// image is asked for with it, so that the page server draws it while the
// page lays itself out for the first time.
function viewBeforeLayout() {
  if (isPrintWindow || isMergeWindow) return viewNow();
  return {
    w: Math.max(1, window.innerWidth - FIT_MARGIN_TOTAL),
    h: Math.max(1, window.innerHeight - TOOLBAR_HEIGHT - FIT_MARGIN_TOTAL),
    dpr: devicePixelRatioOrOne()
  };
}

function sameView(a, b) {
  return !!a && !!b && a.w === b.w && a.h === b.h && a.dpr === b.dpr;
}

// The size of a page image for a view: the CSS size the page lays out, and
// the pixels drawn for the view's pixel ratio, no more than the pixel budget
// (the largest size within it with the same aspect, shown at the same CSS
// size, a little less sharp). Worked out step by step as the page server works
// out the fitted first image, in single precision, so that the first image is
// the one the page itself asks for in that view.
function pageImageSize(widthPt, heightPt, view, zoomFactor) {
  const f = Math.fround;
  // The server takes a zoom within the scale's bounds and a pixel ratio of 1 to 4.
  const z = f(Math.min(MAX_SCALE, Math.max(MIN_SCALE, zoomFactor)));
  const dpr = f(Math.min(4, Math.max(1, view.dpr)));
  const baseW = f(Math.max(f(f(widthPt) * f(CSS_PX_PER_PT)), 1));
  const baseH = f(Math.max(f(f(heightPt) * f(CSS_PX_PER_PT)), 1));
  const fit = f(Math.min(f(view.w / baseW), f(view.h / baseH)));
  const scale = f(Math.min(MAX_SCALE, Math.max(MIN_SCALE, f(z * fit))));
  const cssW = Math.max(1, Math.floor(f(baseW * scale)));
  const cssH = Math.max(1, Math.floor(f(baseH * scale)));
  let pxW = Math.max(1, Math.ceil(f(dpr * cssW)));
  let pxH = Math.max(1, Math.ceil(f(dpr * cssH)));
  if (pxW * pxH > PAGE_PIXEL_BUDGET) {
    const k = f(Math.sqrt(PAGE_PIXEL_BUDGET / (pxW * pxH)));
    pxW = Math.max(1, Math.floor(f(pxW * k)));
    pxH = Math.max(1, Math.floor(f(pxH * k)));
    if (pxW * pxH > PAGE_PIXEL_BUDGET) {
      if (pxW >= pxH) pxW = Math.floor(PAGE_PIXEL_BUDGET / pxH);
      else pxH = Math.floor(PAGE_PIXEL_BUDGET / pxW);
    }
  }
  return { cssW, cssH, pxW, pxH };
}

function resetScroll() {
  if (!contentEl || !pageShown) return;
  contentEl.scrollLeft = 0;
  contentEl.scrollTop = 0;
}

function applyPendingScrollTarget() {
  const target = pendingScrollTarget;
  pendingScrollTarget = null;
  if (!target || zoom <= FIT_ZOOM_LIMIT || !contentEl) return;
  contentEl.scrollLeft = Math.max(0, target.xFrac * contentEl.scrollWidth - contentEl.clientWidth / 2);
  contentEl.scrollTop = Math.max(0, target.yFrac * contentEl.scrollHeight - contentEl.clientHeight / 2);
}

function viewCentreFraction(offset, visible, scrollable) {
  return scrollable ? (offset + visible / 2) / scrollable : 0.5;
}

// ---- Viewer print-window hooks -------------------------------------------
function printDialogOpen() {
  const dlg = byId('dlgPrint');
  return !!(dlg && dlg.open);
}

function refreshPrintPreviewAfterRender() {
  callPageFunction('updatePrintPreviewPager');
  if (printDialogOpen()) callPageFunction('schedulePreviewCopy', { maxTries: 12, intervalMs: 60 });
}

// ---- First render and the password loop ----------------------------------
async function renderFirstPageFast(file) {
  const view = viewBeforeLayout();
  // The page asked for: currentPage may move while the answer is on its way.
  const asked = Math.min(MAX_SHOWN_PAGE, currentPage);
  const resp = await file.fetch('/pdfium/page.fit.png', {
    page: asked, vw: view.w, vh: view.h, zoom: zoom, dpr: view.dpr
  });
  if (resp.status === 401) throw new Error('password_required');
  if (!resp.ok) throw await requestFailure(resp, file);
  const total = headerCount(resp, 'X-Velno-Total-Pages', 0);
  if (total > 0) {
    totalPages = total;
    currentPage = Math.min(totalPages, Math.max(1, currentPage));
  }
  const widthPt = headerNumber(resp, 'X-Velno-Width-Pt');
  const heightPt = headerNumber(resp, 'X-Velno-Height-Pt');
  const drawn = total > 0 ? Math.min(total, Math.max(1, asked)) : asked;
  if (widthPt > 0 && heightPt > 0) {
    pageInfoCache.set(drawn, { page: drawn, total_pages: totalPages, width_pt: widthPt, height_pt: heightPt });
  }
  const cssW = headerCount(resp, 'X-Velno-Css-Width', 1);
  const cssH = headerCount(resp, 'X-Velno-Css-Height', 1);
  const bitmap = await decodePageImage(file, resp);
  setCanvasCssSize(cssW, cssH);
  drawPageBitmap(bitmap, true);
  drawnView = view;
  pdfDoc = PDFIUM_DOC;
  showCanvasWrapper();
  applyPendingScrollTarget();
  updateStatus();
  syncPageUi(true);
  refreshPrintPreviewAfterRender();
  tellPageLimit(resp);
  keepShownImage(file, drawn, view, zoom, { bitmap, cssW, cssH });
  return drawn;
}

async function fetchPageInfo(file, page) {
  const resp = await file.fetch('/pdfium/page.json', { page: page });
  if (!resp.ok) return null;
  return await file.answer(resp.json());
}

async function loadDocument(file) {
  if (!currentFileName) return;
  pdfDoc = null;
  totalPages = 0;
  pageInfoCache.clear();
  updateStatus();
  setLoading(true, t('loading'));
  for (let attempt = 0; attempt < PASSWORD_ATTEMPTS; attempt++) {
    const probe = Math.min(MAX_SHOWN_PAGE, Math.max(1, Math.floor(Number(currentPage)) || 1));
    const resp = await file.fetch('/pdfium/page.json', { page: probe });
    if (resp.ok) {
      tellPageLimit(resp);
      const info = await file.answer(resp.json());
      totalPages = Math.max(0, Math.floor(Number(info && info.total_pages)) || 0);
      const clamped = totalPages > 0 ? Math.min(totalPages, probe) : 1;
      if (clamped !== probe) {
        const clampedInfo = await fetchPageInfo(file, clamped).catch((e) => {
          if (isStaleAnswer(e)) throw e;
          return null;
        });
        if (clampedInfo) pageInfoCache.set(clamped, clampedInfo);
      } else {
        pageInfoCache.set(probe, info);
      }
      pdfDoc = PDFIUM_DOC;
      // A page chosen while the document was loading (the print window's
      // start) is kept, within the document.
      currentPage = currentPage === probe ? clamped : Math.min(Math.max(1, totalPages), Math.max(1, currentPage));
      return;
    }
    if (resp.status !== 401) throw await requestFailure(resp, file);
    const code = await passwordErrorCode(file, resp, 'unauthorized');
    if (code === 'password_required' && cachedPdfPassword) {
      velnoIpcSend('pdf-password', { password: cachedPdfPassword });
      await file.answer(sleep(PASSWORD_WAIT_MS));
      continue;
    }
    if (code !== 'password_required' && code !== 'password_incorrect') throw new Error(code);
    if (code === 'password_incorrect') cachedPdfPassword = null;
    // The prompt closes, answered by nothing, once the file is no longer shown.
    const entry = await file.answer(promptPdfPassword(
      code === 'password_incorrect' ? 'pdf_password_retry' : 'pdf_password_prompt', file.signal));
    // Spaces are a password too; only an empty entry gives none.
    if (entry == null || entry === '') throw pageTextFailure(t('pdf_password_cancelled'));
    cachedPdfPassword = entry;
    velnoIpcSend('pdf-password', { password: entry });
    await file.answer(sleep(PASSWORD_WAIT_MS));
  }
  throw completeFailure(t('pdf_load_failed'));
}

// ---- Page rendering ------------------------------------------------------
// The image of `page` for `view` at `zoomFactor`: { bitmap, cssW, cssH }, or
// { refused } with the page server's answer when it did not draw it. A page
// whose size is known is asked for at its exact pixel size; one whose size is
// not yet known (a page at the fit: drawn ahead, or turned or jumped to) is
// asked for fitted, in one request that also tells its size. The page server
// sizes a fitted image as pageImageSize does, so either is the same image. A
// page drawn ahead (`ahead`) says so in its query, which the page server
// ignores.
async function fetchPageImage(file, page, view, zoomFactor, ahead = false) {
  const marked = (params) => (ahead ? { ...params, ahead: 1 } : params);
  const info = pageInfoCache.get(page);
  if (info) {
    const { cssW, cssH, pxW, pxH } = pageImageSize(Number(info.width_pt || 0), Number(info.height_pt || 0),
      view, zoomFactor);
    const resp = await file.fetch('/pdfium/page.png', marked({ page: page, w: pxW, h: pxH }));
    if (!resp.ok) return { refused: resp };
    return { bitmap: await decodePageImage(file, resp), cssW, cssH };
  }
  const resp = await file.fetch('/pdfium/page.fit.png', marked({
    page: page, vw: view.w, vh: view.h, zoom: zoomFactor, dpr: view.dpr
  }));
  if (!resp.ok) return { refused: resp };
  const widthPt = headerNumber(resp, 'X-Velno-Width-Pt');
  const heightPt = headerNumber(resp, 'X-Velno-Height-Pt');
  const total = headerCount(resp, 'X-Velno-Total-Pages', 0);
  if (widthPt > 0 && heightPt > 0) {
    pageInfoCache.set(page, { page: page, total_pages: total, width_pt: widthPt, height_pt: heightPt });
  }
  const cssW = headerCount(resp, 'X-Velno-Css-Width', 1);
  const cssH = headerCount(resp, 'X-Velno-Css-Height', 1);
  return { bitmap: await decodePageImage(file, resp), cssW, cssH };
}

// The image drawn for the page shown goes to the pages drawn ahead, which
// keep it or release it; before they have come, it is released.
function keepShownImage(file, page, view, zoomFactor, image) {
  if (!callPageFunction('pageShownFrom', file, page, view, zoomFactor, image)) releaseBitmap(image.bitmap);
}

// Draws the current page of `file` (the file shown, unless a load of it asks).
async function renderPage(busy, file = shownFile) {
  if (!pdfDoc || !file.shown) return;
  if (rendering) {
    pendingEmbedUpdate = true;
    return;
  }
  rendering = true;
  let passwordLoopRan = false;
  try {
    updateStatus();
    if (busy) setLoading(true, t('rendering'));

    // The page drawn by this pass; a move meanwhile draws again afterwards.
    let page = currentPage;
    // A password answer: the document is loaded again (asking for it), then
    // the page it settles on is drawn.
    const reloadForPassword = async () => {
      pdfDoc = null;
      passwordLoopRan = true;
      await loadDocument(file);
      page = currentPage;
    };
    const view = viewNow();
    const zoomDrawn = zoom;
    // A page drawn ahead (kept_pages, a fragment that comes later) only paints.
    let image = (await callPageFunction('keptPageImage', file, page, view, zoomDrawn)) || null;
    // A page whose size is not known yet is asked for in one fitted request
    // at the fit (fetchPageImage); at a zoom its image is sized from its
    // metrics, asked for first.
    let info = null;
    const fitted = zoomDrawn <= FIT_ZOOM_LIMIT;
    for (let attempt = 0; attempt < 2 && !image && !info && !fitted; attempt++) {
      info = pageInfoCache.get(page) || null;
      if (info) break;
      const resp = await file.fetch('/pdfium/page.json', { page: page });
      if (resp.status === 401) {
        const code = await passwordErrorCode(file, resp, 'password_required');
        if (code !== 'password_required' && code !== 'password_incorrect') throw new Error(code);
        await reloadForPassword();
        continue;
      }
      if (!resp.ok) throw await requestFailure(resp, file);
      info = await file.answer(resp.json());
      pageInfoCache.set(page, info);
    }
    for (let attempt = 0; attempt < 2 && !image; attempt++) {
      const got = await fetchPageImage(file, page, view, zoomDrawn);
      if (got.refused) {
        if (got.refused.status === 401) {
          await reloadForPassword();
          continue;
        }
        throw await requestFailure(got.refused, file);
      }
      image = got;
    }
    if (!image) throw completeFailure(t('render_failed'));

    setCanvasCssSize(image.cssW, image.cssH);
    drawPageBitmap(image.bitmap, true);
    drawnView = view;
    showCanvasWrapper();
    applyPendingScrollTarget();
    keepShownImage(file, page, view, zoomDrawn, image);

    if (textSelectMode) {
      if (currentPage !== textSelectActivePage) clearTextLayer();
      else callPageFunction('applyTextLayer');
    }
    if (searchMode && !isBlank(searchQuery)) callPageFunction('applySearchHighlights');
  } finally {
    rendering = false;
    updateStatus();
    // The overlay of a file shown since is that file's.
    if ((busy || passwordLoopRan) && file.shown) setLoading(false);
    if (pendingEmbedUpdate) {
      pendingEmbedUpdate = false;
      setTimeout(updateEmbed, 0);
    }
    if (printDialogOpen()) refreshPrintPreviewAfterRender();
  }
}

// ---- PDF.js --------------------------------------------------------------
// The later fragments, then PDF.js (for the text layer and the search), are
// loaded once the first page drawn is on screen, or a second after the page
// loads otherwise, so that neither holds up the first page: while a first
// image is still on its way then, they wait until it is drawn. PDF.js comes
// after the text layer's fragment, which waits for its script's events.
let pdfjsScriptAdded = false;
function loadPdfjsScript() {
  if (pdfjsScriptAdded) return;
  pdfjsScriptAdded = true;
  loadLaterFragmentsOnceShown().then(() => {
    const script = document.createElement('script');
    script.src = '/pdfjs/pdf.js';
    document.body.appendChild(script);
  }, () => {});
}
let firstImagesOnTheirWay = 0;
window.addEventListener('load', () => setTimeout(() => { if (firstImagesOnTheirWay === 0) loadPdfjsScript(); }, 1000));

// The first image of a document, counted while it is on its way.
async function firstImage(file) {
  firstImagesOnTheirWay++;
  const held = holdFirstPaint();
  try {
    return await renderFirstPageFast(file);
  } finally {
    firstImagesOnTheirWay--;
    if (held) releaseFirstPaint();
  }
}

// The main window's first frame shows its page with it: while the first page
// of a document opened before that frame is on its way, for at most
// FIRST_PAINT_HOLD_MS, nothing of the page is painted, so that the toolbar
// and the page show in one frame instead of a frame of the toolbar and its
// loading text, painted only to be painted again a few milliseconds later
// (that frame held the first page back by its painting, and with compositing
// by a frame's presentation). A first page that takes longer shows them; once
// a frame is painted nothing is held.
const FIRST_PAINT_HOLD_MS = 150;
let framePainted = false;
requestAnimationFrame(() => { framePainted = true; });
function holdFirstPaint() {
  if (framePainted || isPrintWindow || isMergeWindow) return false;
  document.documentElement.classList.add('first-paint-held');
  setTimeout(releaseFirstPaint, FIRST_PAINT_HOLD_MS);
  return true;
}
function releaseFirstPaint() {
  document.documentElement.classList.remove('first-paint-held');
}

// ---- The first page on screen --------------------------------------------
// While the page starts, the native side shows the main window's first page
// itself, where the page shows it (in the colours of view_layout.json). Once
// the page's first load has ended, drawn or not, and the frame that shows
// its outcome has been painted, the page says so, and the native picture
// gives way to the page: a frame's rendering runs the animation frame
// callbacks first and paints last, so a callback of the next frame runs
// after the first was painted and sent.
let firstPageTold = false;
function tellFirstPageShown() {
  if (firstPageTold || isPrintWindow || isMergeWindow) return;
  firstPageTold = true;
  requestAnimationFrame(() => requestAnimationFrame(() => {
    velnoIpcSend('first-page-shown', { dark: themeIsDark() });
  }));
}

// ---- View update ---------------------------------------------------------
async function updateEmbed() {
  if (!currentFileName) {
    canvasWrapper.style.display = 'none';
    emptyEl.style.display = '';
    setLoading(false);
    updateStatus();
    tellFirstPageShown();
    return;
  }
  canvasWrapper.style.display = pdfDoc ? 'block' : 'none';
  emptyEl.style.display = 'none';
  updateStatus();
  notifyPageChanged();

  const file = shownFile;
  if (!pdfDoc) {
    if (!hostPdfReady) {
      updateStatus(t('status_preparing_suffix'));
      setLoading(true, t('loading'), t('preparing'));
      return;
    }
    fileLoadFailed = false;
    setLoading(true, t('loading'));
    let drawn = null;
    try {
      drawn = await loadFirstPage(file);
    } catch (e) {
      // A file shown since owns the view: this load ends without a trace.
      if (isStaleAnswer(e)) return;
      pdfDoc = null;
      totalPages = 0;
      fileLoadFailed = true;
      setLoading(false);
      updateStatus();
      if (!e.fileOnDisk) showMessage(failureMessage('pdf_load_failed_detail', e));
      // The native side then leaves the main window without a document.
      if (!isPrintWindow && !isMergeWindow) velnoIpcSend('pdf-open-failed', { generation: hostOpenId });
    } finally {
      if (file.shown) setLoading(false);
      loadPdfjsScript();
      tellFirstPageShown();
    }
    // A page chosen while the first image was on its way (the print window's
    // start), or a second first image that came before this one, leaves
    // another page on view; a view laid out otherwise than the window alone
    // said (the first image is asked for before the first layout) wants the
    // page drawn for it: the current page is drawn after it.
    if (drawn === null || !pdfDoc || (currentPage === drawn && sameView(drawnView, viewNow()))) return;
  }

  try {
    await renderPage(false, file);
  } catch (e) {
    if (isStaleAnswer(e)) return;
    setLoading(false);
    if (!e.fileOnDisk) showMessage(failureMessage('render_failed_detail', e));
  }
}

// The first drawing of `file`: its fitted first image, which also tells the
// page count. A first image the page server refused in its own words (the
// page could not be drawn: a page the helper stopped, a document that cannot
// be read) is that failure, told at once: the same page asked for again at
// another size would only fail again, after as long. Otherwise (a password
// to ask for, no answer, an image that does not decode) the document is
// loaded through its metrics, asking for its password, and drawn. Resolves to
// the page the first image showed, or null when drawn otherwise.
async function loadFirstPage(file) {
  try {
    return await firstImage(file);
  } catch (e) {
    if (isStaleAnswer(e) || e.status === 500 || e.fileOnDisk) throw e;
  }
  await loadDocument(file);
  await renderPage(true, file);
  return null;
}

function requestEmbedUpdate() {
  if (rendering) {
    pendingEmbedUpdate = true;
    return;
  }
  updateEmbed();
}

// ---- Status line, page field, page reports -------------------------------
// A page turn brings the toolbar's texts up to date three times: each is set
// only when it changes, since a text set anew, even to what it was, is laid
// out and painted again in the frame that paints the page.
function showText(el, text) {
  if (el.textContent !== text) el.textContent = text;
}

function updateStatus(suffix) {
  const extra = suffix == null ? '' : String(suffix);
  if (!currentFileName) {
    showText(statusEl, t('no_pdf_selected_hint'));
    statusEl.classList.remove('clickable');
    statusEl.removeAttribute('title');
    syncPageUi(true);
  } else {
    // A file whose load failed is loading no more.
    showText(statusEl, pdfDoc || fileLoadFailed
      ? currentFileName + extra
      : currentFileName + ' — ' + t('status_loading_suffix') + extra);
    if (!statusEl.classList.contains('clickable')) statusEl.classList.add('clickable');
    if (statusEl.title !== t('open_explorer_hint')) statusEl.title = t('open_explorer_hint');
    syncPageUi(false);
  }
  updateZoomControls();
}

function showPageNumber(text) {
  if (pageInput.value !== text) pageInput.value = text;
}

function syncPageUi(force) {
  if (!currentFileName) {
    showPageNumber('1');
    pageInput.disabled = true;
    showText(pageTotalEl, '?');
    return;
  }
  pageInput.disabled = false;
  showText(pageTotalEl, totalPages > 0 ? String(totalPages) : '?');
  if (force || document.activeElement !== pageInput) showPageNumber(String(currentPage));
}

function notifyPageChanged() {
  if (!currentFileName) return;
  let p = Math.floor(Number(currentPage));
  if (!Number.isFinite(p) || p < 1) p = 1;
  if (p !== lastNotified.page) {
    lastNotified.page = p;
    velnoIpcSend('page-changed', { currentPage: p });
  }
}

// ---- Zoom ----------------------------------------------------------------
let panDrag = null;

function updateZoomControls() {
  const hasFile = !!currentFileName;
  const zoomedIn = zoom > FIT_ZOOM_LIMIT;
  btnZoomIn.disabled = !hasFile;
  btnZoomOut.disabled = !(hasFile && zoomedIn);
  if (panDrag) return;
  const cursor = zoomedIn && !textSelectMode ? 'grab' : '';
  if (contentEl.style.cursor !== cursor) contentEl.style.cursor = cursor;
  if (pdfCanvas.style.cursor !== cursor) pdfCanvas.style.cursor = cursor;
}

function setZoom(factor) {
  let next = Number(factor);
  if (Number.isNaN(next)) next = 1.0;
  next = Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, next));
  if (Math.abs(next - zoom) < ZOOM_EQUAL_EPS) {
    updateZoomControls();
    return;
  }
  if (next > FIT_ZOOM_LIMIT) {
    pendingScrollTarget = zoom <= FIT_ZOOM_LIMIT
      ? { xFrac: 0.5, yFrac: 0.5 }
      : {
          xFrac: viewCentreFraction(contentEl.scrollLeft, contentEl.clientWidth, contentEl.scrollWidth),
          yFrac: viewCentreFraction(contentEl.scrollTop, contentEl.clientHeight, contentEl.scrollHeight)
        };
  } else {
    pendingScrollTarget = null;
  }
  zoom = next;
  if (zoom <= FIT_ZOOM_LIMIT) {
    zoom = 1.0;
    resetScroll();
  }
  updateZoomControls();
  requestEmbedUpdate();
}

btnZoomIn.addEventListener('click', () => { if (currentFileName) setZoom(zoom * ZOOM_STEP); });
btnZoomOut.addEventListener('click', () => { if (currentFileName) setZoom(1.0); });

document.addEventListener('keydown', (e) => {
  if (!e.ctrlKey) return;
  if (e.key === '0' || e.key === '-') {
    e.preventDefault();
    setZoom(1.0);
  } else if (e.key === '+' || e.key === '=') {
    e.preventDefault();
    setZoom(zoom * ZOOM_STEP);
  }
});

// ---- Navigation ----------------------------------------------------------
function goToPage(page) {
  currentPage = page;
  zoom = 1.0;
  pendingScrollTarget = null;
  resetScroll();
  updateZoomControls();
  requestEmbedUpdate();
}

function goPrev() {
  if (!currentFileName) return;
  goToPage(Math.max(1, currentPage - 1));
}

function goNext() {
  if (!currentFileName) return;
  goToPage(pdfDoc && totalPages > 0 ? Math.min(totalPages, currentPage + 1) : currentPage + 1);
}

btnPrev.addEventListener('click', goPrev);
btnNext.addEventListener('click', goNext);

function applyPageInput() {
  if (!currentFileName) return;
  const n = parseInt(String(pageInput.value).trim(), 10);
  if (!Number.isFinite(n) || n <= 0) {
    pageInput.value = String(currentPage);
    return;
  }
  goToPage(totalPages > 0 ? Math.min(n, totalPages) : n);
}

pageInput.addEventListener('keydown', (e) => {
  if (e.key !== 'Enter') return;
  e.preventDefault();
  pageInput.blur();
});
pageInput.addEventListener('blur', applyPageInput);

// One notch of a mouse wheel: a step of lines or pages, or, in pixels, an
// event whose legacy wheelDeltaY is a whole number of 120-unit clicks, as
// WebKitGTK and Chromium report a notch. WebKitGTK moves a notch only 54 px.
function isWheelNotch(e) {
  if (e.deltaMode === 1 || e.deltaMode === 2) return true;
  const clicks = Number(e.wheelDeltaY);
  return Number.isFinite(clicks) && clicks !== 0 && clicks % 120 === 0;
}

function wheelDeltaPixels(e) {
  if (e.deltaMode === 1) return e.deltaY * WHEEL_LINE_PX;
  if (e.deltaMode === 2) return e.deltaY * Math.max(WHEEL_MIN_PAGE_PX, window.innerHeight);
  return e.deltaY;
}

window.addEventListener('wheel', (e) => {
  if (isMergeWindow || isPrintWindow || !currentFileName) return;
  if (!(e.target instanceof Node) || !contentEl.contains(e.target)) return;
  e.preventDefault();
  if (e.ctrlKey) {
    if (e.deltaY < 0) setZoom(zoom * ZOOM_STEP);
    else if (e.deltaY > 0) setZoom(zoom / ZOOM_STEP);
    return;
  }
  const delta = wheelDeltaPixels(e);
  if (!delta) return;
  wheelPageDeltaAcc += delta;
  // A notch turns a page on its own, however few pixels it moves; a
  // touchpad's small deltas add up to the threshold.
  if (isWheelNotch(e) && Math.abs(wheelPageDeltaAcc) < WHEEL_THRESHOLD_PX) {
    wheelPageDeltaAcc = Math.sign(delta) * WHEEL_THRESHOLD_PX;
  }
  if (Math.abs(wheelPageDeltaAcc) < WHEEL_THRESHOLD_PX) return;
  const now = Date.now();
  if (now - lastWheelPageAt < WHEEL_INTERVAL_MS) return;
  lastWheelPageAt = now;
  const forward = wheelPageDeltaAcc > 0;
  wheelPageDeltaAcc = 0;
  if (forward) goNext();
  else goPrev();
}, { passive: false });

// ---- Panning -------------------------------------------------------------
function endPan() {
  if (!panDrag) return;
  panDrag = null;
  updateZoomControls();
}

if (!isMergeWindow && !isPrintWindow) {
  contentEl.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || !currentFileName || zoom <= FIT_ZOOM_LIMIT || textSelectMode) return;
    panDrag = { x: e.clientX, y: e.clientY, left: contentEl.scrollLeft, top: contentEl.scrollTop };
    contentEl.style.cursor = 'grabbing';
    pdfCanvas.style.cursor = 'grabbing';
    e.preventDefault();
  });
  window.addEventListener('mousemove', (e) => {
    if (!panDrag) return;
    contentEl.scrollLeft = panDrag.left - (e.clientX - panDrag.x);
    contentEl.scrollTop = panDrag.top - (e.clientY - panDrag.y);
  });
  window.addEventListener('mouseup', endPan);
  document.documentElement.addEventListener('mouseleave', endPan);
}

// ---- Calls from the native side ------------------------------------------
function startFile(name) {
  fileLoads++;
  startFileGeneration();
  fileLoadFailed = false;
  callPageFunction('destroyPdfJsDocs');
  callPageFunction('clearTextLayer');
  callPageFunction('closeSearchPanel');
  currentFileName = name == null || name === '' ? null : String(name);
  pdfDoc = null;
  totalPages = 0;
  pageInfoCache.clear();
  cachedPdfPassword = null;
  zoom = 1.0;
  pendingScrollTarget = null;
  resetScroll();
}

function setPdfFilePending(name) {
  // An error box about the file before goes with it.
  const box = byId('dlgMessage');
  if (box && box.open) box.close();
  startFile(name);
  currentPage = 1;
  hostPdfReady = false;
  setLoading(true, t('loading'), t('preparing'));
  requestEmbedUpdate();
}

function setPdfFile(name, openId) {
  if (typeof openId === 'number' && Number.isFinite(openId)) hostOpenId = openId;
  startFile(name);
  if (!isPrintWindow) currentPage = 1;
  hostPdfReady = true;
  setLoading(true, t('loading'));
  requestEmbedUpdate();
}

// The document changed on the native side (an edit), or was saved under
// another name, `name` when given: it is loaded again, on the page and at the
// zoom shown.
function velnoReloadPdf(name) {
  if (typeof name === 'string' && name !== '') currentFileName = name;
  startFileGeneration();
  fileLoadFailed = false;
  callPageFunction('destroyPdfJsDocs');
  callPageFunction('clearTextLayer');
  callPageFunction('closeSearchPanel');
  pdfDoc = null;
  hostPdfReady = true;
  pageInfoCache.clear();
  setLoading(true, t('loading'));
  requestEmbedUpdate();
}

// The file at the document's path changed on disk and was opened again as
// the native side's open `openId`: a new file for the page, loaded on the
// page shown (the last one when it has fewer), with `notice` said.
function velnoReopenPdf(name, openId, notice) {
  if (typeof openId === 'number' && Number.isFinite(openId)) hostOpenId = openId;
  const page = currentPage;
  startFile(name);
  currentPage = page;
  hostPdfReady = true;
  setLoading(true, t('loading'));
  requestEmbedUpdate();
  if (typeof notice === 'string' && notice !== '') showMessage(notice);
}

function velnoSetCurrentPage(page) {
  if (!currentFileName) return;
  const n = Math.floor(Number(page));
  currentPage = Number.isFinite(n) ? Math.max(1, n) : 1;
  pageInput.value = String(currentPage);
  notifyPageChanged();
}

function velnoSetCachedPdfPassword(password) {
  cachedPdfPassword = typeof password === 'string' && password !== '' ? password : null;
}

statusEl.addEventListener('click', () => {
  if (currentFileName) velnoIpcSend('open-current-file-folder', {});
});

window.addEventListener('resize', () => {
  if (!currentFileName || !pdfDoc) return;
  if (!rendering && sameView(drawnView, viewNow())) return;
  renderPage().catch(() => {});
});

