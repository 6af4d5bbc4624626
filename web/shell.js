// ---- Window modes and the message channel -------------------------------
const pageQuery = new URLSearchParams(window.location.search);
const isPrintWindow = pageQuery.get('printWindow') === '1';
const isMergeWindow = pageQuery.get('mergeWindow') === '1';
const debugFonts = pageQuery.get('debugFonts') === '1';
const nativePrintSupported = !!(window.velnoPlatformCaps && window.velnoPlatformCaps.nativePrint);
if (isPrintWindow) document.documentElement.classList.add('print-window-mode');
if (!nativePrintSupported) document.documentElement.classList.add('no-native-print');

// The one way to talk to the native side besides fetching its URLs.
function velnoIpcSend(kind, payload) {
  try {
    if (window.ipc && typeof window.ipc.postMessage === 'function') {
      window.ipc.postMessage(JSON.stringify({ kind: kind, payload: payload === undefined ? null : payload }));
    }
  } catch (_) {}
}

// ---- Texts ---------------------------------------------------------------
const UI_TEXTS = {
  ja: {
    message_title: '確認メッセージ',
    open_pdf_first: 'PDFを開いてください',
    no_pdf_selected_hint: 'PDF未選択（メニュー: ファイル → ファイルを開く）',
    loading: '読み込み中...',
    preparing: '準備中...',
    status_loading_suffix: '読み込み中...',
    open_explorer_hint: 'クリックでフォルダを開く',
    copy: 'コピー',
    close: '閉じる',
    cancel: 'キャンセル',
    print_bw: '白黒印刷',
    print_color: 'カラー印刷',
    toolbar_page: 'ページ',
    toolbar_page_number: 'ページ番号',
    rotate_right_current: '右90°回転（このページ）',
    rotate_processing: '回転処理中...',
    document_busy: '処理中...',
    zoom_out_reset: '縮小（基本に戻す）',
    zoom_in: '拡大',
    text_select: 'テキスト選択',
    page_search: 'ページ内検索',
    search_hits: '件ヒット',
    search_no_hit: '見つかりません',
    export_folder_name: 'フォルダ名',
    print_no_file: '印刷するファイルがありません',
    print_preview_ui_init_failed: '印刷プレビューUIの初期化に失敗しました',
    opening_print_window: '印刷ウィンドウを開いています...',
    print_error_title: '印刷エラー（コピーして共有できます）',
    print_legend_printer: 'プリンター',
    print_printer_props: 'プロパティ...',
    print_legend_copies: '印刷部数',
    print_legend_pages: '印刷ページ',
    print_pages_all: 'すべて',
    print_pages_current: '表示中のページのみ',
    print_pages_range: '範囲:',
    print_from_aria: '開始ページ',
    print_to_aria: '終了ページ',
    print_legend_orientation: '印刷の向き',
    print_orientation_auto: '自動',
    print_orientation_portrait: '縦',
    print_orientation_landscape: '横',
    print_legend_scale: 'ページサイズ処理',
    print_scale_fit: '合わせる',
    print_scale_actual: '実際のサイズ',
    print_legend_placement: '配置',
    print_placement_center: '中央配置',
    print_placement_top: '上詰め',
    print_placement_bottom: '下詰め',
    print_placement_left: '左詰め',
    print_placement_right: '右詰め',
    print_legend_duplex: '両面印刷',
    print_duplex_off: 'しない',
    print_duplex_long: '長辺とじ',
    print_duplex_short: '短辺とじ',
    print_legend_auto_select_paper: '用紙選択',
    print_auto_select_paper: 'PDFのページサイズに合わせて自動選択',
    print_cancel: 'キャンセル',
    print_ok: '印刷...',
    print_sending: '印刷中...',
    print_mode_color: 'カラー印刷',
    print_mode_bw: '白黒印刷',
    print_preview_caption: '（プレビュー: 表示中のページ）',
    print_prev_aria: '前のページ',
    print_next_aria: '次のページ',
    confirm_color_print: 'カラーで印刷しますか？',
    select_printer: 'プリンターを選択してください',
    preparing_printer: 'プリンター設定を準備中です。少し待ってください。',
    bw_mode_color_warning: '現在のプリンター設定はカラーになっています。\n\nカラー課金を避けるには「プロパティ...」で白黒に変更してから印刷してください。\n\nこのまま印刷しますか？',
    print_printer_no_paper: 'このプリンターは用紙サイズを知らせないため、ここからは印刷できません。別のプリンターを選んでください。',
    print_duplex_one_sided: 'このプリンターは片面印刷のみです',
    print_copies_limit: 'このプリンターで印刷できる部数は{max}部までです',
    about_title: 'バージョン情報',
    about_related_licenses: 'PDFium / 関連ライセンス',
    merge_hint: 'PDFファイルをこのウィンドウへドラッグ＆ドロップしてください（ドロップした順に結合されます）。',
    merge_save_filename: '保存ファイル名:',
    merge_save_to: '保存先:',
    merge_pick_dir: '保存先...',
    merge_not_selected: '未選択',
    merge_save: '結合して保存',
    merge_empty_list: '（まだファイルがありません）',
    merge_default_prefix: '結合',
    merge_add_pdf_prompt: '結合するPDFをドラッグ＆ドロップで追加してください',
    merge_select_save_dir: '保存先フォルダを選択してください',
    merge_enter_file_name: '保存ファイル名を入力してください',
    merge_saving: '結合しています...',
    merge_adding: '追加中...',
    save_encrypted_dialog_title_new: '新規パスワードを設定して保存',
    save_encrypted_dialog_title_same: '同一パスで保存',
    save_encrypted_prompt_new: '新しいパスワードを入力してください。',
    save_encrypted_prompt_same: '現在のパスワードを入力してください。',
    settings_title: '設定',
    settings_theme_label: 'テーマ',
    settings_theme_auto: '自動（システム設定に従う）',
    settings_theme_light: 'ライトモード',
    settings_theme_dark: 'ダークモード',
    settings_close: '閉じる',
    'ocr.dialog_title': 'PDF全体をOCR（テキスト認識）',
    'ocr.page_count': '全{count}ページ',
    'ocr.lang_label': '主な言語',
    'ocr.lang_ja': '日本語',
    'ocr.lang_en': '英語',
    'ocr.deskew': '傾き補正',
    'ocr.denoise': 'ノイズ除去',
    'ocr.contrast': 'コントラスト調整',
    'ocr.notice': '既存のテキストがあるページはスキップされます。\nOCR処理中はアプリを操作しないでください。',
    'ocr.start': '開始',
    'ocr.cancel': 'キャンセル',
    'ocr.running': 'OCR処理中...',
    'ocr.embedding': 'テキストレイヤーを追加中...',
    'ocr.done': 'OCRが完了しました。',
    'ocr.skipped_suffix': 'ページスキップ',
    'ocr.skipped_suffix_one': 'ページスキップ',
    'ocr.page_count_one': '全{count}ページ',
    'ocr.options': 'オプション',
    search_hits_one: '件ヒット',
    done: '完了',
    job_failed: '保存に失敗しました',
    range_separator: '～',
    invalid_page_numbers: 'ページ番号を正しく入力してください',
    invalid_page_range: 'ページ範囲が不正です',
    page_range_outside: 'ページ範囲が不正です（1〜{count}の範囲で指定してください）',
    pdf_password_prompt: 'パスワードを入力してください。',
    pdf_password_retry: 'パスワードが違います。再入力してください。',
    pdf_password_cancelled: 'パスワード入力がキャンセルされました',
    detail_unknown: '予期しないエラーが発生しました。',
    pdf_load_failed: 'PDFの読み込みに失敗しました',
    pdf_load_failed_detail: 'PDFの読み込みに失敗しました: {detail}',
    pdf_no_pages: 'PDFにページがありません',
    pages_beyond_limit: 'このPDFは{count}ページあります。表示と編集ができるのは先頭の65535ページまでです。',
    rendering: '描画中...',
    render_failed: '描画に失敗しました',
    render_failed_detail: '描画に失敗しました: {detail}',
    status_preparing_suffix: '（準備中）',
    rotate_title: '回転',
    rotate_scope: '対象',
    rotate_scope_current: 'このページのみ',
    rotate_scope_all: '全ページ',
    rotate_direction: '方向',
    rotate_right: '右回転',
    rotate_left: '左回転',
    rotate_angle: '角度',
    extract_title: '抽出',
    extract_range: '範囲',
    extract_current: 'このページのみ',
    extract_page_numbers: 'ページ番号:',
    export_title_lead: '画像として保存（',
    export_title_end: '）',
    export_destination: '保存先',
    export_pick_dir: '保存先...',
    export_not_selected: '未選択',
    export_folder_label: 'フォルダ名:',
    export_pages: 'ページ',
    export_settings: '設定',
    export_color: '色:',
    export_color_color: 'カラー',
    export_color_grayscale: 'グレースケール',
    export_dpi: '解像度:',
    export_quality: '圧縮:',
    export_quality_first: '1（高画質・弱）',
    export_quality_last: '5（高圧縮・強）',
    export_quality_note: 'JPEGは画質、PNGは圧縮率に影響します',
    export_save: '保存',
    export_busy: '画像を書き出しています...',
    export_progress: '{current}/{total}ページを書き出し中',
    export_ui_init_failed: '画像保存UIの初期化に失敗しました',
    export_select_dir: '保存先フォルダを選択してください',
    export_enter_folder_name: 'フォルダ名を入力してください',
    paper_postcard: 'はがき'
  },
  en: {
    message_title: 'Confirmation Message',
    open_pdf_first: 'Please open a PDF first',
    no_pdf_selected_hint: 'No PDF selected (Menu: File → Open File...)',
    loading: 'Loading...',
    preparing: 'Preparing...',
    status_loading_suffix: 'Loading...',
    open_explorer_hint: 'Click to open the folder',
    copy: 'Copy',
    close: 'Close',
    cancel: 'Cancel',
    print_bw: 'B/W Print',
    print_color: 'Color Print',
    toolbar_page: 'Page',
    toolbar_page_number: 'Page number',
    rotate_right_current: 'Rotate 90° right (current page)',
    rotate_processing: 'Rotating...',
    document_busy: 'Working...',
    zoom_out_reset: 'Zoom out (reset)',
    zoom_in: 'Zoom in',
    text_select: 'Text Select',
    page_search: 'Find in Page',
    search_hits: 'matches',
    search_no_hit: 'No matches',
    export_folder_name: 'Folder name',
    print_no_file: 'There is no file to print',
    print_preview_ui_init_failed: 'Failed to initialize print preview UI',
    opening_print_window: 'Opening print window...',
    print_error_title: 'Print Error (copy to share)',
    print_legend_printer: 'Printer',
    print_printer_props: 'Properties...',
    print_legend_copies: 'Copies',
    print_legend_pages: 'Pages',
    print_pages_all: 'All',
    print_pages_current: 'Current page only',
    print_pages_range: 'Range:',
    print_from_aria: 'Start page',
    print_to_aria: 'End page',
    print_legend_orientation: 'Orientation',
    print_orientation_auto: 'Auto',
    print_orientation_portrait: 'Portrait',
    print_orientation_landscape: 'Landscape',
    print_legend_scale: 'Page Sizing',
    print_scale_fit: 'Fit',
    print_scale_actual: 'Actual size',
    print_legend_placement: 'Placement',
    print_placement_center: 'Center',
    print_placement_top: 'Top',
    print_placement_bottom: 'Bottom',
    print_placement_left: 'Left',
    print_placement_right: 'Right',
    print_legend_duplex: 'Duplex',
    print_duplex_off: 'Off',
    print_duplex_long: 'Long edge',
    print_duplex_short: 'Short edge',
    print_legend_auto_select_paper: 'Paper Selection',
    print_auto_select_paper: 'Auto-select paper to match PDF page size',
    print_cancel: 'Cancel',
    print_ok: 'Print...',
    print_sending: 'Printing...',
    print_mode_color: 'Color Print',
    print_mode_bw: 'B/W Print',
    print_preview_caption: '(Preview: current page)',
    print_prev_aria: 'Previous page',
    print_next_aria: 'Next page',
    confirm_color_print: 'Print in color?',
    select_printer: 'Please select a printer',
    preparing_printer: 'Preparing printer settings. Please wait a moment.',
    bw_mode_color_warning: 'The current printer settings are set to color.\n\nTo avoid color charges, open "Properties..." and switch to monochrome before printing.\n\nContinue printing?',
    print_printer_no_paper: 'This printer reports no paper size, so it cannot print from here. Please choose another printer.',
    print_duplex_one_sided: 'This printer prints on one side only',
    print_copies_limit: 'This printer prints at most {max} copies',
    about_title: 'Version Information',
    about_related_licenses: 'PDFium / Related Licenses',
    merge_hint: 'Drag and drop PDF files into this window (they will be merged in drop order).',
    merge_save_filename: 'Save file name:',
    merge_save_to: 'Save to:',
    merge_pick_dir: 'Browse...',
    merge_not_selected: 'Not selected',
    merge_save: 'Merge and Save',
    merge_empty_list: '(No files yet)',
    merge_default_prefix: 'merged',
    merge_add_pdf_prompt: 'Add PDFs to merge by drag and drop',
    merge_select_save_dir: 'Please select a destination folder',
    merge_enter_file_name: 'Please enter a file name',
    merge_saving: 'Merging...',
    merge_adding: 'Adding...',
    save_encrypted_dialog_title_new: 'Set New Password and Save',
    save_encrypted_dialog_title_same: 'Save with Same Password',
    save_encrypted_prompt_new: 'Enter a new password.',
    save_encrypted_prompt_same: 'Enter the current password.',
    settings_title: 'Settings',
    settings_theme_label: 'Theme',
    settings_theme_auto: 'System / Auto',
    settings_theme_light: 'Light Mode',
    settings_theme_dark: 'Dark Mode',
    settings_close: 'Close',
    'ocr.dialog_title': 'OCR Entire PDF (Text Recognition)',
    'ocr.page_count': '{count} pages total',
    'ocr.lang_label': 'Primary Language',
    'ocr.lang_ja': 'Japanese',
    'ocr.lang_en': 'English',
    'ocr.deskew': 'Deskew',
    'ocr.denoise': 'Denoise',
    'ocr.contrast': 'Contrast Enhancement',
    'ocr.notice': 'Pages with existing text will be skipped.\nDo not use the app while OCR is running.',
    'ocr.start': 'Start',
    'ocr.cancel': 'Cancel',
    'ocr.running': 'Running OCR...',
    'ocr.embedding': 'Embedding text layer...',
    'ocr.done': 'OCR completed successfully.',
    'ocr.skipped_suffix': ' pages skipped',
    'ocr.skipped_suffix_one': ' page skipped',
    'ocr.page_count_one': '{count} page total',
    'ocr.options': 'Options',
    search_hits_one: 'match',
    done: 'Done',
    job_failed: 'Saving failed',
    range_separator: 'to',
    invalid_page_numbers: 'Please enter valid page numbers',
    invalid_page_range: 'Invalid page range: the first page comes after the last',
    page_range_outside: 'Invalid page range (enter pages from 1 to {count})',
    pdf_password_prompt: 'This PDF is password-protected. Enter its password.',
    pdf_password_retry: 'The password is incorrect. Please enter it again.',
    pdf_password_cancelled: 'The password prompt was cancelled',
    detail_unknown: 'An unexpected error occurred.',
    pdf_load_failed: 'Failed to read PDF',
    pdf_load_failed_detail: 'Failed to read PDF: {detail}',
    pdf_no_pages: 'PDF has no pages',
    pages_beyond_limit: 'This PDF has {count} pages. Only its first 65535 pages can be shown and edited.',
    rendering: 'Rendering...',
    render_failed: 'Failed to render the page',
    render_failed_detail: 'Failed to render the page: {detail}',
    status_preparing_suffix: ' (preparing)',
    rotate_title: 'Rotate',
    rotate_scope: 'Pages',
    rotate_scope_current: 'This page only',
    rotate_scope_all: 'All pages',
    rotate_direction: 'Direction',
    rotate_right: 'Right',
    rotate_left: 'Left',
    rotate_angle: 'Angle',
    extract_title: 'Extract',
    extract_range: 'Pages',
    extract_current: 'This page only',
    extract_page_numbers: 'Page numbers:',
    export_title_lead: 'Save as Images (',
    export_title_end: ')',
    export_destination: 'Destination',
    export_pick_dir: 'Browse...',
    export_not_selected: 'Not selected',
    export_folder_label: 'Folder name:',
    export_pages: 'Pages',
    export_settings: 'Settings',
    export_color: 'Color:',
    export_color_color: 'Color',
    export_color_grayscale: 'Grayscale',
    export_dpi: 'Resolution:',
    export_quality: 'Compression:',
    export_quality_first: '1 (best quality, least compression)',
    export_quality_last: '5 (smallest files, most compression)',
    export_quality_note: 'Sets the image quality for JPEG and the compression level for PNG',
    export_save: 'Save',
    export_busy: 'Exporting images...',
    export_progress: 'Exporting page {current} of {total}',
    export_ui_init_failed: 'Failed to initialize the image export dialog',
    export_select_dir: 'Please select a destination folder',
    export_enter_folder_name: 'Please enter a folder name',
    paper_postcard: 'Postcard'
  }
};

