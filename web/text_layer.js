// ---- Text layer and search state -----------------------------------------
// Text-select mode and the in-page search each open their own PDF.js document
// from the raw file and lay the shown page's text out, transparent, over the
// page image. Without PDF.js both do nothing visible.
const PDFJS_WORKER_SRC = '/pdfjs/pdf.worker.js';
// isEvalSupported: false keeps PDF.js from compiling fonts into functions, so
// a crafted font can never run script in the page.
const PDFJS_DOCUMENT_OPTIONS = Object.freeze({
  disableFontFace: true, cMapUrl: '/pdfjs/cmaps/', cMapPacked: true, isEvalSupported: false
});
const SEARCH_DELAY_MS = 200;
const SEARCH_HIGHLIGHT_NAME = 'search-hit';
const MENU_WINDOW_MARGIN = 4;
// PDF.js names one of three generic families for each text piece; these
// stacks put the installed fonts with the common PDF fonts' metrics first
// (the font faces of text_layer.css), Japanese faces next.
const TEXT_FONT_STACKS = Object.freeze({
  'sans-serif': 'Helvetica, "MS-PGothic", sans-serif',
  serif: '"Times-Roman", "HeiseiMin-W3", serif',
  monospace: 'Courier, "MS-Gothic", monospace'
});

const searchPanel = byId('searchPanel');
const searchInput = byId('searchInput');
const searchCount = byId('searchCount');
const btnSearchClose = byId('btnSearchClose');
const textSelectContextMenu = byId('textSelectContextMenu');
const btnCopySelectedText = byId('btnCopySelectedText');

let searchTimer = null;

// One feature's PDF.js document, its running layout task and its layer.
function createTextFeature(classes) {
  return {
    classes,
    doc: null,
    opening: null,
    loadingTask: null,
    headBefore: null,
    generation: 0,
    task: null,
    layer: null
  };
}
const textSelectFeature = createTextFeature(['textLayer', 'active']);
const searchFeature = createTextFeature(['textLayer']);

function pdfJsAvailable() {
  return typeof pdfjsLib !== 'undefined' && !!pdfjsLib && typeof pdfjsLib.getDocument === 'function';
}

function setPdfJsWorkerSrc() {
  try { pdfjsLib.GlobalWorkerOptions.workerSrc = PDFJS_WORKER_SRC; } catch (_) {}
}

// The viewer adds PDF.js's script once the first page is drawn; a feature used
// while that script is still loading waits for it. Script load and error
// events do not bubble, but the capture phase sees them.
let pdfJsScriptSettled = false;
const pdfJsScriptWaiters = [];
const isPdfJsScript = (el) =>
  el instanceof HTMLScriptElement && (el.getAttribute('src') || '').split('?')[0] === '/pdfjs/pdf.js';
for (const type of ['load', 'error']) {
  document.addEventListener(type, (e) => {
    if (!isPdfJsScript(e.target)) return;
    pdfJsScriptSettled = true;
    if (type === 'load' && pdfJsAvailable()) setPdfJsWorkerSrc();
    for (const resume of pdfJsScriptWaiters.splice(0)) resume();
  }, true);
}

function pdfJsLoaded() {
  const pending = !pdfJsAvailable() && !pdfJsScriptSettled && [...document.scripts].some(isPdfJsScript);
  return pending ? new Promise((resolve) => pdfJsScriptWaiters.push(resolve)) : Promise.resolve();
}

// ---- PDF.js documents ----------------------------------------------------
function headStyleElements() {
  return new Set(document.head ? document.head.querySelectorAll('style, link') : []);
}

async function fetchRawPdf() {
  const resp = await fetch('/pdf?t=' + Date.now(), { cache: 'no-store' });
  if (!resp.ok) throw await requestFailure(resp);
  return new Uint8Array(await resp.arrayBuffer());
}

// The password the document was opened with, in the forms PDF.js may need:
// as typed (revision 6 reads it as UTF-8, earlier revisions by the low byte of
// each character), then as its UTF-8 bytes, which is how the program protects
// a document with a revision 4 password beyond Latin-1.
function pdfJsPasswords(password) {
  if (typeof password !== 'string' || password === '') return [];
  const utf8 = String.fromCharCode(...new TextEncoder().encode(password));
  return utf8 === password ? [password] : [password, utf8];
}

