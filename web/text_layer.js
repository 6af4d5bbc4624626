// ---- Text layer and search state -----------------------------------------
// Text-select mode and the in-page search each open their own PDF.js document
// from the raw file and lay the shown page's text out, transparent, over the
// page image. Without PDF.js both do nothing visible.
const PDFJS_WORKER_SRC = '/pdfjs/pdf.worker.js';
// isEvalSupported: false keeps PDF.js from compiling fonts into functions, so
// a crafted font can never run script in the page. These documents only read
// text and where it is drawn: maxImageSize 0 leaves the page's images
// undecoded (a scanned page's would take most of a second), and verbosity 0
// keeps PDF.js from logging each one it leaves.
const PDFJS_DOCUMENT_OPTIONS = Object.freeze({
  disableFontFace: true, cMapUrl: '/pdfjs/cmaps/', cMapPacked: true, isEvalSupported: false, maxImageSize: 0, verbosity: 0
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

// ---- Words where the page's glyphs are ------------------------------------
// PDF.js gives a run of text on a line as one piece with its start and its
// width on the page, and the layer stretches the browser's rendering of the
// whole run to that width. Where the page's font and spacing differ from the
// browser's (a justified line, whose spaces are wider; a font the browser
// does not have) the characters drift from the glyphs along the run: a drag
// from a word's first letter starts a letter or two off, and search hits are
// drawn beside their words. So each run is cut into its words and gaps, each
// placed where its glyphs stand on the page, as the page's drawing operators
// put them.

const multiply = (m, n) => [m[0] * n[0] + m[2] * n[1], m[1] * n[0] + m[3] * n[1], m[0] * n[2] + m[2] * n[3],
  m[1] * n[2] + m[3] * n[3], m[0] * n[4] + m[2] * n[5] + m[4], m[1] * n[4] + m[3] * n[5] + m[5]];
const applyMatrix = (m, x, y) => [m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]];

// The text state the drawing operators change, as a page is drawn.
function newTextState() {
  return {
    ctm: [1, 0, 0, 1, 0, 0], textMatrix: [1, 0, 0, 1, 0, 0], x: 0, y: 0, lineX: 0, lineY: 0,
    font: null, fontSize: 0, fontDirection: 1, charSpacing: 0, wordSpacing: 0, hScale: 1, leading: 0, rise: 0
  };
}

function setTextFont(state, commonObjs, name, size) {
  try { state.font = commonObjs.get(name); } catch (_) { state.font = null; }
  state.fontDirection = size < 0 ? -1 : 1;
  state.fontSize = Math.abs(size);
}

function moveText(state, x, y) {
  state.x = state.lineX += x;
  state.y = state.lineY += y;
}

// The glyphs one text-showing operator draws: each one's text and the page
// points where it starts and ends along its line. Advances the text position.
function shownGlyphs(state, glyphs, out) {
  const font = state.font;
  if (!font || state.fontSize === 0 || font.vertical) return;
  const fontMatrix = font.fontMatrix || [0.001, 0, 0, 0.001, 0, 0];
  const advanceScale = state.fontSize * fontMatrix[0];
  const hScale = state.hScale * state.fontDirection;
  const toPage = multiply(state.ctm, state.textMatrix);
  let x = 0;
  for (const glyph of glyphs) {
    if (typeof glyph === 'number') {
      x -= glyph * state.fontSize / 1000;
      continue;
    }
    const width = glyph.width * advanceScale;
    const startX = state.x + x * hScale;
    const endX = state.x + (x + width) * hScale;
    const text = glyph.isSpace || typeof glyph.unicode !== 'string' ? '' : glyph.unicode.replace(/\s/g, '');
    if (text !== '') {
      out.push({
        text,
        start: applyMatrix(toPage, startX, state.y + state.rise),
        end: applyMatrix(toPage, endX, state.y + state.rise)
      });
    }
    x += width + ((glyph.isSpace ? state.wordSpacing : 0) + state.charSpacing) * state.fontDirection;
  }
  state.x += x * hScale;
}

// Every glyph of the page that shows text across it, in drawing order.
async function pageGlyphs(pdfPage) {
  const disable = pdfjsLib.AnnotationMode ? pdfjsLib.AnnotationMode.DISABLE : 0;
  const { fnArray, argsArray } = await pdfPage.getOperatorList({ annotationMode: disable });
  const OPS = pdfjsLib.OPS;
  const glyphs = [];
  const saved = [];
  let state = newTextState();
  for (let i = 0; i < fnArray.length; i++) {
    const args = argsArray[i] || [];
    switch (fnArray[i]) {
      case OPS.save: saved.push({ ...state }); break;
      case OPS.restore: if (saved.length) state = saved.pop(); break;
      case OPS.transform: state.ctm = multiply(state.ctm, args); break;
      case OPS.paintFormXObjectBegin:
        saved.push({ ...state });
        if (Array.isArray(args[0]) && args[0].length === 6) state.ctm = multiply(state.ctm, args[0]);
        break;
      case OPS.paintFormXObjectEnd: if (saved.length) state = saved.pop(); break;
      case OPS.beginGroup:
        saved.push({ ...state });
        if (args[0] && Array.isArray(args[0].matrix)) state.ctm = multiply(state.ctm, args[0].matrix);
        break;
      case OPS.endGroup: if (saved.length) state = saved.pop(); break;
      case OPS.beginText:
        state.textMatrix = [1, 0, 0, 1, 0, 0];
        state.x = state.lineX = state.y = state.lineY = 0;
        break;
      case OPS.setTextMatrix:
        state.textMatrix = args.slice(0, 6);
        state.x = state.lineX = state.y = state.lineY = 0;
        break;
      case OPS.moveText: moveText(state, args[0], args[1]); break;
      case OPS.setLeadingMoveText:
        state.leading = args[1];
        moveText(state, args[0], args[1]);
        break;
      case OPS.nextLine: moveText(state, 0, state.leading); break;
      case OPS.setLeading: state.leading = -args[0]; break;
      case OPS.setCharSpacing: state.charSpacing = args[0]; break;
      case OPS.setWordSpacing: state.wordSpacing = args[0]; break;
      case OPS.setHScale: state.hScale = args[0] / 100; break;
      case OPS.setTextRise: state.rise = args[0]; break;
      case OPS.setFont: setTextFont(state, pdfPage.commonObjs, args[0], args[1]); break;
      case OPS.setGState:
        for (const [key, value] of args[0] || []) {
          if (key === 'Font' && Array.isArray(value)) setTextFont(state, pdfPage.commonObjs, value[0], value[1]);
        }
        break;
      case OPS.showText: shownGlyphs(state, args[0] || [], glyphs); break;
      default: break;
    }
  }
  return glyphs;
}

// The runs a piece can be cut into: several words on a horizontal line read
// from left to right, with a width.
function isHorizontalRun(item, styles) {
  const style = styles[item.fontName];
  return typeof item.str === 'string' && /\S\s+\S/.test(item.str) && item.width > 0 && item.dir !== 'rtl' &&
    !!style && !style.vertical && Array.isArray(item.transform);
}

// `item` cut to `str`, moved `from` page units along its line and `width` wide.
function runPart(item, str, from, width) {
  const [a, b, c, d, e, f] = item.transform;
  const length = Math.hypot(a, b) || 1;
  return { ...item, str, width, hasEOL: false, transform: [a, b, c, d, e + from * a / length, f + from * b / length] };
}

// The glyphs of the page on the run's line and within its width, each with
// its start and end along the line, in the order they stand.
function glyphsOfRun(item, glyphs) {
  const [a, b, c, d, e, f] = item.transform;
  const length = Math.hypot(a, b) || 1;
  const along = [a / length, b / length];
  const height = Math.hypot(c, d);
  const on = [];
  for (const glyph of glyphs) {
    const start = (glyph.start[0] - e) * along[0] + (glyph.start[1] - f) * along[1];
    const end = (glyph.end[0] - e) * along[0] + (glyph.end[1] - f) * along[1];
    const across = -(glyph.start[0] - e) * along[1] + (glyph.start[1] - f) * along[0];
    const middle = (start + end) / 2;
    if (end > start && Math.abs(across) < height * 0.25 && middle > 0 && middle < item.width) {
      on.push({ text: glyph.text, start, end });
    }
  }
  return on.sort((p, q) => p.start - q.start);
}

// The words and gaps of one run, each as wide as its glyphs and where they
// stand; the run alone when its glyphs do not spell its words.
function runWords(item, glyphs) {
  const parts = item.str.split(/(\s+)/).filter((part) => part !== '');
  const on = glyphsOfRun(item, glyphs);
  const words = [];
  let next = 0;
  for (const part of parts) {
    if (/^\s/.test(part)) continue;
    const wanted = part.normalize('NFKC');
    let spelt = '';
    const first = next;
    while (next < on.length && spelt.length < wanted.length) spelt += on[next++].text.normalize('NFKC');
    if (spelt !== wanted) return [item];
    words.push({ start: on[first].start, end: on[next - 1].end });
  }
  if (next !== on.length) return [item];
  // A gap runs from the end of the word before it (the run's start) to the
  // start of the word after it (the run's end); the first word starts where
  // the run does.
  const out = [];
  let word = 0;
  parts.forEach((part) => {
    if (/^\s/.test(part)) {
      const from = word > 0 ? words[word - 1].end : 0;
      const to = word < words.length ? words[word].start : item.width;
      out.push(runPart(item, part, from, Math.max(0, to - from)));
      return;
    }
    const start = word === 0 && out.length === 0 ? 0 : words[word].start;
    out.push(runPart(item, part, start, words[word].end - start));
    word++;
  });
  out[out.length - 1].hasEOL = item.hasEOL;
  return out;
}

// The text content with its runs of several words cut into words placed as
// on the page. A page whose drawing cannot be followed keeps its runs.
async function withWordsAsOnPage(pdfPage, textContent) {
  const styles = textContent.styles || {};
  if (!textContent.items.some((item) => isHorizontalRun(item, styles))) return textContent;
  let glyphs;
  try { glyphs = await pageGlyphs(pdfPage); } catch (_) { return textContent; }
  textContent.items = textContent.items.flatMap((item) => (isHorizontalRun(item, styles) ? runWords(item, glyphs) : [item]));
  return textContent;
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
  const textContent = await withWordsAsOnPage(pdfPage, withTextFontStacks(await pdfPage.getTextContent()));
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
// And over pieces turned with the page the browser may lose the start of a
// selection while it extends it. So while a drag that began on the
// text-select layer runs, both of its ends are the nearest place in the text
// to their points, found as the browser finds it in a page of lines: on the
// line the point is level with, else on the nearest line, at the point's
// place along it. Lines run the way the page is turned.
let selectionDrag = null;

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

// Puts the selection's ends on the text nearest to the drag's points.
function keepSelectionOnText() {
  const drag = selectionDrag;
  const selection = window.getSelection ? window.getSelection() : null;
  if (!drag || drag.layer !== textSelectFeature.layer || !selection || selection.rangeCount === 0) return;
  const anchor = drag.anchor || { node: selection.anchorNode, offset: selection.anchorOffset };
  const focus = dragPosition(drag, drag.x, drag.y);
  if (!anchor.node || !focus) return;
  if (selection.anchorNode === anchor.node && selection.anchorOffset === anchor.offset &&
      selection.focusNode === focus.node && selection.focusOffset === focus.offset) return;
  try { selection.setBaseAndExtent(anchor.node, anchor.offset, focus.node, focus.offset); } catch (_) {}
}

function followSelectionDrag(e) {
  selectionDrag.x = e.clientX;
  selectionDrag.y = e.clientY;
}

document.addEventListener('mousedown', (e) => {
  selectionDrag = null;
  const layer = textSelectFeature.layer;
  if (e.button !== 0 || !textSelectMode || !layer || !(e.target instanceof Node) || !layer.contains(e.target)) return;
  selectionDrag = { layer, pieces: null, x: e.clientX, y: e.clientY, anchor: null };
  // Shift extends the selection there is: its start stays where it is.
  if (!e.shiftKey) selectionDrag.anchor = dragPosition(selectionDrag, e.clientX, e.clientY);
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
