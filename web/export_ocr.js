// ---- Export as images ------------------------------------------------------
let exportImagesFormat = 'png';
let exportImagesBaseDir = null;
let exportImagesBusy = false;
const dlgExportImages = byId('dlgExportImages');
const btnExportImagesOk = byId('btnExportImagesOk');
const exportFolderNameEl = byId('exportFolderName');

// Whole page numbers for the dialog: the value floored, at least 1.
function pageNumberAtLeastOne(value) {
  const n = Math.floor(Number(value));
  return Number.isFinite(n) ? Math.max(1, n) : 1;
}

// The last page of "all pages": the page count, or the current page while the
// count is not known yet.
function exportLastPage() {
  return totalPages > 0 ? totalPages : Math.max(1, currentPage);
}

// The file shown (its fileLoads number) whose name the folder name field was filled from.
let exportFolderNameFile = 0;

function defaultExportFolderName() {
  const stem = currentFileName ? String(currentFileName).replace(/\.pdf$/i, '') : '';
  if (stem.trim() !== '') return stem;
  return exportImagesFormat === 'jpeg' ? 'images_jpeg' : 'images_png';
}

function showExportBaseDir() {
  setElementText(byId('exportBaseDirLabel'), exportImagesBaseDir ? null : 'export_not_selected', exportImagesBaseDir);
}

function velnoShowExportImagesDialog(format) {
  if (!requireOpenFile()) return;
  if (exportImagesBusy) return;
  exportImagesFormat = String(format == null ? '' : format).toLowerCase() === 'jpeg' ? 'jpeg' : 'png';
  if (!dlgExportImages || typeof dlgExportImages.showModal !== 'function') {
    showMessage(t('export_ui_init_failed'));
    return;
  }
  byId('exportFormatLabel').textContent = exportImagesFormat === 'jpeg' ? 'JPEG' : 'PNG';
  // A name typed for this document stays; another document gets its own.
  if (exportFolderNameFile !== fileLoads || exportFolderNameEl.value.trim() === '') {
    exportFolderNameEl.value = defaultExportFolderName();
    exportFolderNameFile = fileLoads;
  }
  byId('exportFrom').value = '1';
  byId('exportTo').value = String(exportLastPage());
  document.querySelector('input[name="exportPagesMode"][value="all"]').checked = true;
  showExportBaseDir();
  openModal(dlgExportImages);
}

function velnoSetExportImagesBaseDir(dir) {
  if (dir == null) return;
  const trimmed = String(dir).trim();
  if (trimmed === '') return;
  exportImagesBaseDir = trimmed;
  showExportBaseDir();
}

function velnoExportImagesProgress(progress) {
  const p = progress || {};
  const current = pageNumberAtLeastOne(p.current);
  const total = pageNumberAtLeastOne(p.total);
  setLoading(true, t('export_busy'), tWith('export_progress', { current: current, total: total }));
}

function endExportBusy() {
  setLoading(false);
  exportImagesBusy = false;
  btnExportImagesOk.disabled = false;
}

function velnoExportImagesDone(result) {
  endExportBusy();
  // A folder name the job refused (taken, or unusable) is the user's to
  // change: the dialog comes back as it was left, under the message, with
  // its name ready to be typed over.
  if (result && result.folderNameRefused === true && currentFileName && openModal(dlgExportImages)) {
    exportFolderNameEl.focus();
    exportFolderNameEl.select();
  }
  showMessage(jobResultText(result));
}

// The chooser opens on the destination the dialog shows.
byId('btnExportPickDir').addEventListener('click', () => {
  if (currentFileName) velnoIpcSend('export-images-pick-dir', exportImagesBaseDir ? { baseDir: exportImagesBaseDir } : {});
});

// The page range the dialog asks for, or a message saying what is wrong.
function exportPageRange() {
  const mode = checkedRadioValue('exportPagesMode') || 'all';
  let from;
  let to;
  if (mode === 'current') {
    from = to = pageNumberAtLeastOne(currentPage);
  } else if (mode === 'range') {
    from = asIntOrNull(byId('exportFrom').value);
    to = asIntOrNull(byId('exportTo').value);
    if (from == null || to == null || from <= 0 || to <= 0) return { error: t('invalid_page_numbers') };
  } else {
    from = 1;
    to = exportLastPage();
  }
  if (from > to) return { error: t('invalid_page_range') };
  // Typed pages past the end are refused, as extraction refuses them.
  const outside = mode === 'range' ? rangeOutsideDocument(from, to) : null;
  if (outside) return { error: outside };
  return { from, to };
}

function intOr(value, fallback) {
  const n = parseInt(value, 10);
  return Number.isNaN(n) ? fallback : n;
}

typingChoosesRange(document.querySelector('input[name="exportPagesMode"][value="range"]'),
  [byId('exportFrom'), byId('exportTo')]);
enterActsOnOk(dlgExportImages, btnExportImagesOk);
onDialogSubmit('frmExportImages', () => {
  if (!currentFileName || exportImagesBusy) return;
  const baseDir = String(exportImagesBaseDir || '').trim();
  if (baseDir === '') return showMessage(t('export_select_dir'));
  const folderName = exportFolderNameEl.value.trim();
  if (folderName === '') return showMessage(t('export_enter_folder_name'));
  const range = exportPageRange();
  if (range.error) return showMessage(range.error);
  exportImagesBusy = true;
  btnExportImagesOk.disabled = true;
  velnoIpcSend('export-images', {
    format: exportImagesFormat,
    baseDir: baseDir,
    folderName: folderName,
    from: range.from,
    to: range.to,
    dpi: intOr(byId('exportDpi').value, 300),
    color: checkedRadioValue('exportColor') || 'color',
    quality: intOr(byId('exportQuality').value, 3)
  });
  setLoading(true, t('export_busy'), t('preparing'));
  dlgExportImages.close();
});