function normalizeLocale(tag) {
  const s = String(tag == null ? '' : tag).toLowerCase();
  if (s.startsWith('ja')) return 'ja';
  if (s.startsWith('en')) return 'en';
  return 'ja';
}

let currentLocale = normalizeLocale(navigator.language || 'ja');

function t(key) {
  const table = UI_TEXTS[currentLocale] || UI_TEXTS.ja;
  if (Object.prototype.hasOwnProperty.call(table, key)) return table[key];
  if (Object.prototype.hasOwnProperty.call(UI_TEXTS.ja, key)) return UI_TEXTS.ja[key];
  return key;
}

// t(key) with each "{name}" replaced by params[name]; inserted values are not
// scanned again.
function tWith(key, params) {
  return t(key).replace(/\{([a-z_]+)\}/g, (whole, name) =>
    (Object.prototype.hasOwnProperty.call(params, name) ? String(params[name]) : whole));
}

// The text of a key for a count: its "_one" form when the count is 1, with
// "{count}" filled in.
function tCount(key, count) {
  return tWith(Number(count) === 1 ? key + '_one' : key, { count: count });
}

let pendingPrintMode = 'bw';

// ---- Diagnostic forwarding -----------------------------------------------
function textOfValue(value) {
  try {
    if (value instanceof Error) return value.stack || String(value);
    return String(value);
  } catch (_) {
    return '';
  }
}