// PDF.js asks for a password only when the document needs one: each request
// gets the next form, and the open fails once none is left.
function answerPasswordRequests(loadingTask, passwords) {
  let next = 0;
  loadingTask.onPassword = (answer) => {
    answer(next < passwords.length ? passwords[next++] : new Error('no password opens the document'));
  };
}

// The feature's document, opened once per file or reload, with the password
// the viewer holds at that moment. A document that
// finishes opening after the feature dropped it is destroyed, not kept.
function featureDocument(feature) {
  if (feature.doc) return Promise.resolve(feature.doc);
  if (feature.opening) return feature.opening;
  const generation = feature.generation;
  feature.headBefore = headStyleElements();
  const opening = (async () => {
    const data = await fetchRawPdf();
    if (feature.generation !== generation) throw new Error('document dropped');
    const loadingTask = pdfjsLib.getDocument({ data, ...PDFJS_DOCUMENT_OPTIONS });
    answerPasswordRequests(loadingTask, pdfJsPasswords(cachedPdfPassword));
    feature.loadingTask = loadingTask;
    const doc = await loadingTask.promise;
    if (feature.generation !== generation) {
      try { doc.destroy(); } catch (_) {}
      throw new Error('document dropped');
    }
    feature.loadingTask = null;
    feature.doc = doc;
    return doc;
  })();
  feature.opening = opening;
  opening.catch(() => {
    if (feature.opening === opening) {
      feature.opening = null;
      feature.loadingTask = null;
    }
  });
  return opening;
}

function cancelLayerTask(feature) {
  const task = feature.task;
  feature.task = null;
  try { if (task && typeof task.cancel === 'function') task.cancel(); } catch (_) {}
}

function removeFeatureLayer(feature) {
  cancelLayerTask(feature);
  if (feature.layer) feature.layer.remove();
  feature.layer = null;
}

// Drops the feature's document: an opening still under way is abandoned, and
// the head styles PDF.js added since the document was opened are removed.
function dropFeatureDocument(feature) {
  feature.generation++;
  const { doc, loadingTask, headBefore } = feature;
  feature.doc = null;
  feature.opening = null;
  feature.loadingTask = null;
  feature.headBefore = null;
  try { if (loadingTask && typeof loadingTask.destroy === 'function') loadingTask.destroy(); } catch (_) {}
  try { if (doc && typeof doc.destroy === 'function') doc.destroy(); } catch (_) {}
  if (headBefore && document.head) {
    for (const el of document.head.querySelectorAll('style, link')) {
      if (!headBefore.has(el)) el.remove();
    }
  }
}

function destroyPdfJsDocs() {
  dropFeatureDocument(textSelectFeature);
  dropFeatureDocument(searchFeature);
}

// ---- Laying the page's text out ------------------------------------------
// matrix(a, b, c, d, e, f) for the page's rotation; W and H are the layer's
// unrotated width and height.
function textLayerTransform(rotation, w, h) {
  switch (rotation) {
    case 90: return `matrix(0, 1, -1, 0, ${h}, 0)`;
    case 180: return `matrix(-1, 0, 0, -1, ${w}, ${h})`;
    case 270: return `matrix(0, -1, 1, 0, 0, ${w})`;
    default: return 'none';
  }
}

function withTextFontStacks(textContent) {
  for (const style of Object.values(textContent.styles || {})) {
    const stack = style && TEXT_FONT_STACKS[style.fontFamily];
    if (stack) style.fontFamily = stack;
  }
  return textContent;
}

// The stacks' fonts are loaded before the first layout: PDF.js measures every
// text piece on a canvas, which would otherwise measure with a fallback font.
let textFontsReady = null;
function loadTextFonts() {
  if (!textFontsReady) {
    const families = new Set(Object.values(TEXT_FONT_STACKS).flatMap((s) => s.split(',').slice(0, -1)));
    textFontsReady = Promise.all([...families].map((family) =>
      document.fonts.load('16px ' + family.trim(), 'a\u3042').catch(() => null))).catch(() => null);
  }
  return textFontsReady;
}

