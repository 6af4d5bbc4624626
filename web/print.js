// ---- Print dialog state ---------------------------------------------------
// Printer name -> base64 settings blob, printer name -> paper facts
// {paperW, paperH, printableW, printableH, offsetX, offsetY, dpiX, dpiY}
// (device pixels, dots per inch) of those settings, printer name -> the
// duplex values it offers ("off", "long", "short"), and printer name -> the
// most copies it prints (none where it names no limit). Filled only from the
// native side's calls.
const printDevmodeByPrinter = new Map();
const printPaperCapsByPrinter = new Map();
const printDuplexByPrinter = new Map();
const printCopiesLimitByPrinter = new Map();

const dlgPrint = byId('dlgPrint');
const frmPrint = byId('frmPrint');
const selPrinter = byId('selPrinter');
const btnPrinterProps = byId('btnPrinterProps');
const btnPrintOk = byId('btnPrintOk');
const btnPrintCancel = byId('btnPrintCancel');
const printCopiesEl = byId('printCopies');
const printFromEl = byId('printFrom');
const printToEl = byId('printTo');
const printErrorBox = byId('printErrorBox');
const printErrorText = byId('printErrorText');
const printPreviewCanvas = byId('printPreviewCanvas');
const printPreviewLoading = byId('printPreviewLoading');

const OPEN_RETRIES = 20;
const OPEN_RETRY_MS = 50;
const MAX_COPIES = 999;
const PLACEMENTS = ['top', 'bottom', 'left', 'right'];

function selectedPrinterName() {
  return String(selPrinter.value || '').trim();
}

function textOrEmpty(value) {
  return typeof value === 'string' ? value : '';
}

function isPaperCapsObject(value) {
  return value != null && typeof value === 'object' && !Array.isArray(value);
}

function storePrinterSettings(printer, devmodeB64, paperCaps, duplexModes, maxCopies) {
  if (devmodeB64 !== '') {
    // New settings that come without paper facts: no paper is known for them
    // (a properties dialog cancelled gives back the same settings instead).
    if (!isPaperCapsObject(paperCaps) && printDevmodeByPrinter.get(printer) !== devmodeB64) {
      printPaperCapsByPrinter.delete(printer);
    }
    printDevmodeByPrinter.set(printer, devmodeB64);
  }
  if (isPaperCapsObject(paperCaps)) printPaperCapsByPrinter.set(printer, paperCaps);
  // An answer with the printer's choices says its limit of copies, or that it names none.
  if (Array.isArray(duplexModes)) {
    printDuplexByPrinter.set(printer, duplexModes.map(String));
    if (Number.isInteger(maxCopies) && maxCopies >= 1) printCopiesLimitByPrinter.set(printer, maxCopies);
    else printCopiesLimitByPrinter.delete(printer);
  }
}

function selectedPrinterReady() {
  const name = selectedPrinterName();
  return selPrinter.options.length > 0 && selPrinter.selectedIndex >= 0 && name !== '' &&
    printDevmodeByPrinter.has(name);
}

// Long and short edge only where the printer prints on both sides; where it
// does not, "Off" is chosen and the dialog says so.
function offerPrinterDuplex() {
  const offered = printDuplexByPrinter.get(selectedPrinterName());
  const off = frmPrint.querySelector('input[name="duplex"][value="off"]');
  for (const radio of frmPrint.querySelectorAll('input[name="duplex"]')) {
    const available = !offered || radio.value === 'off' || offered.includes(radio.value);
    radio.disabled = !available;
    if (!available && radio.checked && off) off.checked = true;
  }
  const oneSided = !!offered && !offered.includes('long') && !offered.includes('short');
  byId('printDuplexNotice').style.display = oneSided ? '' : 'none';
}

// The most copies the chosen printer prints, and never more than 999.
function copiesLimit() {
  const most = printCopiesLimitByPrinter.get(selectedPrinterName());
  return most ? Math.min(MAX_COPIES, most) : MAX_COPIES;
}

// The copies typed: a whole number, 1 when the field holds none.
function copiesAsked() {
  const copies = parseInt(String(printCopiesEl.value).trim(), 10);
  return Number.isFinite(copies) ? Math.max(1, copies) : 1;
}