if (debugFonts) {
  velnoIpcSend('debug-ready', { href: String(window.location.href), ua: String(navigator.userAgent) });
  for (const level of ['warn', 'error']) {
    const original = console[level].bind(console);
    console[level] = function (...args) {
      velnoIpcSend('console.' + level, args.map(textOfValue));
      original(...args);
    };
  }
}

// ---- Theme ---------------------------------------------------------------
const THEME_STORAGE_KEY = 'velno-theme';
let currentTheme = 'auto';
const darkSchemeQuery = window.matchMedia ? window.matchMedia('(prefers-color-scheme: dark)') : null;

function systemPrefersDark() {
  return !!(darkSchemeQuery && darkSchemeQuery.matches);
}

// Whether the page shows its dark colours.
function themeIsDark() {
  return currentTheme === 'dark' || (currentTheme === 'auto' && systemPrefersDark());
}

function applyTheme(theme) {
  currentTheme = String(theme);
  const root = document.documentElement;
  if (currentTheme === 'dark' || currentTheme === 'light') root.setAttribute('data-theme', currentTheme);
  else root.removeAttribute('data-theme');
  try { window.localStorage.setItem(THEME_STORAGE_KEY, currentTheme); } catch (_) {}
  for (const radio of document.querySelectorAll('input[name="themeSelect"]')) {
    radio.checked = radio.value === currentTheme;
  }
  const dark = themeIsDark();
  // With "auto" the native side lets the desktop's own preference apply again.
  velnoIpcSend('set-native-theme', { dark: dark, theme: currentTheme });
}