// The unrotated page box is [x0, y0, x1, y1], not always from 0 0: its size
// is the difference of its corners.
function layerWidth(viewBox, scale) { return (viewBox[2] - viewBox[0]) * scale; }
function layerHeight(viewBox, scale) { return (viewBox[3] - viewBox[1]) * scale; }

// Lays the text of `page` out into a new layer element of the feature, shown
// over the canvas once complete. `stillWanted` is checked after every awaited
// step: a layer for a page or query no longer shown drops itself. Resolves to
// the shown element, or null.
async function layOutPageText(feature, page, stillWanted) {
  await pdfJsLoaded();
  if (!stillWanted() || !pdfJsAvailable()) return null;
  setPdfJsWorkerSrc();
  const doc = await featureDocument(feature);
  if (!stillWanted()) return null;
  const pdfPage = await doc.getPage(page);
  if (!stillWanted()) return null;
  const natural = pdfPage.getViewport({ scale: 1 });
  const cssWidth = parseFloat(pdfCanvas.style.width) || 1;
  const scale = cssWidth / natural.width;
  const viewport = pdfPage.getViewport({ scale });
  const w = layerWidth(viewport.viewBox, scale);
  const h = layerHeight(viewport.viewBox, scale);
  const transform = textLayerTransform(pdfPage.rotate, w, h);
  const textContent = withTextFontStacks(await pdfPage.getTextContent());
  await loadTextFonts();
  if (!stillWanted()) return null;

  removeFeatureLayer(feature);
  const el = document.createElement('div');
  el.className = feature.classes.join(' ');
  el.style.setProperty('--scale-factor', String(scale));
  el.style.transform = transform;
  el.style.visibility = 'hidden';
  (canvasWrapper || document.body).appendChild(el);
  feature.layer = el;

  try {
    const task = pdfjsLib.renderTextLayer({ textContentSource: textContent, container: el, viewport, textDivs: [] });
    feature.task = task;
    // PDF.js sizes the layer itself (rounded); keep the exact page size.
    el.style.width = w + 'px';
    el.style.height = h + 'px';
    await task.promise;
  } catch (_) {}
  if (feature.layer === el) feature.task = null;

  if (!stillWanted() || feature.layer !== el) {
    el.remove();
    if (feature.layer === el) feature.layer = null;
    return null;
  }
  el.style.visibility = '';
  return el;
}

// ---- Text-select mode ----------------------------------------------------
async function applyTextLayer() {
  if (!textSelectMode || !currentFileName || !pdfCanvas.style.width) return;
  const page = currentPage;
  const stillWanted = () => textSelectMode && textSelectActivePage === page && currentPage === page;
  try {
    await layOutPageText(textSelectFeature, page, stillWanted);
  } catch (e) {
    // A layer for a page no longer shown, or a document dropped meanwhile,
    // ends quietly.
    if (stillWanted()) console.error('[TextLayer] applyTextLayer error:', e);
  }
}

function clearTextLayer() {
  textSelectMode = false;
  textSelectActivePage = 0;
  hideTextSelectContextMenu();
  removeFeatureLayer(textSelectFeature);
  if (btnTextSelect) btnTextSelect.classList.remove('btn-active');
}

if (btnTextSelect) {
  btnTextSelect.addEventListener('click', () => {
    if (!currentFileName) return;
    if (textSelectMode) {
      clearTextLayer();
    } else {
      textSelectMode = true;
      textSelectActivePage = currentPage;
      btnTextSelect.classList.add('btn-active');
      applyTextLayer();
    }
    updateZoomControls();
  });
}

// ---- Selecting by dragging -------------------------------------------------
// The text pieces are placed one by one, so a point of the layer between or
// beyond them lies in no text, and the browser takes it for the layer's first
// character: a drag that ends just past a word, or starts a little before it,
// would select from the page's first line instead of the words dragged over.
// While a drag that began on the text-select layer runs, such a point stands
// for the nearest place in the text, found as the browser finds it in a
// page of lines: on the line the point is level with, else on the nearest
// line, at the point's place along it. Lines run the way the page is turned.
let selectionDrag = null;