// The field goes no higher than the printer's limit, and more typed is said
// at once (OK then prints nothing).
function offerPrinterCopies() {
  const limit = copiesLimit();
  printCopiesEl.max = String(limit);
  const notice = byId('printCopiesNotice');
  const over = copiesAsked() > limit;
  notice.textContent = over ? tWith('print_copies_limit', { max: limit }) : '';
  notice.style.display = over ? '' : 'none';
}

// Properties need the printer's settings; printing needs its paper too. A
// printer whose paper is not known (a queue without a driver) is said to be
// one that cannot print, as soon as it is chosen.
function setPrinterButtons(ready) {
  const printable = ready && printPaperCapsByPrinter.has(selectedPrinterName());
  btnPrinterProps.disabled = !ready;
  btnPrintOk.disabled = !printable;
  byId('printPrinterNotice').style.display = ready && !printable ? '' : 'none';
  offerPrinterDuplex();
  offerPrinterCopies();
}

function focusPrintOkSoon() {
  setTimeout(() => { try { btnPrintOk.focus(); } catch (_) {} }, 0);
}

// Readiness after a native answer: the buttons, the focus and the preview.
function afterPrinterAnswer() {
  const ready = selectedPrinterReady();
  setPrinterButtons(ready);
  if (!dlgPrint.open) return;
  if (ready) focusPrintOkSoon();
  schedulePreviewCopy({ maxTries: 10, intervalMs: 80 });
}

// ---- Calls from the native side -------------------------------------------
function velnoSetPrinters(payload) {
  const data = payload || {};
  const printers = Array.isArray(data.printers) ? data.printers : [];
  const selected = textOrEmpty(data.selected).trim();
  const devmodeB64 = textOrEmpty(data.devmodeB64);
  const paperCaps = isPaperCapsObject(data.paperCaps) ? data.paperCaps : null;

  selPrinter.replaceChildren();
  for (const printer of printers) {
    const name = String(printer);
    selPrinter.add(new Option(name, name));
  }
  if (selected !== '') selPrinter.value = selected;
  if (selected !== '') storePrinterSettings(selected, devmodeB64, paperCaps, data.duplexModes, data.maxCopies);
  selPrinter.disabled = printers.length === 0;
  afterPrinterAnswer();
}

function velnoSetPrinterDevMode(payload) {
  const data = payload || {};
  const printer = textOrEmpty(data.printer).trim();
  const devmodeB64 = textOrEmpty(data.devmodeB64);
  if (printer === '' || devmodeB64.trim() === '') return;
  storePrinterSettings(printer, devmodeB64, data.paperCaps, data.duplexModes, data.maxCopies);
  afterPrinterAnswer();
}

// In the print window (or an open print dialog) the error shows above the
// settings; elsewhere (a job's failure in the main window) in a box of its
// own, never in an empty print form.
function velnoShowPrintError(message) {
  try {
    const text = message == null ? '' : String(message);
    let area = printErrorText;
    if (isPrintWindow || dlgPrint.open) {
      if (!dlgPrint.open) dlgPrint.showModal();
      printErrorBox.style.display = '';
    } else {
      area = byId('printErrorDialogText');
      openModal(byId('dlgPrintError'));
    }
    area.value = text;
    area.focus();
    area.select();
  } catch (_) {}
}

function velnoSetPrintWindowLaunching(flag) {
  if (flag) setLoading(true, t('opening_print_window'));
  else setLoading(false);
}

// A job on its way to the print system: said in a notice that covers
// nothing, so the viewer pages and zooms meanwhile.
function velnoSetPrinting(flag) {
  byId('printingNotice').style.display = flag ? '' : 'none';
}

// The print window's start: the viewer renders off screen at a fixed size
// and the dialog covers the window.
function velnoStartPrintWindow(request) {
  const data = request || {};
  const mode = data.mode == null ? 'bw' : String(data.mode);
  const page = Number(data.currentPage);
  if (Number.isFinite(page) && page > 0) currentPage = Math.floor(page);
  if (isPrintWindow) {
    const toolbar = document.querySelector('.toolbar');
    if (toolbar) toolbar.style.display = 'none';
    Object.assign(contentEl.style, {
      position: 'fixed', left: '-12000px', top: '0', width: '1100px', height: '720px',
      flex: 'none', visibility: 'hidden', pointerEvents: 'none'
    });
  }
  updateEmbed();
  printFromEl.value = String(currentPage);
  printToEl.value = String(currentPage);
  openPrintPreview(mode);
  schedulePreviewCopy({ maxTries: 80, intervalMs: 120 });
}