// ---- Text recognition --------------------------------------------------------
let ocrBusy = false;
let ocrTotalPages = 0;
let ocrEmbedding = false;
const dlgOcr = byId('dlgOcr');
const ocrProgressBar = byId('ocrProgressBar');
const ocrProgressText = byId('ocrProgressText');
const OCR_FAILURE_COLOUR = 'rgba(200,40,40,0.9)';

function ocrShowArea(name) {
  for (const area of ['ocrSetupArea', 'ocrProgressArea', 'ocrDoneArea']) {
    byId(area).style.display = area === name ? 'block' : 'none';
  }
}

function ocrSetProgress(percent, text) {
  ocrProgressBar.style.width = Math.max(0, Math.min(100, percent)) + '%';
  ocrProgressText.textContent = text;
}

function ocrResetDialog() {
  ocrEmbedding = false;
  byId('ocrRunningLabel').textContent = t('ocr.running');
  ocrShowArea('ocrSetupArea');
  ocrSetProgress(0, '0 / 0');
}

// Every text of the dialog in the current language; the running label keeps
// the phase it shows.
function ocrApplyLocale() {
  const texts = [
    ['ocrDialogTitle', 'ocr.dialog_title'], ['ocrLangLegend', 'ocr.lang_label'],
    ['ocrLangJaLabel', 'ocr.lang_ja'], ['ocrLangEnLabel', 'ocr.lang_en'],
    ['ocrDeskewLabel', 'ocr.deskew'], ['ocrDenoiseLabel', 'ocr.denoise'], ['ocrContrastLabel', 'ocr.contrast'],
    ['ocrNoticeText', 'ocr.notice'], ['ocrRunningLabel', ocrEmbedding ? 'ocr.embedding' : 'ocr.running'],
    ['btnOcrStart', 'ocr.start'], ['btnOcrCancel', 'ocr.cancel'], ['btnOcrClose', 'close']
  ];
  for (const [id, key] of texts) byId(id).textContent = t(key);
  byId('ocrPageCountLabel').textContent = tCount('ocr.page_count', ocrTotalPages);
}

function velnoShowOcrDialog(pageCount, languageHint) {
  if (ocrBusy) return;
  if (!requireOpenFile()) return;
  if (!dlgOcr || typeof dlgOcr.showModal !== 'function') {
    showMessage('OCR UI init failed');
    return;
  }
  const count = Number(pageCount);
  ocrTotalPages = Number.isNaN(count) ? 0 : count;
  ocrResetDialog();
  ocrApplyLocale();
  const lang = languageHint == null || languageHint === '' ? (currentLocale || 'ja') : String(languageHint);
  byId(lang === 'en' ? 'ocrLangEn' : 'ocrLangJa').checked = true;
  openModal(dlgOcr);
}

byId('btnOcrStart').addEventListener('click', () => {
  if (ocrBusy) return;
  const payload = {
    lang: byId('ocrLangJa').checked ? 'ja' : 'en',
    deskew: byId('ocrDeskew').checked,
    denoise: byId('ocrDenoise').checked,
    contrast: byId('ocrContrast').checked
  };
  ocrBusy = true;
  ocrShowArea('ocrProgressArea');
  ocrSetProgress(0, '0 / ' + ocrTotalPages);
  velnoIpcSend('ocr-start', payload);
});

// Only the setup has fields; its OK is the start button.
enterActsOnOk(dlgOcr, byId('btnOcrStart'));

byId('btnOcrCancel').addEventListener('click', () => {
  if (!ocrBusy) dlgOcr.close();
});

function ocrCloseAndReset() {
  ocrBusy = false;
  dlgOcr.close();
  ocrResetDialog();
}
byId('btnOcrClose').addEventListener('click', ocrCloseAndReset);

function numberOr(value, fallback) {
  const n = Number(value);
  return Number.isNaN(n) ? fallback : n;
}

function velnoOcrProgress(progress) {
  const p = progress || {};
  const current = numberOr(p.current, 0);
  const total = Math.max(1, numberOr(p.total, 1));
  const skipped = numberOr(p.skipped, 0);
  if (current <= total) {
    const suffix = skipped > 0 ? '  (' + skipped + tCount('ocr.skipped_suffix', skipped) + ')' : '';
    ocrSetProgress(Math.round(current / total * 100), current + ' / ' + total + suffix);
    return;
  }
  // The text-layer phase: current counts on from total + 1.
  ocrEmbedding = true;
  byId('ocrRunningLabel').textContent = t('ocr.embedding');
  const done = current - total - 1;
  const of = Math.max(1, total - skipped);
  ocrSetProgress(Math.round(done / of * 100), done + ' / ' + of);
}

function velnoOcrDone(result) {
  ocrBusy = false;
  const ok = !(result == null || result.ok === false);
  const raw = result == null ? '' : result.message;
  let message = raw == null ? '' : String(raw);
  if (message === '' && ok) message = t('ocr.done');
  const el = byId('ocrDoneMessage');
  el.textContent = message;
  el.style.color = ok ? '' : OCR_FAILURE_COLOUR;
  ocrShowArea('ocrDoneArea');
}

// For a start that the native side refused with an alert of its own (no
// document, a password that does not open it): the dialog closes, reset, and
// can be opened again.
function velnoOcrStartFailed() {
  if (ocrBusy) ocrCloseAndReset();
}
