// ---- Start ---------------------------------------------------------------
applyLocaleTexts();
updateEmbed();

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