// ---- Opening the dialog ----------------------------------------------------
function triggerPreview() {
  const radio = frmPrint.querySelector('input[name="orientation"]:checked');
  if (radio) radio.dispatchEvent(new Event('change', { bubbles: true }));
  schedulePreviewCopy({ maxTries: 8, intervalMs: 80 });
}

// The latest opening of the dialog: an earlier one still waiting for the
// file gives way to it, so the mode asked last is the one shown and printed.
let printOpening = 0;

function openPrintPreview(mode, retry = 0, opening = ++printOpening) {
  if (opening !== printOpening) return;
  if (!currentFileName) {
    // The file script and the print window's start script may come in
    // either order.
    if (retry < OPEN_RETRIES) setTimeout(() => openPrintPreview(mode, retry + 1, opening), OPEN_RETRY_MS);
    else showMessage(t('print_no_file'));
    return;
  }
  pendingPrintMode = mode === 'color' ? 'color' : 'bw';
  byId('printModeLabel').textContent = t(pendingPrintMode === 'color' ? 'print_mode_color' : 'print_mode_bw');
  if (typeof dlgPrint.showModal !== 'function') {
    showMessage(t('print_preview_ui_init_failed'));
    return;
  }
  selPrinter.disabled = true;
  setPrinterButtons(false);
  velnoIpcSend('printers-request', { mode: pendingPrintMode });

  const page = String(currentPage || 1);
  printFromEl.value = page;
  printToEl.value = page;
  const auto = frmPrint.querySelector('input[name="orientation"][value="auto"]');
  if (auto) auto.checked = true;

  try {
    openModal(dlgPrint);
  } catch (_) {
    showMessage(t('print_preview_ui_init_failed'));
    return;
  }
  focusPrintOkSoon();
  printErrorBox.style.display = 'none';
  printErrorText.value = '';

  requestAnimationFrame(() => requestAnimationFrame(triggerPreview));
  setTimeout(triggerPreview, 300);
  setTimeout(triggerPreview, 1000);
  updatePrintPreviewPager();
}

// ---- Toolbar print buttons -------------------------------------------------
function startPrint(mode) {
  if (!nativePrintSupported) return;
  if (!currentFileName) {
    showMessage(t('print_no_file'));
    return;
  }
  if (mode === 'color' && !window.confirm(t('confirm_color_print'))) return;
  if (isPrintWindow) {
    openPrintPreview(mode);
    return;
  }
  closeSearchPanel();
  velnoSetPrintWindowLaunching(true);
  velnoIpcSend('print-window-open', { mode: mode, currentPage: currentPage || 1 });
}

byId('btnPrintBw').addEventListener('click', () => startPrint('bw'));
byId('btnPrintColor').addEventListener('click', () => startPrint('color'));

// ---- Printer choice and properties -----------------------------------------
selPrinter.addEventListener('change', () => {
  const name = selectedPrinterName();
  if (name === '') {
    setPrinterButtons(false);
    return;
  }
  if (printDevmodeByPrinter.has(name)) {
    setPrinterButtons(true);
    // The paper of the new printer shows at once.
    if (dlgPrint.open) copyCanvasToPreview();
    return;
  }
  setPrinterButtons(false);
  velnoIpcSend('printer-select', { mode: pendingPrintMode, printer: name });
});

printCopiesEl.addEventListener('input', offerPrinterCopies);

btnPrinterProps.addEventListener('click', () => {
  const name = selectedPrinterName();
  if (name === '') return;
  velnoIpcSend('printer-properties', {
    printer: name, devmodeB64: printDevmodeByPrinter.get(name) || '', mode: pendingPrintMode
  });
});

function copyErrorText(area) {
  const text = area.value;
  area.focus();
  area.select();
  try {
    if (navigator.clipboard && typeof navigator.clipboard.writeText === 'function') {
      navigator.clipboard.writeText(text).catch(() => {});
    } else {
      document.execCommand('copy');
    }
  } catch (_) {}
}

byId('btnCopyPrintError').addEventListener('click', () => copyErrorText(printErrorText));
byId('btnCopyPrintErrorDialog').addEventListener('click', () => copyErrorText(byId('printErrorDialogText')));

