// ---- Text layer and search state -----------------------------------------
const searchPanel = byId('searchPanel');
const searchInput = byId('searchInput');
const searchCount = byId('searchCount');
const textSelectContextMenu = byId('textSelectContextMenu');
let textSelectMode = false;
let textSelectActivePage = 0;
let currentTextLayerEl = null;
let searchMode = false;
let searchQuery = '';
let pdfJsDoc = null;
let searchPdfJsDoc = null;

function destroyPdfJsDocs() {
  for (const doc of [pdfJsDoc, searchPdfJsDoc]) {
    try { if (doc && typeof doc.destroy === 'function') doc.destroy(); } catch (_) {}
  }
  pdfJsDoc = null;
  searchPdfJsDoc = null;
}

function hideTextSelectContextMenu() {
  if (textSelectContextMenu) textSelectContextMenu.style.display = 'none';
}

function clearTextLayer() {
  textSelectMode = false;
  textSelectActivePage = 0;
  hideTextSelectContextMenu();
  if (currentTextLayerEl) {
    currentTextLayerEl.remove();
    currentTextLayerEl = null;
  }
  if (btnTextSelect) btnTextSelect.classList.remove('btn-active');
}

function closeSearchPanel() {
  searchMode = false;
  searchQuery = '';
  if (searchPanel) searchPanel.style.display = 'none';
  if (searchInput) searchInput.value = '';
  if (searchCount) searchCount.textContent = '';
  if (btnPageSearch) btnPageSearch.classList.remove('btn-active');
}

