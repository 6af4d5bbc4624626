// ---- Document dialogs: rotate, extract, password save, about, settings ----
// Each dialog holds a form with the "dialog" method: a button whose value is
// "cancel" closes it without any action, every other submission is handled
// here. Enter in a field acts on the dialog's OK button (enterActsOnOk) and
// Escape closes a modal dialog without any action (the browser's own cancel).

// The leading decimal integer of a value, with an optional sign ("3a" gives
// 3), or null when there is none.
function asIntOrNull(value) {
  const text = (value == null ? '' : String(value)).trim();
  if (text === '') return null;
  const match = /^[+-]?\d+/.exec(text);
  return match ? parseInt(match[0], 10) : null;
}

function checkedRadioValue(name) {
  const radio = document.querySelector(`input[name="${name}"]:checked`);
  return radio ? radio.value : null;
}

// Runs handler(form) for every submission whose button is not "cancel",
// keeping the dialog open; the handler closes it when its checks pass.
function onDialogSubmit(formId, handler) {
  const form = byId(formId);
  if (!form) return;
  form.addEventListener('submit', (e) => {
    const submitter = e.submitter;
    if (submitter && submitter.value === 'cancel') return;
    e.preventDefault();
    handler(form);
  });
}

// The fields in which Enter acts on the OK button: every input but buttons
// and file pickers, and the drop-down lists. A multi-line text keeps its Enter.
const ENTER_IGNORING_INPUT_TYPES = new Set(['button', 'submit', 'reset', 'image', 'file']);
function isEnterField(el) {
  if (el instanceof HTMLSelectElement) return true;
  return el instanceof HTMLInputElement && !ENTER_IGNORING_INPUT_TYPES.has(el.type);
}

// Enter in a field of `container` clicks its OK button (`okButton`, or a
// function giving the button shown), so the press does exactly what OK does:
// a value the OK button refuses keeps the dialog open with its message, and a
// disabled OK does nothing. The Enter that ends an input method's composition
// only ends it.
function enterActsOnOk(container, okButton) {
  if (!container) return;
  container.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter' || e.isComposing || e.keyCode === 229) return;
    if (e.altKey || e.ctrlKey || e.metaKey || !isEnterField(e.target)) return;
    e.preventDefault();
    const button = typeof okButton === 'function' ? okButton() : okButton;
    if (button && !button.disabled) button.click();
  });
}

// Typing into a range field chooses the range beside it: the pages typed are
// the pages meant. The choice is made as a click makes it, change event
// included.
function typingChoosesRange(rangeChoice, fields) {
  for (const field of fields) {
    field.addEventListener('input', () => {
      if (rangeChoice.checked) return;
      rangeChoice.checked = true;
      rangeChoice.dispatchEvent(new Event('change', { bubbles: true }));
    });
  }
}

// The message for a typed range that reaches past the last page, or null.
// A document past the pages that can be shown has more than its count says:
// the native side checks it.
function rangeOutsideDocument(from, to) {
  if (totalPages > 0 && totalPages < MAX_SHOWN_PAGE && Math.max(from, to) > totalPages) {
    return tWith('page_range_outside', { count: totalPages });
  }
  return null;
}

// Shows the open-a-file message and answers false when no file is open.
function requireOpenFile() {
  if (currentFileName) return true;
  showMessage(t('open_pdf_first'));
  return false;
}

// ---- Rotation --------------------------------------------------------------
const ROTATE_PROCESSING_TITLES = [UI_TEXTS.ja.rotate_processing, UI_TEXTS.en.rotate_processing];

// A document job's overlay covers the page's edit commands, never its
// paging: the toolbar's page controls stay above it (the wheel and the keys
// reach the page as they always do), so pages turn while the job runs. Any
// other overlay (setLoading) covers the whole page again.
function showDocumentJobOverlay(title) {
  setLoading(true, title);
  document.body.classList.add('document-job');
}

function sendRotate(scope, direction, degrees) {
  closeSearchPanel();
  showDocumentJobOverlay(t('rotate_processing'));
  velnoIpcSend('rotate', { scope: scope, currentPage: currentPage, direction: direction, degrees: degrees });
}

function velnoShowRotateDialog() {
  if (!requireOpenFile()) return;
  openModal(byId('dlgRotate'));
}

// ---- Document jobs -----------------------------------------------------------
// The native side edits or saves the document in the background; the busy
// overlay covers the page until the job ends (a rotation keeps its own
// overlay). At the end the overlay goes, unless another one replaced it
// meanwhile (the reload of the edited document).
const DOCUMENT_BUSY_TITLES = [UI_TEXTS.ja.document_busy, UI_TEXTS.en.document_busy, ...ROTATE_PROCESSING_TITLES];

function velnoSetDocumentBusy(busy) {
  const shownBusy = !!loadingEl && loadingEl.style.display !== 'none' &&
    DOCUMENT_BUSY_TITLES.includes(loadingTitleEl.textContent);
  if (busy && !shownBusy) showDocumentJobOverlay(t('document_busy'));
  else if (!busy && shownBusy) setLoading(false);
}