(function restoreTheme() {
  let stored = null;
  try { stored = window.localStorage.getItem(THEME_STORAGE_KEY); } catch (_) {}
  if (stored === 'dark' || stored === 'light' || stored === 'auto') applyTheme(stored);
})();

if (darkSchemeQuery) {
  const onSchemeChange = (e) => {
    if (currentTheme === 'auto') velnoIpcSend('set-native-theme', { dark: !!e.matches, theme: 'auto' });
  };
  if (typeof darkSchemeQuery.addEventListener === 'function') darkSchemeQuery.addEventListener('change', onSchemeChange);
  else if (typeof darkSchemeQuery.addListener === 'function') darkSchemeQuery.addListener(onSchemeChange);
}

// ---- Elements ------------------------------------------------------------
const byId = (id) => document.getElementById(id);
const contentEl = byId('content');
const emptyEl = byId('empty');
const canvasWrapper = byId('canvasWrapper');
const pdfCanvas = byId('pdfCanvas');
const loadingEl = byId('loading');
const loadingTitleEl = byId('loadingTitle');
const loadingDetailEl = byId('loadingDetail');
const statusEl = byId('status');
const pageInput = byId('pageInput');
const pageTotalEl = byId('pageTotal');
const btnPrev = byId('btnPrev');
const btnNext = byId('btnNext');
const btnZoomIn = byId('btnZoomIn');
const btnZoomOut = byId('btnZoomOut');
const btnTextSelect = byId('btnTextSelect');
const btnPageSearch = byId('btnPageSearch');