// ---- Settings blob ---------------------------------------------------------
const DM_COLOR = 0x800;
const DMCOLOR_MONOCHROME = 1;
const DMCOLOR_COLOR = 2;
const DM_ORIENTATION = 0x1;
const DMORIENT_PORTRAIT = 1;
const DMORIENT_LANDSCAPE = 2;
const DEVMODE_FIELDS_OFFSET = 72;
const DEVMODE_ORIENTATION_OFFSET = 76;
const DEVMODE_COLOR_OFFSET = 92;
const STRICT_BASE64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;

function decodeBase64Strict(text) {
  if (text === '' || !STRICT_BASE64.test(text)) return null;
  try {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  } catch (_) {
    return null;
  }
}

// "landscape", "portrait" or "unknown", from the orientation field of the
// blob's public part.
function getDevmodeOrientation(devmodeB64) {
  const bytes = decodeBase64Strict(String(devmodeB64 == null ? '' : devmodeB64).trim());
  if (!bytes || bytes.length < DEVMODE_ORIENTATION_OFFSET + 2) return 'unknown';
  const view = new DataView(bytes.buffer);
  if ((view.getUint32(DEVMODE_FIELDS_OFFSET, true) & DM_ORIENTATION) === 0) return 'unknown';
  const orientation = view.getInt16(DEVMODE_ORIENTATION_OFFSET, true);
  if (orientation === DMORIENT_PORTRAIT) return 'portrait';
  if (orientation === DMORIENT_LANDSCAPE) return 'landscape';
  return 'unknown';
}

// "mono", "color" or "unknown", from the colour fields of the blob's
// public part (the DEVMODEW layout).
function getDevmodeColorState(devmodeB64) {
  const bytes = decodeBase64Strict(String(devmodeB64 == null ? '' : devmodeB64).trim());
  if (!bytes || bytes.length < DEVMODE_COLOR_OFFSET + 2) return 'unknown';
  const view = new DataView(bytes.buffer);
  if ((view.getUint32(DEVMODE_FIELDS_OFFSET, true) & DM_COLOR) === 0) return 'unknown';
  const color = view.getInt16(DEVMODE_COLOR_OFFSET, true);
  if (color === DMCOLOR_MONOCHROME) return 'mono';
  if (color === DMCOLOR_COLOR) return 'color';
  return 'unknown';
}

// ---- Print range and the preview pager ------------------------------------
function getPrintPageRange() {
  const mode = checkedRadioValue('pagesMode') || 'all';
  if (mode === 'current') {
    const page = Math.max(1, Math.floor(Number(currentPage)) || 1);
    return { from: page, to: page };
  }
  if (mode === 'range') {
    let from = Math.max(1, asIntOrNull(printFromEl.value) ?? 1);
    let to = Math.max(from, asIntOrNull(printToEl.value) ?? from);
    if (totalPages > 0) {
      from = Math.min(from, totalPages);
      to = Math.min(to, totalPages);
    }
    return { from, to };
  }
  return { from: 1, to: Math.max(1, totalPages) };
}

function updatePrintPreviewPager() {
  if (!dlgPrint.open) return;
  const { from, to } = getPrintPageRange();
  const count = Math.max(1, to - from + 1);
  const position = Math.min(count, Math.max(1, currentPage - from + 1));
  byId('printPreviewPagerLabel').textContent = totalPages > 0
    ? position + '/' + count + '(' + currentPage + '/' + totalPages + ')'
    : position + '/?(' + currentPage + '/?)';
  byId('btnPrintPreviewPrev').disabled = !(currentPage > from);
  byId('btnPrintPreviewNext').disabled = !(totalPages > 0 && currentPage < to);
}

function showPreviewPage(page) {
  currentPage = page;
  updatePrintPreviewPager();
  printPreviewLoading.style.display = 'flex';
  updateEmbed();
}

function stepPreviewPage(delta) {
  if (!(totalPages > 0)) return;
  const { from, to } = getPrintPageRange();
  showPreviewPage(Math.min(to, Math.max(from, currentPage + delta)));
}

byId('btnPrintPreviewPrev').addEventListener('click', () => stepPreviewPage(-1));
byId('btnPrintPreviewNext').addEventListener('click', () => stepPreviewPage(1));

