// ---- Print preview ---------------------------------------------------------
// The preview beside the print settings copies the page image the viewer
// drew (off screen in the print window) onto the paper as it will print.
// Names that differ by language are keys of the page's texts (paper_...).
const PAPER_SIZES_MM = [
  ['A3', 297, 420], ['A4', 210, 297], ['A5', 148, 210], ['A6', 105, 148],
  ['B4', 257, 364], ['B5', 182, 257], ['B6', 128, 182], ['paper_postcard', 98, 148],
  ['Letter', 216, 279], ['Legal', 216, 356]
];
const PAPER_MATCH_MM = 3;
const A4_ASPECT = 210 / 297;
const PREVIEW_DEFAULT_WIDTH = 320;
const PREVIEW_BOX_PADDING = 16;
const PREVIEW_MIN_SIDE = 40;
const PREVIEW_PAGER_GAP = 8;
const PREVIEW_PAGER_DEFAULT = 28;
const PREVIEW_PAPER_MARGIN = 10;
const PREVIEW_INSET_FRACTION = 0.06;
const PREVIEW_LINE = 'rgba(127,127,127,0.35)';
const PREVIEW_SHADE = 'rgba(90,90,90,0.62)';
const PREVIEW_PAPER_OUTLINE = 'rgba(255, 64, 160, 0.95)';
const GREY_FILTER = 'grayscale(1)';

const isPositive = (n) => typeof n === 'number' && Number.isFinite(n) && n > 0;
const numberOrZero = (n) => (typeof n === 'number' && Number.isFinite(n) ? n : 0);

// The selected printer's paper facts, upright. The native side measures the
// paper in the orientation its settings hold, so settings that say landscape
// bring the facts turned a quarter; the job prints the upright paper turned
// by the orientation it is sent, so the preview starts from the upright
// facts too and turns them itself (printableFromCaps) the same way.
function selectedPaperCaps() {
  const name = selectedPrinterName();
  const caps = printPaperCapsByPrinter.get(name) || null;
  if (!caps || getDevmodeOrientation(printDevmodeByPrinter.get(name)) !== 'landscape') return caps;
  return {
    paperW: caps.paperH, paperH: caps.paperW, printableW: caps.printableH, printableH: caps.printableW,
    offsetX: caps.paperH - caps.printableH - caps.offsetY, offsetY: caps.offsetX,
    dpiX: caps.dpiY, dpiY: caps.dpiX
  };
}

function selectedPaperAspect(fallback) {
  const caps = selectedPaperCaps();
  return caps && isPositive(caps.paperW) && isPositive(caps.paperH) ? caps.paperW / caps.paperH : fallback;
}

function resolveEffectiveOrientation(value) {
  const choice = String(value == null ? '' : value).toLowerCase();
  if (choice === 'portrait' || choice === 'landscape') return choice;
  if (choice !== 'auto') return 'portrait';
  const page = pdfCanvas.width && pdfCanvas.height ? pdfCanvas.width / pdfCanvas.height : 1.0;
  const r = selectedPaperAspect(A4_ASPECT);
  const pageLandscape = page >= 1;
  const portraitAgrees = (r >= 1) === pageLandscape;
  const landscapeAgrees = (1 / r >= 1) === pageLandscape;
  if (portraitAgrees !== landscapeAgrees) return landscapeAgrees ? 'landscape' : 'portrait';
  return Math.min(1 / r / page, 1) > Math.min(r / page, 1) ? 'landscape' : 'portrait';
}

function guessPaperName(widthMm, heightMm) {
  const long = Math.max(widthMm, heightMm);
  const short = Math.min(widthMm, heightMm);
  for (const [name, w, h] of PAPER_SIZES_MM) {
    if (Math.abs(h - long) <= PAPER_MATCH_MM && Math.abs(w - short) <= PAPER_MATCH_MM) {
      return name.startsWith('paper_') ? t(name) : name;
    }
  }
  return '';
}