function createCanvasContext(canvas) {
  const attempts = [{ alpha: false, colorSpace: 'srgb' }, { alpha: false }, undefined];
  for (const options of attempts) {
    try {
      const ctx = options ? canvas.getContext('2d', options) : canvas.getContext('2d');
      if (ctx) return ctx;
    } catch (_) {}
  }
  return null;
}
const pdfCtx = createCanvasContext(pdfCanvas);

// ---- Language ------------------------------------------------------------
// [element id, key]: title and accessible name.
const LOCALE_TITLES = [
  ['btnPrintBw', 'print_bw'], ['btnPrintColor', 'print_color'],
  ['btnPrev', 'print_prev_aria'], ['btnNext', 'print_next_aria'],
  ['btnRotateRight', 'rotate_right_current'], ['btnZoomOut', 'zoom_out_reset'],
  ['btnZoomIn', 'zoom_in'], ['btnTextSelect', 'text_select'], ['btnPageSearch', 'page_search']
];
// [element id, key]: accessible name only.
const LOCALE_LABELS = [
  ['pageInput', 'toolbar_page_number'], ['loading', 'loading'],
  ['extractFrom', 'print_from_aria'], ['exportFrom', 'print_from_aria'], ['printFrom', 'print_from_aria'],
  ['extractTo', 'print_to_aria'], ['exportTo', 'print_to_aria'], ['printTo', 'print_to_aria'],
  ['exportFolderName', 'export_folder_name'], ['mergeSaveFileName', 'merge_save_filename'],
  ['btnPrintPreviewPrev', 'print_prev_aria'], ['btnPrintPreviewNext', 'print_next_aria'],
  ['aboutCloseBtn', 'close'], ['settingsCloseBtn', 'settings_close']
];
// [element id, key]: text.
const LOCALE_TEXTS = [
  ['messageTitle', 'message_title'], ['empty', 'open_pdf_first'], ['btnTextSelect', 'text_select'],
  ['btnCopyPrintError', 'copy'], ['btnCopyPdfiumLicense', 'copy'],
  ['aboutTitle', 'about_title'], ['aboutCloseBtn', 'close'], ['aboutLicensesTitle', 'about_related_licenses'],
  ['mergeHint', 'merge_hint'], ['mergeSaveFileNameLabel', 'merge_save_filename'],
  ['mergeSaveDirLabel', 'merge_save_to'], ['btnMergePickDir', 'merge_pick_dir'], ['btnMergeSave', 'merge_save'],
  ['btnPrinterProps', 'print_printer_props'], ['saveEncryptedCancelBtn', 'cancel'],
  ['settingsTitle', 'settings_title'], ['settingsThemeLabel', 'settings_theme_label'],
  ['settingsThemeAuto', 'settings_theme_auto'], ['settingsThemeLight', 'settings_theme_light'],
  ['settingsThemeDark', 'settings_theme_dark'], ['settingsCloseBtn', 'settings_close'],
  ['printErrorTitle', 'print_error_title'], ['printLegendPrinter', 'print_legend_printer'],
  ['printLegendCopies', 'print_legend_copies'], ['printLegendPages', 'print_legend_pages'],
  ['printPagesAllLabel', 'print_pages_all'], ['printPagesCurrentLabel', 'print_pages_current'],
  ['printPagesRangeLabel', 'print_pages_range'], ['printLegendOrientation', 'print_legend_orientation'],
  ['printOrientationAutoLabel', 'print_orientation_auto'],
  ['printOrientationPortraitLabel', 'print_orientation_portrait'],
  ['printOrientationLandscapeLabel', 'print_orientation_landscape'],
  ['printLegendScale', 'print_legend_scale'], ['printScaleFitLabel', 'print_scale_fit'],
  ['printScaleActualLabel', 'print_scale_actual'], ['printLegendPlacement', 'print_legend_placement'],
  ['printPlacementCenterLabel', 'print_placement_center'], ['printPlacementTopLabel', 'print_placement_top'],
  ['printPlacementBottomLabel', 'print_placement_bottom'], ['printPlacementLeftLabel', 'print_placement_left'],
  ['printPlacementRightLabel', 'print_placement_right'], ['printLegendDuplex', 'print_legend_duplex'],
  ['printDuplexOffLabel', 'print_duplex_off'], ['printDuplexLongLabel', 'print_duplex_long'],
  ['printDuplexShortLabel', 'print_duplex_short'],
  ['printLegendAutoSelectPaper', 'print_legend_auto_select_paper'],
  ['autoSelectPaperLabel', 'print_auto_select_paper'], ['btnPrintCancel', 'print_cancel'],
  ['btnPrintOk', 'print_ok'], ['printPreviewCaption', 'print_preview_caption']
];
const DEFAULT_LOADING_TITLES = ['', UI_TEXTS.ja.loading, UI_TEXTS.en.loading];