function onPrintRangeChange() {
  if (!dlgPrint.open) return;
  const { from, to } = getPrintPageRange();
  if (currentPage < from || currentPage > to) showPreviewPage(from);
  else updatePrintPreviewPager();
}

// Typed pages choose the range; past the end they are printed up to the last
// page, as the preview shows them.
typingChoosesRange(frmPrint.querySelector('input[name="pagesMode"][value="range"]'), [printFromEl, printToEl]);
printFromEl.addEventListener('change', onPrintRangeChange);
printToEl.addEventListener('change', onPrintRangeChange);
for (const radio of frmPrint.querySelectorAll('input[name="pagesMode"]')) {
  radio.addEventListener('change', onPrintRangeChange);
}

// ---- OK and Cancel ---------------------------------------------------------
function autoSelectPaperSize() {
  const info = byId('chkAutoSelectPaper').checked ? pageInfoCache.get(currentPage) : null;
  const width = info ? Number(info.width_pt) : NaN;
  const height = info ? Number(info.height_pt) : NaN;
  return Number.isFinite(width) && Number.isFinite(height) ? { width, height } : { width: null, height: null };
}

function collectPrintRequest(printer, devmodeB64) {
  const scaleMode = String(checkedRadioValue('scaleMode') || '').toLowerCase() === 'actual' ? 'actual' : 'fit';
  const placement = checkedRadioValue('placement');
  const fromField = asIntOrNull(printFromEl.value);
  const from = fromField == null || fromField === 0 ? 1 : fromField;
  const toField = asIntOrNull(printToEl.value);
  const to = toField == null || toField === 0 ? from : toField;
  const paper = autoSelectPaperSize();
  return {
    mode: pendingPrintMode,
    duplex: checkedRadioValue('duplex') || 'off',
    printer: printer,
    devmodeB64: devmodeB64,
    copies: Math.min(MAX_COPIES, copiesAsked()),
    orientation: resolveEffectiveOrientation(checkedRadioValue('orientation')),
    scaleMode: scaleMode,
    placement: PLACEMENTS.includes(placement) ? placement : 'center',
    pagesMode: checkedRadioValue('pagesMode') || 'all',
    currentPage: currentPage,
    from: from,
    to: to,
    fromPrintWindow: isPrintWindow,
    autoSelectPaperWidthPt: paper.width,
    autoSelectPaperHeightPt: paper.height
  };
}

function submitPrint() {
  if (!currentFileName) {
    showMessage(t('print_no_file'));
    return;
  }
  const printer = selectedPrinterName();
  if (printer === '') {
    showMessage(t('select_printer'));
    return;
  }
  const devmodeB64 = printDevmodeByPrinter.get(printer);
  if (!devmodeB64) {
    showMessage(t('preparing_printer'));
    return;
  }
  if (!printPaperCapsByPrinter.has(printer)) {
    showMessage(t('print_printer_no_paper'));
    return;
  }
  // Never fewer copies than asked for without a word.
  if (copiesAsked() > copiesLimit()) {
    showMessage(tWith('print_copies_limit', { max: copiesLimit() }));
    return;
  }
  const request = collectPrintRequest(printer, devmodeB64);
  if (pendingPrintMode === 'bw' && getDevmodeColorState(devmodeB64) === 'color' &&
      !window.confirm(t('bw_mode_color_warning'))) {
    return;
  }
  btnPrintOk.disabled = true;
  btnPrintOk.textContent = t('print_sending');
  btnPrintCancel.disabled = true;
  velnoIpcSend('print', request);
  // The print window stays until the native side closes it.
  if (!isPrintWindow) dlgPrint.close();
}

enterActsOnOk(dlgPrint, btnPrintOk);
onDialogSubmit('frmPrint', submitPrint);
frmPrint.addEventListener('submit', (e) => {
  if (!e.submitter || e.submitter.value !== 'cancel') return;
  e.preventDefault();
  dlgPrint.close();
  if (isPrintWindow) velnoIpcSend('print-window-close', {});
});

if (isPrintWindow) {
  // Two listeners, each telling the native side; it takes repeats as no-ops.
  for (let i = 0; i < 2; i++) dlgPrint.addEventListener('close', () => velnoIpcSend('print-window-close', {}));
}