function formatPaperSize(widthMm, heightMm) {
  const name = guessPaperName(widthMm, heightMm);
  if ((name === 'Letter' || name === 'Legal') && currentLocale === 'en') {
    return name + '(' + (widthMm / 25.4).toFixed(1) + 'in×' + (heightMm / 25.4).toFixed(1) + 'in)';
  }
  const size = widthMm + 'mm×' + heightMm + 'mm';
  return name ? name + '(' + size + ')' : size;
}

function paperSizeLabelText(orientation) {
  if (byId('chkAutoSelectPaper').checked) {
    const info = pageInfoCache.get(currentPage);
    if (!info) return '';
    return formatPaperSize(Math.round(info.width_pt * 25.4 / 72), Math.round(info.height_pt * 25.4 / 72));
  }
  const caps = selectedPaperCaps();
  if (!caps || !isPositive(caps.dpiX) || !isPositive(caps.dpiY) || !isPositive(caps.paperW) ||
      !isPositive(caps.paperH)) {
    return '';
  }
  const a = Math.round(caps.paperW / caps.dpiX * 25.4);
  const b = Math.round(caps.paperH / caps.dpiY * 25.4);
  const long = Math.max(a, b);
  const short = Math.min(a, b);
  return orientation === 'landscape' ? formatPaperSize(long, short) : formatPaperSize(short, long);
}

function previewCanvasSize(aspect) {
  const box = printPreviewCanvas.parentElement;
  const pager = byId('printPreviewPager');
  const boxW = Math.floor(box ? box.clientWidth : 0) || PREVIEW_DEFAULT_WIDTH;
  const boxH = Math.floor(box ? box.clientHeight : 0);
  const pagerSpace = pager ? (pager.offsetHeight || PREVIEW_PAGER_DEFAULT) + PREVIEW_PAGER_GAP
    : PREVIEW_PAGER_DEFAULT + PREVIEW_PAGER_GAP;
  const availW = Math.max(PREVIEW_MIN_SIDE, boxW - PREVIEW_BOX_PADDING);
  const availH = boxH ? Math.max(PREVIEW_MIN_SIDE, boxH - PREVIEW_BOX_PADDING - pagerSpace) : Infinity;
  let width = availW;
  let height = Math.max(PREVIEW_MIN_SIDE, Math.floor(width / aspect));
  if (height > availH) {
    height = availH;
    width = Math.max(PREVIEW_MIN_SIDE, Math.floor(height * aspect));
  }
  return { width, height };
}

// The printable area inside the paper rectangle, and the facts the actual
// size needs, from the printer's paper facts; null without usable facts.
function printableFromCaps(caps, paper, landscape) {
  const geometry = ['paperW', 'paperH', 'printableW', 'printableH', 'offsetX', 'offsetY'];
  if (!caps || !geometry.every((k) => typeof caps[k] === 'number' && Number.isFinite(caps[k])) ||
      !(caps.paperW > 0 && caps.paperH > 0)) {
    return null;
  }
  let paperW = caps.paperW;
  let paperH = caps.paperH;
  let margins = {
    left: Math.max(0, caps.offsetX),
    top: Math.max(0, caps.offsetY),
    right: Math.max(0, caps.paperW - caps.printableW - caps.offsetX),
    bottom: Math.max(0, caps.paperH - caps.printableH - caps.offsetY)
  };
  if (landscape) {
    [paperW, paperH] = [paperH, paperW];
    margins = { left: margins.top, top: margins.right, right: margins.bottom, bottom: margins.left };
  }
  const sx = paper.w / paperW;
  const sy = paper.h / paperH;
  const left = Math.round(margins.left * sx);
  const top = Math.round(margins.top * sy);
  const right = Math.round(margins.right * sx);
  const bottom = Math.round(margins.bottom * sy);
  return {
    area: {
      x: paper.x + left, y: paper.y + top,
      w: Math.max(1, paper.w - left - right), h: Math.max(1, paper.h - top - bottom)
    },
    paperW, paperH, dpiX: numberOrZero(caps.dpiX), dpiY: numberOrZero(caps.dpiY)
  };
}