// Calls a function of a later page section by name when it is defined.
function callPageFunction(name, ...args) {
  try {
    const fn = window[name];
    if (typeof fn === 'function') return fn(...args);
  } catch (_) {}
  return undefined;
}

// Markup texts without an id of their own carry their key: data-i18n for the
// text, data-i18n-title for the title and accessible name.
function applyLocaleMarks(root) {
  for (const el of root.querySelectorAll('[data-i18n]')) el.textContent = t(el.dataset.i18n);
  for (const el of root.querySelectorAll('[data-i18n-title]')) {
    el.title = t(el.dataset.i18nTitle);
    el.setAttribute('aria-label', t(el.dataset.i18nTitle));
  }
}

// Shows the text of `key` in the element and keeps it in the current language;
// a null key shows `text` as it is.
function setElementText(el, key, text) {
  if (key == null) {
    delete el.dataset.i18n;
    el.textContent = text;
  } else {
    el.dataset.i18n = key;
    el.textContent = t(key);
  }
}

// Writes every text of the page in the current language. Markup that comes
// into the page later gets its texts by running this again once it is in place.
function applyLocaleTexts() {
  applyLocaleMarks(document);
  for (const [id, key] of LOCALE_TITLES) {
    const el = byId(id);
    if (!el) continue;
    el.title = t(key);
    el.setAttribute('aria-label', t(key));
  }
  const pagebox = document.querySelector('.pagebox');
  if (pagebox) {
    pagebox.title = t('toolbar_page');
    pagebox.setAttribute('aria-label', t('toolbar_page'));
  }
  for (const [id, key] of LOCALE_LABELS) {
    const el = byId(id);
    if (el) el.setAttribute('aria-label', t(key));
  }
  for (const [id, key] of LOCALE_TEXTS) {
    const el = byId(id);
    if (el) el.textContent = t(key);
  }
  if (!currentFileName && statusEl) statusEl.textContent = t('no_pdf_selected_hint');
  if (loadingTitleEl && DEFAULT_LOADING_TITLES.includes(loadingTitleEl.textContent)) {
    loadingTitleEl.textContent = t('loading');
  }
  const searchInput = byId('searchInput');
  if (searchInput) searchInput.placeholder = t('page_search');
  const printModeLabel = byId('printModeLabel');
  if (printModeLabel) printModeLabel.textContent = t(pendingPrintMode === 'color' ? 'print_mode_color' : 'print_mode_bw');
  callPageFunction('renderMergeList');
  callPageFunction('updateMergeBaseDirLabel');
  if (searchMode && searchQuery) callPageFunction('applySearchHighlights');
  callPageFunction('ocrApplyLocale');
}

