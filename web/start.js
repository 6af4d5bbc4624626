// ---- Start ---------------------------------------------------------------
applyLocaleTexts();
// The native side's start script opens the file named on the command line
// now, as the page is ready for it, instead of on its next timer: the first
// page is asked for before the page's first layout.
document.dispatchEvent(new Event('velno-page-ready'));
if (!currentFileName) updateEmbed();

if (isMergeWindow) {
  whenLaterFragmentsLoaded(() => initMergeWindow());
} else if (!isPrintWindow) {
  document.addEventListener('contextmenu', (e) => {
    e.preventDefault();
    const selection = window.getSelection ? String(window.getSelection() || '') : '';
    if (textSelectMode && selection !== '') callPageFunction('showTextSelectContextMenu', e.clientX, e.clientY);
    else velnoIpcSend('show-main-context-menu', {});
  });
  document.addEventListener('dragover', (e) => {
    e.preventDefault();
    if (e.dataTransfer) e.dataTransfer.dropEffect = 'copy';
  });
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    e.stopPropagation();
  });
}