function previewImageSize(facts, area, paper) {
  const srcW = pdfCanvas.width;
  const srcH = pdfCanvas.height;
  if (checkedRadioValue('scaleMode') === 'actual') {
    const info = pageInfoCache.get(currentPage);
    if (facts && facts.dpiX > 0 && facts.dpiY > 0 && info && info.width_pt > 0 && info.height_pt > 0) {
      return {
        w: Math.max(1, Math.round(info.width_pt / 72 * facts.dpiX / facts.paperW * paper.w)),
        h: Math.max(1, Math.round(info.height_pt / 72 * facts.dpiY / facts.paperH * paper.h))
      };
    }
    return { w: srcW, h: srcH };
  }
  const scale = Math.min(area.w / srcW, area.h / srcH);
  return { w: Math.max(1, Math.round(srcW * scale)), h: Math.max(1, Math.round(srcH * scale)) };
}

function previewImagePosition(area, size) {
  let x = area.x + Math.floor((area.w - size.w) / 2);
  let y = area.y + Math.floor((area.h - size.h) / 2);
  const placement = checkedRadioValue('placement');
  if (placement === 'top') y = area.y;
  else if (placement === 'bottom') y = area.y + area.h - size.h;
  else if (placement === 'left') x = area.x;
  else if (placement === 'right') x = area.x + area.w - size.w;
  return { x, y };
}

function strokeInside(ctx, rect, lineWidth, color) {
  ctx.lineWidth = lineWidth;
  ctx.strokeStyle = color;
  ctx.strokeRect(rect.x + lineWidth / 2, rect.y + lineWidth / 2, rect.w - lineWidth, rect.h - lineWidth);
}

// Whether the canvas filter greys what is drawn through it. Some engines take
// the property and then ignore it, so its value tells nothing: a red pixel is
// drawn through it and read back.
function canvasFilterGreys() {
  try {
    const red = document.createElement('canvas');
    red.width = 1;
    red.height = 1;
    const redCtx = red.getContext('2d');
    redCtx.fillStyle = '#ff0000';
    redCtx.fillRect(0, 0, 1, 1);
    const probe = document.createElement('canvas');
    probe.width = 1;
    probe.height = 1;
    const ctx = probe.getContext('2d', { willReadFrequently: true });
    ctx.filter = GREY_FILTER;
    ctx.drawImage(red, 0, 0);
    const [r, g, b] = ctx.getImageData(0, 0, 1, 1).data;
    return r === g && g === b;
  } catch (_) {
    return false;
  }
}

// The viewer's image into the rectangle, grey in black-and-white mode (by
// the canvas filter where it works, else pixel by pixel).
function drawPageImage(ctx, rect, grey) {
  const filtered = !grey || canvasFilterGreys();
  ctx.save();
  if (grey && filtered) ctx.filter = GREY_FILTER;
  ctx.drawImage(pdfCanvas, rect.x, rect.y, rect.w, rect.h);
  ctx.restore();
  if (filtered) return;
  const x0 = Math.max(0, rect.x);
  const y0 = Math.max(0, rect.y);
  const w = Math.min(ctx.canvas.width, rect.x + rect.w) - x0;
  const h = Math.min(ctx.canvas.height, rect.y + rect.h) - y0;
  if (w <= 0 || h <= 0) return;
  const pixels = ctx.getImageData(x0, y0, w, h);
  const d = pixels.data;
  for (let i = 0; i < d.length; i += 4) {
    const luma = Math.round(0.2126 * d[i] + 0.7152 * d[i + 1] + 0.0722 * d[i + 2]);
    d[i] = luma;
    d[i + 1] = luma;
    d[i + 2] = luma;
  }
  ctx.putImageData(pixels, x0, y0);
}