const MERGE_DEFAULT_NAME = /^.+_\d{12}\.pdf$/i;

function mergeDefaultFileName() {
  const now = new Date();
  const two = (n) => String(n).padStart(2, '0');
  return t('merge_default_prefix') + '_' + String(now.getFullYear()).padStart(4, '0') +
    two(now.getMonth() + 1) + two(now.getDate()) + two(now.getHours()) + two(now.getMinutes()) + '.pdf';
}

function velnoSetLocale(tag) {
  currentLocale = normalizeLocale(tag);
  applyLocaleTexts();
  try { updateStatus(); } catch (_) {}
  if (isMergeWindow) {
    const field = byId('mergeSaveFileName');
    if (field && MERGE_DEFAULT_NAME.test(String(field.value).trim())) field.value = mergeDefaultFileName();
  }
}


// ---- Overlay and messages ------------------------------------------------
// The window closes once the files still being written are: the text that
// says so stays above everything of the page until the end.
let finishingText = null;

function velnoShowFinishing(text) {
  finishingText = text == null ? '' : String(text);
  for (const dialog of document.querySelectorAll('dialog[open]')) dialog.close();
  setLoading(true, finishingText);
}

function setLoading(visible, title, detail) {
  if (!loadingEl) return;
  document.body.classList.remove('document-job');  // a document job's overlay marks itself again
  if (finishingText !== null) [visible, title, detail] = [true, finishingText, ''];
  loadingEl.style.display = visible ? 'flex' : 'none';
  if (loadingTitleEl) loadingTitleEl.textContent = title != null && String(title) !== '' ? String(title) : t('loading');
  if (loadingDetailEl) loadingDetailEl.textContent = detail != null ? String(detail) : '';
}