function isTextPiece(target, layer) {
  return target instanceof Element && target !== layer && layer.contains(target) &&
    [...target.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.data !== '');
}

// The text position the browser finds at a client point, or null.
function caretAt(x, y) {
  if (typeof document.caretPositionFromPoint === 'function') {
    const at = document.caretPositionFromPoint(x, y);
    return at ? { node: at.offsetNode, offset: at.offset } : null;
  }
  if (typeof document.caretRangeFromPoint === 'function') {
    const at = document.caretRangeFromPoint(x, y);
    return at ? { node: at.startContainer, offset: at.startOffset } : null;
  }
  return null;
}

function unitVector(x, y) {
  const length = Math.hypot(x, y);
  return length > 0 ? [x / length, y / length] : [1, 0];
}

function boxCentre(box) { return [(box.left + box.right) / 2, (box.top + box.bottom) / 2]; }

// The span of a box's corners along the direction `u`.
function extentAlong(box, u) {
  const values = [box.left * u[0] + box.top * u[1], box.right * u[0] + box.top * u[1],
    box.left * u[0] + box.bottom * u[1], box.right * u[0] + box.bottom * u[1]];
  return [Math.min(...values), Math.max(...values)];
}

const gapTo = ([lo, hi], value) => Math.max(lo - value, 0, value - hi);

