// ---- Pages drawn ahead ---------------------------------------------------
// Once the page shown is drawn and the page has nothing else to do, the
// pages beside it (the next one first, then the one before) are drawn ahead
// for the view as it stands and kept decoded, so that a turn to one of them
// only paints it. A turn resets the zoom, so only fitted pages are drawn
// ahead. What is kept belongs to one file generation, one view (its free size
// and pixel ratio) and one zoom: the page server's display gamma is fixed
// for the program's life, and a rotation is an edit, which starts a new
// generation. Any change of them drops it all, and an image that comes back
// for another one is released unseen. The page shown is kept with its two
// neighbours, no more.
const KEPT_PAGES_MAX = 3;
// page number -> { bitmap, cssW, cssH }, for keptPagesKey.
const keptPages = new Map();
let keptPagesKey = '';
// The pages the page server refused to draw ahead for keptPagesKey: they are
// not asked for again until a turn draws them.
const pagesRefusedAhead = new Set();
// The page being drawn ahead: { page, key, image (a promise of the entry or
// null) }, or null.
let pageAhead = null;
let drawAheadScheduled = false;

function keptKeyFor(file, view, zoomFactor) {
  return [file.number, view.w, view.h, view.dpr, zoomFactor].join('|');
}

function dropKeptPages() {
  for (const entry of keptPages.values()) releaseBitmap(entry.bitmap);
  keptPages.clear();
  pagesRefusedAhead.clear();
  keptPagesKey = '';
}

// Drops what was kept for another file, view or zoom than `key`.
function keepPagesFor(key) {
  if (keptPagesKey === key) return;
  dropKeptPages();
  keptPagesKey = key;
}

// The kept image of `page` for the file, view and zoom given, waiting for it
// when it is being drawn ahead; null when it is not kept. The entry stays
// kept: the canvas copies it.
async function keptPageImage(file, page, view, zoomFactor) {
  const key = keptKeyFor(file, view, zoomFactor);
  keepPagesFor(key);
  if (!keptPages.has(page) && pageAhead && pageAhead.page === page && pageAhead.key === key) {
    await file.answer(pageAhead.image);
  }
  return keptPagesKey === key ? keptPages.get(page) || null : null;
}

// The pages worth keeping beside `shown`: itself, the next, the one before.
function pagesBeside(shown) {
  const beside = [shown];
  if (totalPages > 0 && shown < Math.min(totalPages, MAX_SHOWN_PAGE)) beside.push(shown + 1);
  if (shown > 1) beside.push(shown - 1);
  return beside.slice(0, KEPT_PAGES_MAX);
}

// Keeps `entry`, the image of `page` drawn for `key`, when it is still worth
// keeping; releases it otherwise. Pages no longer beside the one shown go.
function keepPageImage(key, page, entry) {
  const beside = pagesBeside(currentPage);
  if (key !== keptPagesKey || !beside.includes(page)) {
    if (keptPages.get(page) !== entry) releaseBitmap(entry.bitmap);
    return;
  }
  const before = keptPages.get(page);
  if (before && before !== entry) releaseBitmap(before.bitmap);
  keptPages.set(page, entry);
  for (const [kept, held] of keptPages) {
    if (!beside.includes(kept)) {
      releaseBitmap(held.bitmap);
      keptPages.delete(kept);
    }
  }
}

// The page shown was drawn from `entry`, for `file`, `view` and `zoomFactor`:
// it is kept when fitted, and its neighbours are drawn ahead once the page is
// idle. True: the entry is taken care of.
function pageShownFrom(file, page, view, zoomFactor, entry) {
  const key = keptKeyFor(file, view, zoomFactor);
  keepPagesFor(key);
  if (zoomFactor === 1.0 && !isPrintWindow && !isMergeWindow) keepPageImage(key, page, entry);
  else if (keptPages.get(page) !== entry) releaseBitmap(entry.bitmap);
  scheduleDrawAhead(true);
  return true;
}

// Whether nothing is drawing, asked for or on its way for the page shown.
function viewerIdle() {
  return !!pdfDoc && !rendering && !pendingEmbedUpdate && firstImagesOnTheirWay === 0;
}

// Drawing ahead (the page helper's drawing, the answer's way here, its
// decoding) takes the processors from the browser's painting and presentation
// of the page just shown, which run in other threads and processes: begun as
// that page's next frame began, it held a turn to a kept page back by a sixth
// of its time and a typed jump by a fifth, on two processors. So once a page
// is shown, its neighbours are asked for once it is on screen (afterPresented)
// and AHEAD_AFTER_SHOWN_MS later: the window shows the frame some 10 to 20 ms
// after the page's next frame has begun. A page shown meanwhile starts the
// wait again.
const AHEAD_AFTER_SHOWN_MS = 50;
let drawAheadAsked = 0;

// Schedules drawing ahead: at once (`afterShown` false) unless it is already
// waiting, or once the page just shown is on screen.
function scheduleDrawAhead(afterShown = false) {
  if (isPrintWindow || isMergeWindow || (drawAheadScheduled && !afterShown)) return;
  drawAheadScheduled = true;
  const asked = ++drawAheadAsked;
  const run = () => {
    if (asked !== drawAheadAsked) return;
    drawAheadScheduled = false;
    drawAhead();
  };
  if (afterShown) afterPresented().then(() => setTimeout(run, AHEAD_AFTER_SHOWN_MS));
  else setTimeout(run, 0);
}

// Draws the first neighbour of the page shown that is not kept, then looks
// for the next one. Nothing is drawn ahead while the page is busy or zoomed
// in; a render that ends schedules it again.
function drawAhead() {
  if (pageAhead || !viewerIdle() || zoom !== 1.0 || !currentFileName) return;
  const file = shownFile;
  const view = viewNow();
  if (!sameView(view, drawnView)) return;
  // The page shown is drawn for this view (before this fragment came, the
  // page first shown was).
  const key = keptKeyFor(file, view, zoom);
  keepPagesFor(key);
  const page = pagesBeside(currentPage).find((p) => p !== currentPage && !keptPages.has(p) &&
    !pagesRefusedAhead.has(p));
  if (page === undefined) return;
  const ahead = { page, key, image: null };
  const refused = () => {
    if (keptPagesKey === key) pagesRefusedAhead.add(page);
    return null;
  };
  ahead.image = fetchPageImage(file, page, view, zoom, true).then((image) => {
    if (!image.bitmap) return refused();
    const entry = { bitmap: image.bitmap, cssW: image.cssW, cssH: image.cssH };
    keepPageImage(key, page, entry);
    return entry;
  }, refused).finally(() => {
    if (pageAhead === ahead) pageAhead = null;
    // Another neighbour, once this one is in.
    if (file.shown) scheduleDrawAhead();
  });
  pageAhead = ahead;
}

// The pages kept for the view shown now, in order.
function keptPageNumbers() {
  if (!pdfDoc || keptPagesKey !== keptKeyFor(shownFile, viewNow(), zoom)) return [];
  return [...keptPages.keys()].sort((a, b) => a - b);
}

// Whether nothing is being drawn ahead or waiting to be.
function drawAheadIdle() {
  return !pageAhead && !drawAheadScheduled;
}

// The page shown before this fragment came has its neighbours drawn ahead too.
scheduleDrawAhead();