byId('btnRotateRight').addEventListener('click', () => {
  if (!requireOpenFile()) return;
  sendRotate('current', 'right', 90);
});

enterActsOnOk(byId('dlgRotate'), byId('btnRotateOk'));
onDialogSubmit('frmRotate', () => {
  if (!currentFileName) return;
  const scope = checkedRadioValue('rotateScope') || 'current';
  const direction = checkedRadioValue('rotateDir') || 'right';
  const degrees = parseInt(checkedRadioValue('rotateDeg'), 10);
  byId('dlgRotate').close();
  sendRotate(scope, direction, Number.isNaN(degrees) ? 90 : degrees);
});

// ---- Extraction ------------------------------------------------------------
function velnoShowExtractDialog() {
  if (!requireOpenFile()) return;
  byId('extractFrom').value = String(currentPage);
  byId('extractTo').value = String(currentPage);
  openModal(byId('dlgExtract'));
}

typingChoosesRange(document.querySelector('input[name="extractMode"][value="range"]'),
  [byId('extractFrom'), byId('extractTo')]);
enterActsOnOk(byId('dlgExtract'), byId('btnExtractOk'));
onDialogSubmit('frmExtract', () => {
  if (!currentFileName) return;
  const mode = checkedRadioValue('extractMode') || 'current';
  const from = asIntOrNull(byId('extractFrom').value);
  const to = asIntOrNull(byId('extractTo').value);
  const isRange = mode === 'range';
  if (isRange && (from == null || to == null || from <= 0 || to <= 0)) {
    showMessage(t('invalid_page_numbers'));
    return;
  }
  // Pages past the end are refused here, before the native side asks where
  // to save them (in either order: the native side orders the range).
  const outside = isRange ? rangeOutsideDocument(from, to) : null;
  if (outside) {
    showMessage(outside);
    return;
  }
  closeSearchPanel();
  velnoIpcSend('extract', {
    mode: mode, currentPage: currentPage, from: isRange ? from : null, to: isRange ? to : null
  });
  byId('dlgExtract').close();
});

// ---- Saving with a password --------------------------------------------------
let saveEncryptedMode = 'new';
const saveEncryptedInput = byId('saveEncryptedInput');

function velnoPromptSaveEncrypted(mode) {
  if (!requireOpenFile()) return;
  saveEncryptedMode = String(mode == null ? 'new' : mode).toLowerCase();
  const same = saveEncryptedMode === 'same' || saveEncryptedMode === 'same-path';
  setElementText(byId('saveEncryptedDialogTitle'),
    same ? 'save_encrypted_dialog_title_same' : 'save_encrypted_dialog_title_new');
  setElementText(byId('saveEncryptedPrompt'), same ? 'save_encrypted_prompt_same' : 'save_encrypted_prompt_new');
  saveEncryptedInput.value = '';
  openModal(byId('dlgSaveEncrypted'));
  setTimeout(() => saveEncryptedInput.focus(), 50);
}

enterActsOnOk(byId('dlgSaveEncrypted'), byId('saveEncryptedOkBtn'));
onDialogSubmit('frmSaveEncrypted', () => {
  const password = saveEncryptedInput.value;
  if (password === '') return;
  saveEncryptedInput.value = '';
  byId('dlgSaveEncrypted').close();
  closeSearchPanel();
  velnoIpcSend('save-encrypted', { mode: saveEncryptedMode, password: password });
});
// A password typed and then cancelled does not stay in the page either (unless
// the dialog was opened again before this late event: its field is new).
byId('dlgSaveEncrypted').addEventListener('close', (e) => {
  if (!e.target.open) saveEncryptedInput.value = '';
});

// ---- About -------------------------------------------------------------------
function velnoShowAboutDialog(info) {
  try {
    const version = info == null ? null : info.version;
    const licence = info == null ? null : info.pdfiumLicense;
    byId('aboutVersion').textContent = version == null || String(version) === '' ? '?' : String(version);
    byId('pdfiumLicenseText').value = licence == null ? '' : String(licence);
    openModal(byId('dlgAbout'));
  } catch (_) {}
}

byId('btnCopyPdfiumLicense').addEventListener('click', () => {
  const area = byId('pdfiumLicenseText');
  try {
    area.focus();
    area.select();
    if (navigator.clipboard && typeof navigator.clipboard.writeText === 'function') {
      navigator.clipboard.writeText(area.value).catch(() => {});
    } else {
      document.execCommand('copy');
    }
  } catch (_) {}
});

// ---- Settings ----------------------------------------------------------------
function velnoShowSettingsDialog() {
  for (const radio of document.querySelectorAll('input[name="themeSelect"]')) {
    radio.checked = radio.value === currentTheme;
  }
  openModal(byId('dlgSettings'));
}

for (const radio of document.querySelectorAll('input[name="themeSelect"]')) {
  radio.addEventListener('change', () => { if (radio.checked) applyTheme(radio.value); });
}