// Draws the current page on the paper as it will print; false while there
// is nothing to copy yet.
function copyCanvasToPreview() {
  const canvas = printPreviewCanvas;
  if (!canvas || !pdfCanvas.width || !pdfCanvas.height || !pdfDoc) return false;
  const ctx = canvas.getContext('2d');
  if (!ctx) return false;

  const orientation = resolveEffectiveOrientation(checkedRadioValue('orientation'));
  const landscape = orientation === 'landscape';
  const r = selectedPaperAspect(A4_ASPECT);
  const css = previewCanvasSize(landscape ? 1 / r : r);

  const ratio = Number.isFinite(window.devicePixelRatio) && window.devicePixelRatio ? window.devicePixelRatio : 1;
  const px = (n) => Math.max(0, Math.round(n * ratio));
  canvas.style.width = css.width + 'px';
  canvas.style.height = css.height + 'px';
  canvas.width = Math.max(1, Math.floor(css.width * ratio));
  canvas.height = Math.max(1, Math.floor(css.height * ratio));
  ctx.clearRect(0, 0, canvas.width, canvas.height);

  const thin = Math.max(1, Math.round(ratio));
  const margin = px(PREVIEW_PAPER_MARGIN);
  const paper = {
    x: margin, y: margin,
    w: Math.max(1, canvas.width - 2 * margin), h: Math.max(1, canvas.height - 2 * margin)
  };
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(paper.x, paper.y, paper.w, paper.h);
  strokeInside(ctx, paper, thin, PREVIEW_LINE);

  const facts = printableFromCaps(selectedPaperCaps(), paper, landscape);
  let area = facts ? facts.area : null;
  if (!area) {
    const inset = Math.min(px(24), Math.max(px(8), Math.round(Math.min(paper.w, paper.h) * PREVIEW_INSET_FRACTION)));
    area = {
      x: paper.x + inset, y: paper.y + inset,
      w: Math.max(1, paper.w - 2 * inset), h: Math.max(1, paper.h - 2 * inset)
    };
  }

  const size = previewImageSize(facts, area, paper);
  const at = previewImagePosition(area, size);
  const image = { x: at.x, y: at.y, w: size.w, h: size.h };
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(image.x, image.y, image.w, image.h);
  drawPageImage(ctx, image, pendingPrintMode === 'bw');
  strokeInside(ctx, image, thin, PREVIEW_LINE);

  ctx.fillStyle = PREVIEW_SHADE;
  ctx.beginPath();
  ctx.rect(0, 0, canvas.width, canvas.height);
  ctx.rect(paper.x, paper.y, paper.w, paper.h);
  ctx.fill('evenodd');
  strokeInside(ctx, paper, Math.max(2, Math.round(ratio * 1.5)), PREVIEW_PAPER_OUTLINE);

  byId('printPaperSizeLabel').textContent = paperSizeLabelText(orientation);
  printPreviewLoading.style.display = 'none';
  return true;
}

// Retries the preview until the viewer has drawn the page. Schedules are
// never cancelled; each ends at its first drawing.
function schedulePreviewCopy(options) {
  const opts = options || {};
  const maxTries = opts.maxTries ?? 100;
  const intervalMs = opts.intervalMs ?? 120;
  let tries = 0;
  const attempt = () => {
    tries++;
    let drawn = false;
    try { drawn = copyCanvasToPreview() === true; } catch (_) { drawn = false; }
    if (!drawn && tries < maxTries) setTimeout(attempt, intervalMs);
  };
  setTimeout(attempt, opts.initialDelayMs ?? 50);
}

function redrawPreviewIfOpen() {
  if (dlgPrint.open) copyCanvasToPreview();
}

for (const input of frmPrint.querySelectorAll(
  'input[name="orientation"], input[name="scaleMode"], input[name="placement"], #chkAutoSelectPaper')) {
  input.addEventListener('change', redrawPreviewIfOpen);
}
window.addEventListener('resize', redrawPreviewIfOpen);
