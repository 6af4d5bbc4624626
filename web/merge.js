// ---- Merge window -------------------------------------------------------
// The native side owns the list of files and runs the merge; the page shows
// its copy of the list, sends the files dropped on it in slices, and asks for
// the merge.
byId('mergeRoot').appendChild(byId('mergeViewParts').content.cloneNode(true));

const MERGE_SLICE_BYTES = 262144;
const MERGE_BASE64_RUN = 32768;
let mergeFiles = [];       // {name, path}, in the order added
let mergeBaseDir = null;   // the destination folder as the native side reported it

function renderMergeList() {
  const list = byId('mergeList');
  if (!list) return;
  list.replaceChildren();
  if (mergeFiles.length === 0) {
    const item = document.createElement('div');
    item.className = 'mergeItem';
    item.textContent = t('merge_empty_list');
    list.appendChild(item);
    return;
  }
  mergeFiles.forEach((file, index) => {
    const item = document.createElement('div');
    item.className = 'mergeItem';
    item.textContent = (index + 1) + '. ' + file.name;
    if (file.path !== '') item.title = file.path;
    list.appendChild(item);
  });
}

function updateMergeBaseDirLabel() {
  const label = byId('mergeBaseDirLabel');
  if (label) label.textContent = mergeBaseDir || t('merge_not_selected');
}

function velnoMergeAddFile(entry) {
  const name = entry && entry.name != null && String(entry.name) !== '' ? String(entry.name) : '(unknown)';
  const path = entry && entry.path != null ? String(entry.path) : '';
  mergeFiles.push({ name, path });
  renderMergeList();
}

function velnoMergeSetBaseDir(dir) {
  const trimmed = dir == null ? '' : String(dir).trim();
  if (trimmed === '') return;
  mergeBaseDir = trimmed;
  updateMergeBaseDirLabel();
}

function velnoMergeStarted() {
  setLoading(true, t('merge_saving'));
}

function velnoMergeDone(payload) {
  setLoading(false);
  showMessage(jobResultText(payload));
}

// For a merge the native side refused with an alert of its own before any
// job started (the alert is the message): the page is no longer busy.
function velnoMergeStartFailed() {
  setLoading(false);
}

// Standard base64 of the bytes, built in runs; '' when anything fails.
function uint8ToBase64(bytes) {
  try {
    let binary = '';
    for (let i = 0; i < bytes.length; i += MERGE_BASE64_RUN) {
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + MERGE_BASE64_RUN));
    }
    return btoa(binary);
  } catch (_) {
    return '';
  }
}

function newMergeUploadId() {
  return 'drop-' + Date.now() + '-' + Math.random().toString(16).slice(2);
}

// Sends one file: "merge-add-begin", then its slices in order.
function sendMergeUpload(name, bytes) {
  const id = newMergeUploadId();
  velnoIpcSend('merge-add-begin', { id, name, totalBytes: bytes.length });
  for (let offset = 0; offset < bytes.length; offset += MERGE_SLICE_BYTES) {
    const dataB64 = uint8ToBase64(bytes.subarray(offset, offset + MERGE_SLICE_BYTES));
    if (dataB64 === '') return;
    velnoIpcSend('merge-add-chunk', { id, dataB64, isLast: offset + MERGE_SLICE_BYTES >= bytes.length });
  }
}

// The dropped PDF files, one after the other, in drop order.
async function uploadMergeFiles(files) {
  try {
    for (const file of files) {
      const name = String(file.name == null ? '' : file.name).trim();
      if (name === '' || !/\.pdf$/i.test(name)) continue;
      setLoading(true, t('merge_adding'), name);
      sendMergeUpload(name, new Uint8Array(await file.arrayBuffer()));
    }
  } catch (_) {
    // The rest of the drop is skipped.
  }
  setLoading(false);
}

function requestMerge() {
  const fileName = String(byId('mergeSaveFileName').value).trim();
  if (mergeFiles.length === 0) return showMessage(t('merge_add_pdf_prompt'));
  if (!mergeBaseDir) return showMessage(t('merge_select_save_dir'));
  if (fileName === '') return showMessage(t('merge_enter_file_name'));
  setLoading(true, t('merge_saving'));
  velnoIpcSend('merge-save', { baseDir: mergeBaseDir, fileName });
}

// Start-up of the merge window (the page's own start calls it there).
function initMergeWindow() {
  document.documentElement.classList.add('merge-window-mode');
  renderMergeList();
  updateMergeBaseDirLabel();
  const field = byId('mergeSaveFileName');
  if (field.value === '' || field.value.toLowerCase() === 'merged.pdf') field.value = mergeDefaultFileName();
  byId('btnMergePickDir').addEventListener('click', () => velnoIpcSend('merge-pick-dir', {}));
  byId('btnMergeSave').addEventListener('click', requestMerge);
  enterActsOnOk(byId('mergeRoot'), byId('btnMergeSave'));
  const view = byId('mergeRoot');
  view.addEventListener('dragover', (e) => {
    e.preventDefault();
    if (e.dataTransfer) e.dataTransfer.dropEffect = 'copy';
  });
  view.addEventListener('drop', (e) => {
    e.preventDefault();
    e.stopPropagation();
    const files = e.dataTransfer ? Array.from(e.dataTransfer.files || []) : [];
    if (files.length > 0) uploadMergeFiles(files);
  });
  // Anywhere else a drop must not make the browser open the file.
  window.addEventListener('dragover', (e) => e.preventDefault());
  window.addEventListener('drop', (e) => {
    e.preventDefault();
    e.stopPropagation();
  });
}