// The layer's text pieces as the screen shows them: the box of each and the
// way its text runs, from its first character to its last (a piece of one
// character runs as the layer is turned).
function textPieceGeometry(layer) {
  const turned = /^matrix\(\s*([-\d.e]+)\s*,\s*([-\d.e]+)/.exec(layer.style.transform || '');
  const layerRun = turned ? unitVector(Number(turned[1]), Number(turned[2])) : [1, 0];
  const pieces = [];
  const walker = document.createTreeWalker(layer, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (node.data === '' || !node.parentElement) continue;
    const box = node.parentElement.getBoundingClientRect();
    if (box.width === 0 && box.height === 0) continue;
    let run = layerRun;
    if (node.data.length > 1) {
      const range = document.createRange();
      range.setStart(node, 0);
      range.setEnd(node, 1);
      const first = boxCentre(range.getBoundingClientRect());
      range.setStart(node, node.data.length - 1);
      range.setEnd(node, node.data.length);
      const last = boxCentre(range.getBoundingClientRect());
      if (Math.hypot(last[0] - first[0], last[1] - first[1]) > 0.5) run = unitVector(last[0] - first[0], last[1] - first[1]);
    }
    pieces.push({ node, box, run });
  }
  return pieces;
}

// The text position for the client point (x, y): in the piece whose line the
// point is level with (else the nearest across the lines), the one nearest
// along its line; there, the position the browser finds at the point brought
// inside the piece, else the piece's nearer end.
function nearestTextPosition(pieces, x, y) {
  let best = null;
  for (const piece of pieces) {
    const across = [-piece.run[1], piece.run[0]];
    const offLine = gapTo(extentAlong(piece.box, across), x * across[0] + y * across[1]);
    const alongLine = gapTo(extentAlong(piece.box, piece.run), x * piece.run[0] + y * piece.run[1]);
    if (!best || offLine < best.offLine || (offLine === best.offLine && alongLine < best.alongLine)) {
      best = { piece, offLine, alongLine };
    }
  }
  if (!best) return null;
  const { node, box, run } = best.piece;
  const inside = (v, lo, hi) => (hi - lo < 1 ? (lo + hi) / 2 : Math.min(Math.max(v, lo + 0.5), hi - 0.5));
  const caret = caretAt(inside(x, box.left, box.right), inside(y, box.top, box.bottom));
  if (caret && caret.node === node) return caret;
  const [lo, hi] = extentAlong(box, run);
  return { node, offset: x * run[0] + y * run[1] <= (lo + hi) / 2 ? 0 : node.data.length };
}

function dragPosition(drag, x, y) {
  if (!drag.pieces) drag.pieces = textPieceGeometry(drag.layer);
  return nearestTextPosition(drag.pieces, x, y);
}

// Puts the selection's ends that the browser took from a point in no text
// back on the text nearest to that point.
function keepSelectionOnText() {
  const drag = selectionDrag;
  const selection = window.getSelection ? window.getSelection() : null;
  if (!drag || drag.layer !== textSelectFeature.layer || !selection || selection.rangeCount === 0) return;
  const anchor = drag.anchor || { node: selection.anchorNode, offset: selection.anchorOffset };
  const focus = drag.blank ? dragPosition(drag, drag.x, drag.y)
    : { node: selection.focusNode, offset: selection.focusOffset };
  if (!anchor.node || !focus) return;
  if (selection.anchorNode === anchor.node && selection.anchorOffset === anchor.offset &&
      selection.focusNode === focus.node && selection.focusOffset === focus.offset) return;
  try { selection.setBaseAndExtent(anchor.node, anchor.offset, focus.node, focus.offset); } catch (_) {}
}

function followSelectionDrag(e) {
  selectionDrag.x = e.clientX;
  selectionDrag.y = e.clientY;
  selectionDrag.blank = !isTextPiece(e.target, selectionDrag.layer);
}

document.addEventListener('mousedown', (e) => {
  selectionDrag = null;
  const layer = textSelectFeature.layer;
  if (e.button !== 0 || !textSelectMode || !layer || !(e.target instanceof Node) || !layer.contains(e.target)) return;
  selectionDrag = { layer, pieces: null, x: e.clientX, y: e.clientY, blank: !isTextPiece(e.target, layer), anchor: null };
  // Shift extends the selection there is: its start stays where it is.
  if (selectionDrag.blank && !e.shiftKey) selectionDrag.anchor = dragPosition(selectionDrag, e.clientX, e.clientY);
}, true);
window.addEventListener('mousemove', (e) => {
  if (!selectionDrag) return;
  // The button was let go outside the window.
  if ((e.buttons & 1) === 0) {
    selectionDrag = null;
    return;
  }
  followSelectionDrag(e);
}, true);
window.addEventListener('mouseup', (e) => {
  if (!selectionDrag || e.button !== 0) return;
  followSelectionDrag(e);
  keepSelectionOnText();
  // The browser may still report the selection it set on the release.
  const drag = selectionDrag;
  setTimeout(() => { if (selectionDrag === drag) selectionDrag = null; }, 0);
}, true);
document.addEventListener('selectionchange', () => { if (selectionDrag) keepSelectionOnText(); });

// ---- Selection menu ------------------------------------------------------
function hideTextSelectContextMenu() {
  if (textSelectContextMenu) textSelectContextMenu.style.display = 'none';
}

function showTextSelectContextMenu(x, y) {
  if (!textSelectContextMenu) return;
  if (btnCopySelectedText) btnCopySelectedText.textContent = t('copy');
  const menu = textSelectContextMenu.style;
  menu.left = '0px';
  menu.top = '0px';
  menu.display = 'block';
  const box = textSelectContextMenu.getBoundingClientRect();
  menu.left = Math.min(x, window.innerWidth - box.width - MENU_WINDOW_MARGIN) + 'px';
  menu.top = Math.min(y, window.innerHeight - box.height - MENU_WINDOW_MARGIN) + 'px';
}

async function copySelectedText() {
  const text = window.getSelection ? String(window.getSelection() || '') : '';
  if (text !== '') {
    try {
      if (navigator.clipboard && typeof navigator.clipboard.writeText === 'function') {
        await navigator.clipboard.writeText(text);
      } else {
        document.execCommand('copy');
      }
    } catch (_) {}
  }
  hideTextSelectContextMenu();
}

if (btnCopySelectedText) btnCopySelectedText.addEventListener('click', copySelectedText);
document.addEventListener('mousedown', (e) => {
  if (!textSelectContextMenu || textSelectContextMenu.style.display === 'none') return;
  if (!(e.target instanceof Node) || !textSelectContextMenu.contains(e.target)) hideTextSelectContextMenu();
}, true);

// ---- Search panel --------------------------------------------------------
function customHighlightsSupported() {
  return typeof CSS !== 'undefined' && !!CSS.highlights && typeof Highlight === 'function';
}

function removeSearchHighlight() {
  try { if (customHighlightsSupported()) CSS.highlights.delete(SEARCH_HIGHLIGHT_NAME); } catch (_) {}
  removeFeatureLayer(searchFeature);
}

function cancelPendingSearch() {
  if (searchTimer !== null) clearTimeout(searchTimer);
  searchTimer = null;
}

// Opening the panel starts opening the search document, so that it is ready
// by the time the first word has been typed.
function openSearchPanel() {
  searchMode = true;
  if (searchPanel) searchPanel.style.display = 'block';
  if (btnPageSearch) btnPageSearch.classList.add('btn-active');
  if (searchInput) {
    searchInput.focus();
    searchInput.select();
  }
  pdfJsLoaded().then(() => {
    if (!searchMode || !pdfJsAvailable()) return;
    setPdfJsWorkerSrc();
    featureDocument(searchFeature).catch(() => {});
    loadTextFonts();
  });
}

function closeSearchPanel() {
  cancelPendingSearch();
  searchMode = false;
  searchQuery = '';
  removeSearchHighlight();
  dropFeatureDocument(searchFeature);
  if (searchPanel) searchPanel.style.display = 'none';
  if (searchInput) searchInput.value = '';
  if (searchCount) searchCount.textContent = '';
  if (btnPageSearch) btnPageSearch.classList.remove('btn-active');
}

if (btnPageSearch) {
  btnPageSearch.addEventListener('click', () => {
    if (!currentFileName) return;
    if (searchMode) closeSearchPanel();
    else openSearchPanel();
  });
}
if (btnSearchClose) btnSearchClose.addEventListener('click', closeSearchPanel);

if (searchInput) {
  searchInput.addEventListener('keydown', (e) => {
    if (e.key !== 'Escape') return;
    e.preventDefault();
    closeSearchPanel();
  });
  searchInput.addEventListener('input', () => {
    cancelPendingSearch();
    searchQuery = searchInput.value;
    removeSearchHighlight();
    if (searchCount) searchCount.textContent = '';
    if (isBlank(searchQuery)) return;
    const query = searchQuery;
    searchTimer = setTimeout(() => {
      searchTimer = null;
      if (searchMode && searchQuery === query) applySearchHighlights();
    }, SEARCH_DELAY_MS);
  });
}

// Dragging the panel by its frame; it stays inside the window.
let searchPanelDrag = null;
if (searchPanel) {
  searchPanel.addEventListener('mousedown', (e) => {
    if (e.target === searchInput || (btnSearchClose && btnSearchClose.contains(e.target))) return;
    e.preventDefault();
    const box = searchPanel.getBoundingClientRect();
    searchPanelDrag = { x: e.clientX, y: e.clientY, left: box.left, top: box.top };
  });
  window.addEventListener('mousemove', (e) => {
    if (!searchPanelDrag) return;
    const maxLeft = window.innerWidth - searchPanel.offsetWidth;
    const maxTop = window.innerHeight - searchPanel.offsetHeight;
    const left = Math.min(maxLeft, Math.max(0, searchPanelDrag.left + e.clientX - searchPanelDrag.x));
    const top = Math.min(maxTop, Math.max(0, searchPanelDrag.top + e.clientY - searchPanelDrag.y));
    searchPanel.style.left = left + 'px';
    searchPanel.style.top = top + 'px';
    searchPanel.style.right = 'auto';
  });
  window.addEventListener('mouseup', () => { searchPanelDrag = null; });
}

// ---- Searching -----------------------------------------------------------
async function applySearchHighlights() {
  if (!searchMode || isBlank(searchQuery) || !currentFileName || !pdfCanvas.style.width) return;
  removeSearchHighlight();
  const page = currentPage;
  const query = searchQuery;
  const stillWanted = () => searchMode && currentPage === page && searchQuery === query;
  try {
    const el = await layOutPageText(searchFeature, page, stillWanted);
    if (!el) return;
    const count = highlightSearchMatches(el, query);
    if (searchCount) searchCount.textContent = count === 0 ? t('search_no_hit') : count + ' ' + tCount('search_hits', count);
  } catch (_) {}
}

// Lower-cases text one code point at a time, so that the same folding serves
// the page text and the query, and records for every unit of the result the
// span of the original text it came from (lower-casing can change a
// string's length, as İ does).
function foldCase(text) {
  let folded = '';
  const from = [];
  const to = [];
  let at = 0;
  for (const ch of text) {
    const lower = ch.toLowerCase();
    folded += lower;
    for (let i = 0; i < lower.length; i++) {
      from.push(at);
      to.push(at + ch.length);
    }
    at += ch.length;
  }
  return { folded, from, to };
}

// Chinese, Japanese and Korean characters, which run on across a line break
// without a space.
const CJK_CHARACTER = /[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Hangul}\u3000-\u303f\u30fc\uff00-\uffef]/u;