function openModal(dialog) {
  if (!dialog || typeof dialog.showModal !== 'function') return false;
  if (!dialog.open) dialog.showModal();
  return true;
}

// The text of a finished export or merge ({ok, message}, or a bare text that
// counts as a success): the native side's message, which says what was done
// or what failed; without one, only whether it succeeded.
function jobResultText(result) {
  const isObject = result !== null && typeof result === 'object';
  const ok = isObject && 'ok' in result ? Boolean(result.ok) : true;
  const message = isObject ? result.message : result;
  const text = message == null ? '' : String(message);
  if (text !== '') return text;
  return t(ok ? 'done' : 'job_failed');
}

function showMessage(text) {
  const value = text == null ? '' : String(text);
  const body = byId('messageBody');
  if (body) body.textContent = value;
  let shown = false;
  try { shown = !!body && openModal(byId('dlgMessage')); } catch (_) { shown = false; }
  if (!shown) window.alert(value);
}

// Asks for the document's open password in a masked field, with the text of
// `messageKey`; resolves to the entry, or null when the user cancels. Once
// `signal` aborts (the file it was asked for is no longer shown) the prompt
// closes and resolves to null, whatever was typed.
function promptPdfPassword(messageKey, signal) {
  const dialog = byId('dlgPdfPassword');
  const input = byId('pdfPasswordInput');
  if (signal && signal.aborted) return Promise.resolve(null);
  setElementText(byId('pdfPasswordMessage'), messageKey);
  input.value = '';
  dialog.returnValue = '';
  return new Promise((resolve) => {
    const answer = (entry) => {
      dialog.removeEventListener('close', closed);
      if (signal) signal.removeEventListener('abort', withdraw);
      input.value = '';
      resolve(entry);
    };
    const closed = () => answer(dialog.returnValue === 'ok' ? input.value : null);
    const withdraw = () => {
      answer(null);
      if (dialog.open) dialog.close('withdrawn');
    };
    dialog.addEventListener('close', closed);
    if (signal) signal.addEventListener('abort', withdraw);
    if (!openModal(dialog)) dialog.setAttribute('open', '');
    input.focus();
  });
}
byId('pdfPasswordCancelBtn').addEventListener('click', () => byId('dlgPdfPassword').close('cancel'));