// Whether the texts before and after a line break are joined by a space:
// not when either side is a space already, nor between two CJK characters.
function spaceAtLineBreak(before, after) {
  if (before === '' || /\s$/.test(before) || /^\s/.test(after)) return false;
  const last = [...before.slice(-2)].pop();
  const first = String.fromCodePoint(after.codePointAt(0));
  return !(CJK_CHARACTER.test(last) && CJK_CHARACTER.test(first));
}

// The layer's text as one string, with the span of it each text node holds:
// the nodes in document order, joined by one space where a line ends (a line
// break element) so that a phrase wrapped onto the next line reads as it
// does on the page.
function layerText(layer) {
  const pieces = [];
  let text = '';
  let lineEnded = false;
  const walker = document.createTreeWalker(layer, NodeFilter.SHOW_TEXT | NodeFilter.SHOW_ELEMENT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (node.nodeType === Node.ELEMENT_NODE) {
      if (node.nodeName === 'BR') lineEnded = true;
      continue;
    }
    if (node.data === '') continue;
    if (lineEnded && spaceAtLineBreak(text, node.data)) text += ' ';
    lineEnded = false;
    pieces.push({ node, start: text.length, end: text.length + node.data.length });
    text += node.data;
  }
  return { text, pieces };
}

// Marks every occurrence of the query in the layer's text, overlapping ones
// and ones across text pieces and line breaks included, and returns how many
// there are.
function highlightSearchMatches(layer, query) {
  if (isBlank(query)) return 0;
  const { text, pieces } = layerText(layer);
  if (pieces.length === 0) return 0;

  const page = foldCase(text);
  const needle = foldCase(query).folded;
  const matches = [];
  for (let pos = 0; page.folded.length - pos >= needle.length;) {
    const found = page.folded.indexOf(needle, pos);
    if (found < 0) break;
    matches.push({ start: page.from[found], end: page.to[found + needle.length - 1] });
    pos = found + 1;
  }

  if (customHighlightsSupported()) {
    // A range starts in the first node that ends after its start and ends in
    // the last node that starts before its end: an end on the space of a line
    // break stays at the end of the line.
    const ranges = [];
    let first = 0;
    let last = 0;
    for (const { start, end } of matches) {
      while (first < pieces.length && pieces[first].end <= start) first++;
      last = Math.max(last, first);
      while (last + 1 < pieces.length && pieces[last + 1].start < end) last++;
      if (first >= pieces.length || pieces[first].start >= end) continue;
      try {
        const range = document.createRange();
        range.setStart(pieces[first].node, Math.max(0, start - pieces[first].start));
        range.setEnd(pieces[last].node, Math.min(end, pieces[last].end) - pieces[last].start);
        ranges.push(range);
      } catch (_) {}
    }
    CSS.highlights.set(SEARCH_HIGHLIGHT_NAME, new Highlight(...ranges));
  } else {
    for (const piece of pieces) {
      if (matches.some((m) => piece.start < m.end && m.start < piece.end) && piece.node.parentElement) {
        piece.node.parentElement.classList.add('searchHit');
      }
    }
  }
  return matches.length;
}
